// Opening and saving through the menus: the Open command with its gray and
// RAW files, the first paint's name rules as a window sees them, Save As and
// its two dialogs. The rules themselves are tested in the core; these tests
// check that the windows follow them.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "MainFrame.h"
#include "dialogs/RawParamsDlg.h"
#include "dialogs/ValueSliderDlg.h"
#include "document/OpenRules.h"
#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "dicom/Voi.h"
#include "document/SaveAs.h"
#include "raster/CDibImage.h"
#include "session/TempDir.h"

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

namespace fs = std::filesystem;
using dornakell::document::RawParams;
using dornakell::document::ValueSlider;

namespace {

// Builds a binary PGM with a comment line in its header, so the reader must skip it. The pixels
// are appended as they come: the caller supplies w * h bytes, or twice that when maxval is above
// 255.
std::string Pgm(int w, int h, int maxval, const std::string& pixels) {
    return "P5\n# made by a test\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
           std::to_string(maxval) + "\n" + pixels;
}

// Needs an open window: the active frame is used without a null check, so call it once a view or a
// frame count has been verified.
std::string Title(AppHarness& h) { return h.ActiveFrame()->windowTitle().toStdString(); }

} // namespace

namespace {

// The file answer is queued before the command runs, because the command asks the prompter for it
// while it executes. Settling afterwards lets the caller look at the painted picture and at the
// windows.
void OpenThroughMenu(AppHarness& h, const std::string& path) {
    h.prompter().AnswerFile(path, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
}

} // namespace

// Qt Test runs the slots in the order they are declared. A slot ending in _data is no test of its
// own: it fills the rows that the slot of the same name reads with QFETCH, so the two names must
// change together.
class OpenSaveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawOpensUprightAndLeavesNoFile_data();
    void rawOpensUprightAndLeavesNoFile();
    void rawDialogCancelledOpensNothing();
    void dicomOfAnyNameOpensWithItsValues();
    void pgmOpensOneWindowTitledByItsName();
    void ppmIsRefusedWithItsMessages();
    void otherNamesOpenNothing();
    void sameBmpTwiceActivatesItsWindow();
    void namesOfTemporaryPicturesFlipButUserFilesStay_data();
    void namesOfTemporaryPicturesFlipButUserFilesStay();
    void resultFilesOfTheProgramAreDeleted();
    void newWindowShowsTheSamePicture();
    void unreadableFileOpensNoWindowAndSaysWhy_data();
    void unreadableFileOpensNoWindowAndSaysWhy();
    void unreadPgmIsRefusedOnceNamingTheFile_data();
    void unreadPgmIsRefusedOnceNamingTheFile();
    void saveAsBuildsNameAndRetitles();
    void saveAsWritesGrayFormatsAndGrayJpeg_data();
    void saveAsWritesGrayFormatsAndGrayJpeg();
    void saveAsJpegAsksQualityAndReloads();
    void qualityDialog();
    void rawParamsDialog();
    void realMammogramOpens();
    void grayFilesOfOneNameGetTheirOwnWindows();
    void newWindowOnGrayFileStandsForThatFile();
};

// The column holds the value the RAW dialog returns for its radio buttons, 0 for 8 bits and 1 for
// 16 bits, not a number of bits.
void OpenSaveTest::rawOpensUprightAndLeavesNoFile_data() {
    QTest::addColumn<int>("bits");
    QTest::newRow("8 Bit") << 0;
    QTest::newRow("16 Bit") << 1;
}

void OpenSaveTest::rawOpensUprightAndLeavesNoFile() {
    QFETCH(int, bits);
    ScratchDir dir;
    AppHarness h;
    // Two bytes for each of the 512 x 512 pixels, so one file serves both rows; the 8-bit row uses
    // the first half of it.
    std::string bytes(512 * 512 * 2, '\0');
    // Read as 8 bits, pixel (x, y) is (7x + y) & 0xFF, because 7 * 512 is a multiple of 256. The
    // top left is 0 and the bottom left is 511 & 0xFF = 255, so a picture shown upside down fails
    // at the first point.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 512) & 0xFF);
    const std::string raw = dir.Write("scan.RAW", bytes);
    h.prompter().AnswerFile(raw, 3);
    // Accepts the dialog only if it arrives with 512 x 512 filled in, which checks the defaults on
    // the way. The answer changes nothing but the depth.
    h.prompter().AnswerDialog<RawParams>([bits](RawParams& p) {
        if (p.width != 512 || p.height != 512) return false;
        p.bits = bits;
        return true;
    });
    h.app().DoCommand(cmd::FileOpen);
    QCOMPARE(h.prompter().CallsOf("dialog").at(0).dialogId, 137);
    QCOMPARE(h.prompter().CallsOf("open").at(0).filter,
             std::string(dornakell::document::OpenFilterText()));
    // QVERIFY leaves the test when it fails, so the view can be used below without another null
    // check.
    QVERIFY(h.ActiveView());
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    // The window stands for the temporary bitmap: the RAW name with .BMP added, in capitals. A PGM
    // keeps its own name as title instead.
    QCOMPARE(Title(h), std::string("SCAN.RAW.BMP"));
    QVERIFY(v->m_bImageLoaded);
    QCOMPARE(v->Image()->Width(), 512);
    QCOMPARE(v->Image()->Height(), 512);
    // 8 bits: the bytes; 16 bits: the values through their minimum ... maximum.
    auto value = [&](size_t k) {
        // Sample k of 16 bits is stored low byte first: bytes 0 and 7 at the start of the file
        // give 7 << 8 = 1792. The casts to uint8_t keep a byte above 127 from turning negative
        // where char is signed.
        return bits ? int(std::uint8_t(bytes[2 * k])) | int(std::uint8_t(bytes[2 * k + 1])) << 8
                    : int(std::uint8_t(bytes[k]));
    };
    // Each limit starts at the far end of the range, so the first sample replaces both. The 8-bit
    // row computes them too but does not use them.
    int lo = 65535, hi = 0;
    for (size_t k = 0; k < 512 * 512; ++k) lo = std::min(lo, value(k)), hi = std::max(hi, value(k));
    // Three corners and one inner point: together they show a flip, a mirrored row or a wrong row
    // length.
    for (auto [x, y] : {std::pair{0, 0}, {511, 0}, {3, 200}, {511, 511}}) {
        const int v16 = value(size_t(y) * 512 + x);
        // 16-bit samples are stretched linearly with the fraction cut off, so lo shows as 0 and hi
        // as 255. The division needs hi > lo, which the varying pattern gives.
        QCOMPARE(ShownGray(*v->Image(), x, y), bits ? int(double(v16 - lo) * 255.0 / double(hi - lo)) : v16);
    }
    QVERIFY(!fs::exists(v->DocPath()));       // the temporary bitmap is gone
    // The view keeps the path after the file is gone, and that path lies in the program's own
    // temporary folder, not beside the scan.
    QVERIFY(dornakell::TempDir::Owns(v->DocPath()));
    QCOMPARE(fs::directory_iterator(dir.Dir()) != fs::directory_iterator(), true);
    // One entry, the scan itself, so nothing was left next to the user's file. QCOMPARE wants both
    // sides of one type, hence the 1L for the iterator distance.
    QCOMPARE(std::distance(fs::directory_iterator(dir.Dir()), fs::directory_iterator()), 1L);
    QCOMPARE(h.app().State().bRaw16, bits);
    // The view and the program state name the user's file, not the deleted bitmap, so whatever
    // reads the source again can still find it.
    QCOMPARE(v->m_strSourceName, raw);
    QCOMPARE(h.app().State().currentImagePath, raw);
    // The filter chosen last is preselected next time.
    h.app().DoCommand(cmd::FileOpen);
    // No file was queued for this second Open. The prompter still records the call, and with it
    // the filter index that was offered.
    QCOMPARE(h.prompter().CallsOf("open").at(1).filterIndex, 3);
}

void OpenSaveTest::rawDialogCancelledOpensNothing() {
    ScratchDir dir;
    AppHarness h;
    // 100 bytes are far fewer than the 262144 a 512 x 512 picture needs. The cancel comes first,
    // so the length is not complained about.
    h.prompter().AnswerFile(dir.Write("scan.raw", std::string(100, 'a')), 3);
    h.app().DoCommand(cmd::FileOpen);  // the RAW dialog's queue is empty: Cancel
    QVERIFY(h.main().Frames().empty());
    QVERIFY(h.prompter().Messages().empty());
    // The filter is remembered as soon as a file is chosen, even though the cancelled dialog then
    // opened nothing.
    QCOMPARE(h.app().State().openFilterIndex, 3);
}

void OpenSaveTest::pgmOpensOneWindowTitledByItsName() {
    ScratchDir dir;
    AppHarness h;
    // One letter for each pixel, row by row from the top, so a gray value tells where it came
    // from.
    const std::string pgm = dir.Write("image.pgm", Pgm(4, 3, 255, "ABCDEFGHIJKL"));
    h.prompter().AnswerFile(pgm, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(1));
    QCOMPARE(Title(h), std::string("image.pgm"));
    // The frame's caption and the document's title are kept separately; both must carry the user's
    // name and not that of the bitmap made from it.
    QCOMPARE(h.ActiveView()->Document().GetTitle(), std::string("image.pgm"));
    QCOMPARE(h.app().State().currentImagePath, pgm);
    QCOMPARE(h.app().State().bRaw16, 0);
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), int('A'));
    // The last pixel: 2 * 4 + 3 = 11, the twelfth letter. With 'A' at the top left this rules out
    // both a flip and a mirrored row.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 3, 2), int('L'));
    // Nothing was written next to the user's file.
    QVERIFY(!fs::exists(dir.Path("image.pgm.bmp")));
    QVERIFY(h.prompter().Messages().empty());
}

void OpenSaveTest::ppmIsRefusedWithItsMessages() {
    ScratchDir dir;
    AppHarness h;
    // The file is well formed, 2 x 2 pixels of three bytes make 12, so it is refused for its kind
    // and not for its length.
    h.prompter().AnswerFile(dir.Write("image.ppm", "P6\n2 2\n255\n123456789012"), 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QVERIFY(h.main().Frames().empty());
    // More than one message may come: the reader's own reason first, then the refusal of the Open
    // command. The test fixes the first and the last, not how many there are.
    const auto msgs = h.prompter().Messages();
    QVERIFY(!msgs.empty());
    QVERIFY(QString::fromStdString(msgs.front()).contains("Attempt to load a PPM as a PGM"));
    // The last one names the user's file, never the bitmap that was not written.
    QVERIFY(QString::fromStdString(msgs.back()).contains(QString::fromStdString(dir.Path("image.ppm") + ":")));
    QVERIFY(!QString::fromStdString(msgs.back()).contains("image.ppm.bmp"));
}

// A name ending in .rgb is passed over in silence: no window, no message and no RAW dialog. An
// unreadable .bmp, by contrast, must say why it was refused.
void OpenSaveTest::otherNamesOpenNothing() {
    ScratchDir dir;
    AppHarness h;
    h.prompter().AnswerFile(dir.Write("data.rgb", "rgbrgb"), 2);
    h.app().DoCommand(cmd::FileOpen);
    QVERIFY(h.main().Frames().empty());
    QVERIFY(h.prompter().Messages().empty());
    QCOMPARE(h.prompter().CallsOf("dialog").size(), size_t(0));
}

void OpenSaveTest::sameBmpTwiceActivatesItsWindow() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("img.bmp"), 8, 8, [](int, int) { return std::uint8_t(1); });
    WriteBmp8(dir.Path("two.bmp"), 8, 8, [](int, int) { return std::uint8_t(2); });
    // The third choice repeats the first while two.bmp is active, so it has to find and activate
    // the existing window: three commands, two frames.
    for (const char* n : {"img.bmp", "two.bmp", "img.bmp"}) {
        h.prompter().AnswerFile(dir.Path(n), 4);
        h.app().DoCommand(cmd::FileOpen);
    }
    QCOMPARE(h.main().Frames().size(), size_t(2));
    QCOMPARE(Title(h), std::string("IMG.BMP"));
    // The file is read by its real path: the upper-cased name is only a title.
    QCOMPARE(h.ActiveView()->DocPath(), dir.Path("img.bmp"));
    AppHarness::Settle();
    // Gray 1 marks img.bmp and gray 2 marks two.bmp, which proves by content that the right window
    // came to the front.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), 1);
}

// The first four names are those of pictures the program writes itself, recognised by their
// endings in any letter case. A plain .bmp belongs to the user and is shown as stored.
void OpenSaveTest::namesOfTemporaryPicturesFlipButUserFilesStay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flipped");
    QTest::newRow("raw bitmap") << "scan.RAW.BMP" << true;
    QTest::newRow("pgm bitmap") << "x.pgm.bmp" << true;
    QTest::newRow("sxx any case") << "old.sXx" << true;
    QTest::newRow("syy") << "old.syy" << true;
    QTest::newRow("plain bmp") << "plain.bmp" << false;
}

void OpenSaveTest::namesOfTemporaryPicturesFlipButUserFilesStay() {
    QFETCH(QString, name);
    QFETCH(bool, flipped);
    ScratchDir dir;
    AppHarness h;
    const std::string path = dir.Path(name.toStdString());
    // The rows hold 0, 10, 20 and 30 from the top. Flipped, the bottom row comes first, so the
    // pixel at (0, 0) reads 30 instead of 0.
    WriteBmp8(path, 6, 4, [](int, int y) { return std::uint8_t(10 * y); });  // top row 0
    QVERIFY(h.app().OpenDocumentFile(path));
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QCOMPARE(ShownGray(*v->Image(), 0, 0), flipped ? 30 : 0);
    QVERIFY(fs::exists(path));  // a user's own file is never deleted
    // The undo copy is the picture as first shown.
    QCOMPARE(ShownGray(*v->UndoImage(), 0, 0), flipped ? 30 : 0);
}

void OpenSaveTest::resultFilesOfTheProgramAreDeleted() {
    AppHarness h;
    // The same ending as old.sXx above, but inside the program's temporary folder. The folder, not
    // the name, decides whether the file is deleted after it is shown.
    const std::string path = dornakell::TempDir::File("result0.sxx");
    WriteBmp8(path, 5, 3, [](int, int y) { return std::uint8_t(y); });
    CGuiHost host(h.app());
    host.OpenResult(path);
    QVERIFY(h.ActiveView());
    AppHarness::Settle();
    QVERIFY(!fs::exists(path));
    // Rows 0, 1, 2 are shown flipped, so the top one reads 2. It also proves the picture was
    // loaded before its file was removed.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), 2);
    // The state goes on naming the result file although it no longer exists on disk.
    QCOMPARE(h.app().State().currentImagePath, path);
}

// A DICOM file named like nothing the name rules know opens by its content,
// shows its window 1, keeps its values for the bit window and for the two
// Save As filters of values, and leaves them behind after an image operation.
void OpenSaveTest::dicomOfAnyNameOpensWithItsValues() {
    ScratchDir dir;
    AppHarness h;
    const std::string src = std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/u12_jpegls_gdcm.dcm";
    // The copy has no extension, so only its content can tell what it is.
    const std::string path = dir.Path("IM000001");
    fs::copy_file(src, path);
    h.prompter().AnswerFile(path, 11);   // "Wszystkie pliki (*)"
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QVERIFY(h.prompter().Messages().empty());
    CDornakellView* v = h.ActiveView();
    QVERIFY(v && v->m_values);
    // The bitmap made for display gives the title, with the letter case of the file name kept.
    QCOMPARE(Title(h), std::string("IM000001.bmp"));
    QCOMPARE(h.app().State().currentImagePath, path);
    QVERIFY(!fs::exists(v->DocPath()));   // its bitmap is gone once shown
    // The expected picture is read and rendered directly from the fixture, without any window, and
    // then compared with what the view shows.
    const dornakell::dicom::ReadResult d = dornakell::dicom::ReadDicom(src);
    QVERIFY(d.ok);
    const dornakell::dicom::Shown shown = dornakell::dicom::RenderShown(d.picture);
    // The picture is 40 samples wide, so (7, 13) is sample 13 * 40 + 7 = 527. The other three
    // points are corners of its 40 x 30 area.
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {7, 13}, {39, 29}})
        QCOMPARE(ShownGray(*v->Image(), x, y), int(shown.gray[size_t(y) * 40 + x]));

    // Save As offers the values; "Pgm 16 bit – wartości" writes them.
    h.prompter().AnswerFile(dir.Path("vals.x"), 10);
    h.app().DoCommand(cmd::FileSaveAs);
    // While the view holds values, Save As offers a longer filter list; filters 10 and 11 used
    // here belong to it.
    QCOMPARE(h.prompter().CallsOf("save").at(0).filter,
             std::string(dornakell::document::ValuesSaveFilterText()));
    const dornakell::dicom::DeepRead back = dornakell::dicom::ReadDeepPgm(dir.Path("vals.PGM"));
    QVERIFY(back.ok);
    // The samples must come back unchanged. Comparing the shown gray values would not notice lost
    // depth. The typed .x was replaced by .PGM.
    QVERIFY(back.picture.samples == d.picture.samples);
    h.prompter().AnswerFile(dir.Path("vals"), 11);
    h.app().DoCommand(cmd::FileSaveAs);
    QVERIFY(fs::exists(dir.Path("vals.TIF")));

    // The bit window works on the values: bits 5 ... 12.
    h.main().Action(cmd::Raw16)->trigger();
    QVERIFY(h.prompter().Messages().empty());

    // An image operation leaves the values behind; Undo brings them back.
    h.main().Action(cmd::FlipHorizontal)->trigger();
    // The values describe the picture as read. After the flip they would no longer match what is
    // shown, so the view drops them.
    QVERIFY(!v->m_values);
    h.prompter().AnswerFile(dir.Path("plain"), 4);
    h.app().DoCommand(cmd::FileSaveAs);
    // Third Save As of this test, index 2: without values the ordinary filter list is offered
    // again.
    QCOMPARE(h.prompter().CallsOf("save").at(2).filter, std::string(dornakell::document::ImageFilterText()));
    h.main().Action(cmd::Undo)->trigger();
    // The step is still there after the Save As in between, and it restores the values together
    // with the picture.
    QVERIFY(v->m_values);
}

void OpenSaveTest::newWindowShowsTheSamePicture() {
    ScratchDir dir;
    AppHarness h;
    std::string px(50 * 60, '\0');
    // Gray runs from 20 to 219 and is never 0, so a black, unfilled window cannot pass for the
    // picture.
    for (size_t i = 0; i < px.size(); ++i) px[i] = char(20 + i % 200);
    h.prompter().AnswerFile(dir.Write("g.pgm", Pgm(50, 60, 255, px)), 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    CDornakellView* first = h.ActiveView();
    QVERIFY(first && first->Image()->HasImage());
    // The gray bitmap is gone with the first paint; the new window copies the picture.
    h.app().DoCommand(cmd::WindowNew);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    CDornakellView* second = h.ActiveView();
    QVERIFY(second != first);
    QVERIFY(second->Image()->HasImage());
    // Two separate image objects: the second window holds a copy and does not point into the
    // first.
    QVERIFY(second->Image() != first->Image());
    QCOMPARE(second->Image()->Width(), 50);
    QCOMPARE(second->Image()->Height(), 60);
    for (int y : {0, 31, 59})
        for (int x : {0, 17, 49}) QCOMPARE(ShownGray(*second->Image(), x, y), ShownGray(*first->Image(), x, y));
    // Checked against the file's own value as well, since two equally wrong windows would agree
    // with each other.
    QCOMPARE(ShownGray(*second->Image(), 0, 0), 20);
    QVERIFY(h.ActiveFrame()->size() != QSize(40, 40));
    QCOMPARE(h.ActiveFrame()->windowTitle(), QStringLiteral("g.pgm:2"));
    // The copy also takes over the name of the user's file, so the second window stands for the
    // same source as the first.
    QCOMPARE(second->m_strSourceName, dir.Path("g.pgm"));
    QVERIFY(h.prompter().Messages().empty());
}

void OpenSaveTest::unreadableFileOpensNoWindowAndSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A valid bitmap is written once and read into memory, so the rows do not depend on its
    // folder, which lives only inside the block below.
    QByteArray bmp;
    {
        ScratchDir tmp;
        WriteBmp8(tmp.Path("t.bmp"), 32, 32, [](int x, int) { return std::uint8_t(x); });
        bmp = QByteArray::fromStdString(ReadAll(tmp.Path("t.bmp")));
    }
    QTest::newRow("not a picture") << "notes.bmp" << QByteArray("just some text") << "not a picture";
    // The first half keeps the signature of a bitmap, so the reason must speak of the missing end
    // and not of an unknown kind.
    QTest::newRow("truncated") << "cut.bmp" << bmp.left(bmp.size() / 2) << "ends before the picture";
    // The .dcm ending does not help: the content decides. With 300 bytes the file is long enough
    // to hold the DICOM mark at offset 128, but it has \x02 there.
    QTest::newRow("unknown kind") << "film.dcm" << QByteArray(300, '\x02') << "not a picture";
}

void OpenSaveTest::unreadableFileOpensNoWindowAndSaysWhy() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    ScratchDir dir;
    AppHarness h;
    const std::string path = dir.Write(name.toStdString(), bytes.toStdString());
    h.prompter().AnswerFile(path, 4);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QVERIFY(h.main().Frames().empty());
    // A document is created before its window, so a refusal has to remove it too; an empty frame
    // list alone would not show one left behind.
    QVERIFY(h.app().Documents().empty());
    const auto msgs = h.prompter().Messages();
    // Exactly one message, made of the path, a colon and the reason, so the user is not told twice
    // about one failure.
    QCOMPARE(msgs.size(), size_t(1));
    const QString text = QString::fromStdString(msgs[0]);
    QVERIFY2(text.startsWith(QString::fromStdString("Nie można otworzyć dokumentu " + path + ": ")), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
}

void OpenSaveTest::unreadPgmIsRefusedOnceNamingTheFile_data() {
    QTest::addColumn<int>("maxval");
    // One value below the 8-bit 255 and one above 65535, the largest a PGM may have.
    QTest::newRow("4 bits") << 15;
    QTest::newRow("beyond 16 bits") << 100000;
}

void OpenSaveTest::unreadPgmIsRefusedOnceNamingTheFile() {
    QFETCH(int, maxval);
    ScratchDir dir;
    AppHarness h;
    // 16 bytes are enough for the 8 pixels even at two bytes each, and 7 is within both limits.
    // The maxval is therefore the one thing to refuse.
    const std::string path = dir.Write("deep.pgm", Pgm(4, 2, maxval, std::string(16, '\x07')));
    h.prompter().AnswerFile(path, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QVERIFY(h.main().Frames().empty());
    const auto msgs = h.prompter().Messages();
    QCOMPARE(msgs.size(), size_t(1));
    const QString text = QString::fromStdString(msgs[0]);
    QVERIFY2(text.contains(QString::fromStdString(path + ":")), qPrintable(text));
    QVERIFY2(text.contains(QString::number(maxval)), qPrintable(text));
    // The message must name the file chosen, not the bitmap that would have been made from it.
    QVERIFY(!text.contains(QStringLiteral(".bmp")));
}

void OpenSaveTest::saveAsBuildsNameAndRetitles() {
    ScratchDir dir;
    AppHarness h;
    // Gray is 20 times the column, so column 4 reads 80 when the saved file is read back below.
    WriteBmp8(dir.Path("in.bmp"), 9, 7, [](int x, int) { return std::uint8_t(x * 20); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("in.bmp")));
    AppHarness::Settle();
    // The filter wins over a typed extension.
    h.prompter().AnswerFile(dir.Path("out.jpg"), 4);
    h.app().DoCommand(cmd::FileSaveAs);
    QCOMPARE(h.prompter().CallsOf("save").at(0).filterIndex, 1);
    QVERIFY(fs::exists(dir.Path("out.BMP")));
    QVERIFY(!fs::exists(dir.Path("out.jpg")));
    // From here the view stands for the new file: document path, title, program state and the list
    // of recent files all move to it together.
    QCOMPARE(h.ActiveView()->Document().GetPathName(), dir.Path("out.BMP"));
    QCOMPARE(Title(h), std::string("out.BMP"));
    QCOMPARE(h.app().State().currentImagePath, dir.Path("out.BMP"));
    QCOMPARE(h.app().RecentFiles().Files().front(), QString::fromStdString(dir.Path("out.BMP")));
    // Loaded afresh from the disk, so this checks the bytes written and not the picture still in
    // the view.
    dornakell::CDibImage back(dir.Path("out.BMP"), nullptr, -1, -1);
    QCOMPARE(ShownGray(back, 4, 3), 80);

    // A dot in the folder name stays; GIF of an 8-bit picture needs no dialog.
    fs::create_directory(dir.Path("my.dir"));
    h.prompter().AnswerFile(dir.Path("my.dir/out"), 5);
    h.app().DoCommand(cmd::FileSaveAs);
    // The filter used for the save before, 4, is offered first; at the start it was 1.
    QCOMPARE(h.prompter().CallsOf("save").at(1).filterIndex, 4);
    QVERIFY(fs::exists(dir.Path("my.dir/out.GIF")));
    QVERIFY(h.prompter().CallsOf("dialog").empty());
    QCOMPARE(Title(h), std::string("out.GIF"));
}

void OpenSaveTest::saveAsWritesGrayFormatsAndGrayJpeg_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("PGM") << 1 << QByteArray("P5\n9 7\n255\n");
    QTest::newRow("PBM") << 2 << QByteArray("P4\n9 7\n");
    QTest::newRow("RAW") << 3 << QByteArray("\x05\x05\x05");
    QTest::newRow("JPEG of 8 bits") << 8 << QByteArray("\xff\xd8\xff");
}

void OpenSaveTest::saveAsWritesGrayFormatsAndGrayJpeg() {
    QFETCH(int, filter);
    QFETCH(QByteArray, head);
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("in.bmp"), 9, 7, [](int, int) { return std::uint8_t(5); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("in.bmp")));
    AppHarness::Settle();
    const std::string ext = dornakell::document::ExtensionOfFilter(filter);
    // A file of the final name already exists. The name typed has no extension, so the save must
    // add it first and then replace these bytes completely.
    const std::string target = dir.Write("keep" + ext, "the old bytes");
    h.prompter().AnswerFile(dir.Path("keep"), filter);
    // Of these four filters JPEG is the one that asks for a quality. The others get no queued
    // answer because no dialog is expected.
    if (filter == 8) h.prompter().AnswerDialog<ValueSlider>([](ValueSlider& s) { s.m_nValue = 101; return true; });
    h.app().DoCommand(cmd::FileSaveAs);
    QVERIFY(h.prompter().Messages().empty());
    const std::string written = ReadAll(target);
    QVERIFY(QByteArray::fromStdString(written).startsWith(head));
    // The header "P5\n9 7\n255\n" takes 11 bytes and 9 * 7 pixels take 63, 74 in all.
    if (filter == 1) QCOMPARE(written.size(), size_t(11 + 63));
    // PBM packs eight pixels into a byte and starts each row on a new one: 9 pixels need 2 bytes,
    // so 7 header bytes and 7 rows make 21.
    if (filter == 2) QCOMPARE(written.size(), size_t(7 + 2 * 7));
    // RAW is the bare pixels: no header, and no padding of the 9-byte rows to 12 as in a bitmap.
    if (filter == 3) QCOMPARE(written, std::string(63, '\x05'));
    QCOMPARE(h.ActiveView()->Document().GetPathName(), target);
    QCOMPARE(Title(h), "keep" + ext);
    QCOMPARE(h.app().State().saveFilterIndex, filter);
    QCOMPARE(h.app().State().currentImagePath, target);
}

void OpenSaveTest::saveAsJpegAsksQualityAndReloads() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp24(dir.Path("colour.bmp"), 16, 16, 0x3366CC);
    QVERIFY(h.app().OpenDocumentFile(dir.Path("colour.bmp")));
    AppHarness::Settle();
    QCOMPARE(h.ActiveView()->Image()->BitsPerPixel(), 24);
    // Filled in the answer and compared afterwards: QCOMPARE leaves its function with a plain
    // return, which a lambda returning bool does not allow.
    std::string caption;
    h.prompter().AnswerFile(dir.Path("photo.jpeg"), 8);
    h.prompter().AnswerDialog<ValueSlider>([&caption](ValueSlider& s) {
        caption = s.m_szCaption;
        s.m_nValue = 101;  // "OK" at once
        return true;
    });
    h.app().DoCommand(cmd::FileSaveAs);
    QCOMPARE(caption, std::string("Set Quality"));
    QCOMPARE(h.prompter().CallsOf("dialog").at(0).dialogId, 136);
    QVERIFY(fs::exists(dir.Path("photo.JPG")));
    CDornakellView* v = h.ActiveView();
    QCOMPARE(v->Document().GetPathName(), dir.Path("photo.JPG"));
    // The dialog's 101 becomes quality 50, as 101 / 2 in whole numbers.
    QCOMPARE(v->Image()->JpegQuality(), 50);
    // The view now shows the picture loaded back from the JPEG, so what is seen includes the loss
    // from compression.
    QCOMPARE(v->Image()->FileName(), dir.Path("photo.JPG"));

    // Cancelling the quality dialog saves nothing.
    h.prompter().AnswerFile(dir.Path("again"), 8);
    h.app().DoCommand(cmd::FileSaveAs);
    // No dialog answer was queued for this second save, which counts as Cancel. No file appears
    // and the document keeps its earlier path.
    QVERIFY(!fs::exists(dir.Path("again.JPG")));
    QCOMPARE(v->Document().GetPathName(), dir.Path("photo.JPG"));
}

// The bar runs against the number: number = 201 - position. Position 100 gives 101, the top
// position 1 gives 200 and the bottom position 200 gives 1.
void OpenSaveTest::qualityDialog() {
    struct Case {
        const char* name;
        std::function<void(QScrollBar*)> move;
        int value;
    };
    // Returns the movement as a function for the table. The target is captured by value because
    // the inner function outlives this call.
    auto drag = [](int to) {
        return [to](QScrollBar* bar) {
            bar->setSliderDown(true);
            bar->setSliderPosition(to);
            bar->setSliderDown(false);  // released: the dialog takes the position
        };
    };
    const std::vector<Case> cases = {
        {"OK at once", [](QScrollBar*) {}, 101},
        {"thumb to the top", drag(1), 200},
        {"thumb to the bottom", drag(200), 1},
        {"eleven pages up", [](QScrollBar* b) { for (int i = 0; i < 11; ++i) b->triggerAction(QAbstractSlider::SliderPageStepSub); }, 200},
        {"three lines down", [](QScrollBar* b) { for (int i = 0; i < 3; ++i) b->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 98},
        {"to the top key does nothing", [](QScrollBar* b) { b->triggerAction(QAbstractSlider::SliderToMinimum); }, 101},
    };
    // A new dialog for each case, so no movement starts from where the last one ended. Eleven
    // pages up stop at position 1, three lines down reach 103, hence 200 and 98.
    for (const Case& c : cases) {
        CValueSliderDlg d;
        ValueSlider in;
        in.m_szCaption = "Set Quality";
        d.Load(in);
        QCOMPARE(d.windowTitle(), QStringLiteral("Set Quality"));
        QCOMPARE(d.Bar()->minimum(), 1);
        QCOMPARE(d.Bar()->maximum(), 200);
        QCOMPARE(d.Bar()->value(), 100);
        QCOMPARE(d.Number()->text(), QStringLiteral("101"));
        c.move(d.Bar());
        // The dialog shows the number "OK" gives.
        QVERIFY2(d.Number()->text() == QString::number(c.value), c.name);
        d.show();
        // Buttons are found by object name, which is the control's number as text; "1" is OK.
        QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY2(d.result() == QDialog::Accepted, c.name);
        QVERIFY2(d.Save().m_nValue == c.value, c.name);
    }
    {
        // While the thumb is dragged the number follows it.
        CValueSliderDlg d;
        d.Load(ValueSlider{});
        d.Bar()->setSliderDown(true);
        // Position 51 gives 201 - 51 = 150 at once, before the thumb is released.
        d.Bar()->setSliderPosition(51);
        QCOMPARE(d.Number()->text(), QStringLiteral("150"));
    }
    // The qualities of the extremes.
    QCOMPARE(dornakell::document::JpegQualityFromValue(101), 50);
    QCOMPARE(dornakell::document::JpegQualityFromValue(200), 100);
    QCOMPARE(dornakell::document::JpegQualityFromValue(1), 0);
}

void OpenSaveTest::rawParamsDialog() {
    AppHarness h;  // the dialog's own messages go to the test prompter
    CRawParamsDlg d;
    d.Load(RawParams{});
    QCOMPARE(d.windowTitle(), QStringLiteral("Raw Parametrs"));
    // The fields are looked up by control number, height before width. Both start at 512, so the
    // defaults alone would not reveal a mix-up.
    auto* height = d.findChild<QLineEdit*>("1005");
    auto* width = d.findChild<QLineEdit*>("1008");
    auto* b8 = d.findChild<QRadioButton*>("1009");
    auto* b16 = d.findChild<QRadioButton*>("1010");
    QVERIFY(height && width && b8 && b16);
    QCOMPARE(height->text(), QStringLiteral("512"));
    QCOMPARE(width->text(), QStringLiteral("512"));
    QVERIFY(b8->isChecked());
    QCOMPARE(b8->text(), QStringLiteral("8 Bit"));
    QCOMPARE(b16->text(), QStringLiteral("16 Bit"));
    d.show();
    QTest::mouseClick(b16, Qt::LeftButton);
    QCOMPARE(d.Save().bits, 1);
    QTest::mouseClick(b8, Qt::LeftButton);
    QCOMPARE(d.Save().bits, 0);
    // Not a whole number: a message, and the dialog stays open.
    width->setText(QStringLiteral("12x"));
    // The failed exchange reports through the test prompter, which is why a harness exists here
    // although no file is opened.
    QVERIFY(!d.Exchange());
    QCOMPARE(h.prompter().Messages().size(), size_t(1));
    width->setText(QStringLiteral("640"));
    height->setText(QStringLiteral("480"));
    b16->click();
    QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Two different sizes are typed so that exchanged fields would be noticed.
    QCOMPARE(d.Save().width, 640);
    QCOMPARE(d.Save().height, 480);
    QCOMPARE(d.Save().bits, 1);
}

void OpenSaveTest::realMammogramOpens() {
    const std::string pgm = std::string(DK_SHARED_DATA) + "/mias/mdb001.pgm";
    // The scans are not part of the tests' own fixtures; without them the test is skipped and does
    // not fail.
    if (!fs::exists(pgm)) QSKIP("the MIAS scans are not in the shared data folder");
    AppHarness h;
    h.prompter().AnswerFile(pgm, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QVERIFY(v && v->Image() && v->Image()->HasImage());
    QCOMPARE(v->Image()->Width(), 1024);
    QCOMPARE(v->Image()->Height(), 1024);
    // Opened fitted inside the workspace (never the 1000 x 1000 frame past its edge).
    const QSize area = h.main().MdiArea()->viewport()->size();
    QVERIFY(h.ActiveFrame()->width() <= area.width() && h.ActiveFrame()->height() <= area.height());
    // A fitted picture needs no scrolling, so a visible bar would mean it was shown larger than
    // its window.
    QVERIFY(!v->verticalScrollBar()->isVisible());
    QCOMPARE(Title(h), std::string("mdb001.pgm"));
    QCOMPARE(h.app().State().currentImagePath, pgm);
    QVERIFY(h.prompter().Messages().empty());
}

void OpenSaveTest::grayFilesOfOneNameGetTheirOwnWindows() {
    // Both gray bitmaps are named x.pgm.bmp in the one private folder; each
    // file chosen must still show its own picture.
    ScratchDir a, b;
    AppHarness h;
    const std::string pa = a.Write("x.pgm", Pgm(2, 1, 255, "AA"));
    const std::string pb = b.Write("x.pgm", Pgm(2, 1, 255, "BB"));
    OpenThroughMenu(h, pa);
    OpenThroughMenu(h, pb);
    QCOMPARE(h.main().Frames().size(), size_t(2));
    // The second file's letter shows that its bitmap did not lead back to the window of the first,
    // despite the equal name.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), int('B'));
    QCOMPARE(h.ActiveView()->m_strSourceName, pb);
    QCOMPARE(h.app().State().currentImagePath, pb);
    // Choosing the first file again activates its window.
    OpenThroughMenu(h, pa);
    QCOMPARE(h.main().Frames().size(), size_t(2));
    // 'A' proves the window was found by the file chosen. A search by the bitmap's name could have
    // returned either one.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), int('A'));
    QCOMPARE(h.app().State().currentImagePath, pa);
    QVERIFY(h.prompter().Messages().empty());
}

void OpenSaveTest::newWindowOnGrayFileStandsForThatFile() {
    ScratchDir dir;
    AppHarness h;
    const std::string pgm = dir.Write("g.pgm", Pgm(2, 2, 255, "ABCD"));
    OpenThroughMenu(h, pgm);
    h.app().DoCommand(cmd::WindowNew);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    CDornakellView* second = h.ActiveView();
    // Make sure the new window is the active one; otherwise the checks below would merely repeat
    // what holds for the first.
    QVERIFY(second != h.main().Frames().front()->View());
    // The analyses of the second window read g.pgm, not the gray bitmap that
    // the first window has already removed.
    QCOMPARE(second->m_strSourceName, pgm);
    QCOMPARE(h.app().State().currentImagePath, pgm);
}

// Supplies main with the application object the widgets need. The class is declared in this .cpp,
// so its moc output has to be included after it.
QTEST_MAIN(OpenSaveTest)
#include "OpenSaveTest.moc"
