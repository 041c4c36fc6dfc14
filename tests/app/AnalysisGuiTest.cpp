// The analyses as the desktop program runs them from the parameter dialog:
// "&OK" (the lifting analysis) and "P&olicz i pokaz" (the classical one) on
// the sample mammogram, their result windows and counters, the focus rule,
// "Pokaż Wszystko w jednym oknie", the refusals, a start message during a
// run, a fatal library error, and command 32809.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "MainFrame.h"
#include "dialogs/ChooseWindow.h"
#include "dialogs/ParametersDlg.h"

#include "analysis/LiftingAnalysis.h"
#include "document/OpenRules.h"
#include "classic/ClassicAnalysis.h"
#include "raster/CDibImage.h"
#include "session/TempDir.h"
#include "session/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

namespace fs = std::filesystem;
using dornakell::MessageIcon;
namespace lt = dornakell::analysis::liftingtexts;
namespace ct = dornakell::classictexts;

class AnalysisGuiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void okRunsTheLiftingAnalysisIntoNewWindows();
    void allInOneUsesTheAnalysingWindow();
    void allInOneFallsBackToANewWindow();
    void refusalsBeforeTheRun();
    void fatalLibraryErrorAbandonsTheRunOnly();
    void fatalErrorShownByTheLibraryIsShownOnce();
    void startMessageDuringARunIsIgnored();
    void computeRunsTheClassicalAnalysis();
    void classicItemOpensTheDialogOnItsControls();
    void secondFilmsResultsOpenInNewWindows();
    void rawScanIsAnalysedThroughItsCopy();
    void circularScalingWarnsOncePerRun();
    void resultWindowsOfferTheirOriginalAsPartner();
};

namespace {

const std::string kSample = std::string(DK_SOURCE_DIR) + "/samples/mammo512.pgm";

std::string WritePgm(const ScratchDir& dir, const std::string& name, int w, int h) {
    std::string px(static_cast<size_t>(w) * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<char>(40 + ((x * 3 + y) & 0x7F));
    return dir.Write(name, "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px);
}

CDornakellView* OpenFile(AppHarness& h, const std::string& path, int filter = 1) {
    h.prompter().AnswerFile(path, filter);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    return h.ActiveView();
}

CParametersDlg* OpenDialog(AppHarness& h, CDornakellView* v) {
    h.app().DoCommand(cmd::LiftWavelet);
    AppHarness::Settle();
    return v->FindOwned<CParametersDlg>();
}

std::vector<std::string> Titles(AppHarness& h) {
    std::vector<std::string> out;
    for (CChildFrame* f : h.main().Frames()) out.push_back(f->windowTitle().toStdString());
    return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

CDornakellView* ViewTitled(AppHarness& h, const std::string& title) {
    for (CChildFrame* f : h.main().Frames())
        if (f->windowTitle().toStdString() == title) return f->findChild<CDornakellView*>();
    return nullptr;
}

// Presses a dialog button with a fresh record of the prompts and lets the
// run finish.
void Press(AppHarness& h, CParametersDlg* d, int button) {
    h.prompter().calls.clear();
    d->Button(button)->click();
    AppHarness::Settle();
}

// The user clicks into an image window. (The offscreen platform activates
// every window it shows, the parameter dialog too, so the main window is
// activated first, as the click would.)
void Activate(AppHarness& h, CDornakellView* v) {
    QApplication::setActiveWindow(&h.main());
    AppHarness::Settle();
    h.main().MdiArea()->setActiveSubWindow(v->Frame());
    AppHarness::Settle();
}

// The shown picture equals the bytes (top row first) at a few places.
bool ShowsBytes(const dornakell::CDibImage& img, const std::vector<std::uint8_t>& bytes, int w, int h) {
    if (img.Width() != w || img.Height() != h || bytes.size() != static_cast<size_t>(w) * h) return false;
    for (int y = 0; y < h; y += std::max(1, h / 7))
        for (int x = 0; x < w; x += std::max(1, w / 5))
            if (ShownGray(img, x, y) != bytes[static_cast<size_t>(y) * w + x]) return false;
    return true;
}

} // namespace

void AnalysisGuiTest::okRunsTheLiftingAnalysisIntoNewWindows() {
    AppHarness h;
    CDornakellView* v = OpenFile(h, kSample);
    QVERIFY(v);
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d && d->isVisible());
    Press(h, d, 1);

    const auto msgs = h.prompter().CallsOf("message");
    QCOMPARE(msgs.size(), size_t(2));
    QCOMPARE(msgs[0].text, std::string(lt::ForwardShown()));
    QCOMPARE(msgs[1].text, std::string(lt::InverseShown()));
    QCOMPARE(msgs[1].icon, MessageIcon::Information);
    const auto titles = Titles(h);
    QCOMPARE(titles.size(), size_t(3));
    QVERIFY(Contains(titles, "Obraz po Transformacie 0.sxx"));
    QVERIFY(Contains(titles, "Obraz po Transformacie Odwrotnej 0.syy"));
    QCOMPARE(h.app().State().forwardResultCounter, 1);
    QCOMPARE(h.app().State().inverseResultCounter, 1);
    QCOMPARE(h.app().State().arithmeticResultCounter, 0);

    // The dialog shows the figures; the view keeps the buffers and size.
    QCOMPARE(d->Edit(1083)->text().toStdString(), kSample);
    QVERIFY(d->Edit(1090)->text().endsWith(QStringLiteral(" dB")));
    QCOMPARE(d->Edit(1090)->text().toStdString(), d->Data().m_psnrText);
    QVERIFY(d->Edit(1000)->text().startsWith(' '));
    QCOMPARE(d->Edit(1001)->text().toStdString(), d->Data().m_minText);
    QCOMPARE(d->Progress()->value(), 0);
    QCOMPARE(v->Analysis().analysedWidth, 512);
    QCOMPARE(v->Analysis().analysedHeight, 512);
    QCOMPARE(v->Analysis().m_pInverseBytes.size(), size_t(512 * 512));
    QCOMPARE(v->m_strSourceName, kSample);

    // Each result window shows its picture upright and removed its file.
    CDornakellView* inv = ViewTitled(h, "Obraz po Transformacie Odwrotnej 0.syy");
    CDornakellView* fwd = ViewTitled(h, "Obraz po Transformacie 0.sxx");
    QVERIFY(inv && fwd);
    QVERIFY(ShowsBytes(*inv->Image(), v->Analysis().m_pInverseBytes, 512, 512));
    QVERIFY(ShowsBytes(*fwd->Image(), v->Analysis().m_pCoefBytes, 512, 512));
    QVERIFY(!fs::exists(dornakell::TempDir::File("Obraz po Transformacie Odwrotnej 0.syy")));

    // The focus went to a result window: a second run is refused, and the
    // window keeps the last run's buffers; the result window has analysis
    // state of its own, untouched.
    QVERIFY(h.app().State().currentImagePath.ends_with(".syy"));
    const std::vector<std::uint8_t> inverseBefore = v->Analysis().m_pInverseBytes;
    const std::vector<float> coefBefore = v->Analysis().m_pCoefFloats;
    Press(h, d, 1);
    QCOMPARE(v->Analysis().m_pInverseBytes, inverseBefore);
    QCOMPARE(v->Analysis().m_pCoefFloats, coefBefore);
    QVERIFY(inv->Analysis().m_pInverseBytes.empty());
    QCOMPARE(inv->Analysis().analysedWidth, 0);
    QCOMPARE(h.prompter().Messages(), std::vector<std::string>{dornakell::texts::NotInFocus()});
    QCOMPARE(h.prompter().CallsOf("message")[0].icon, MessageIcon::Stop);
    QCOMPARE(Titles(h).size(), size_t(3));
    QCOMPARE(h.app().State().forwardResultCounter, 1);

    // With the mammogram focused again it stands for its file again (the
    // refused run did not re-point the window at the result), and the next
    // run is numbered 1.
    QCOMPARE(v->m_strSourceName, kSample);
    Activate(h, v);
    QCOMPARE(h.app().State().currentImagePath, kSample);
    d->Button(1)->click();
    AppHarness::Settle();
    QVERIFY(Contains(Titles(h), "Obraz po Transformacie 1.sxx"));
    QVERIFY(Contains(Titles(h), "Obraz po Transformacie Odwrotnej 1.syy"));
    QCOMPARE(h.app().State().inverseResultCounter, 2);
}

void AnalysisGuiTest::allInOneUsesTheAnalysingWindow() {
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenFile(h, WritePgm(dir, "ramp.pgm", 64, 48));
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    d->Check(1089)->click();
    d->Radio(1117)->click();  // OR: always a new window
    Press(h, d, 1);
    const auto titles = Titles(h);
    QCOMPARE(titles.size(), size_t(2));
    QVERIFY(Contains(titles, "Obraz po operacji OR obr.We z Otrzymanym 0.syy"));
    // The reconstruction is what the window shows now; its file stays.
    QVERIFY(ShowsBytes(*v->Image(), v->Analysis().m_pInverseBytes, 64, 48));
    QVERIFY(fs::exists(dornakell::TempDir::File("Obraz po Transformacie 0.sxx")));
    QVERIFY(fs::exists(dornakell::TempDir::File("Obraz po Transformacie Odwrotnej 0.syy")));
    CDornakellView* orView = ViewTitled(h, "Obraz po operacji OR obr.We z Otrzymanym 0.syy");
    QVERIFY(orView);
    QVERIFY(ShowsBytes(*orView->Image(), v->Analysis().m_pArithBytes, 64, 48));
    const auto& a = v->Analysis();
    for (size_t i = 0; i < a.m_pArithBytes.size(); i += 97)
        QCOMPARE(a.m_pArithBytes[i], std::uint8_t(a.m_pInputBytes[i] | a.m_pInverseBytes[i]));
    QCOMPARE(h.app().State().arithmeticResultCounter, 1);
}

void AnalysisGuiTest::allInOneFallsBackToANewWindow() {
    // The dialog of a colour window analyses the focused gray file: its own
    // picture cannot take the result, which opens in a new window instead.
    ScratchDir dir;
    AppHarness h;
    WriteBmp24(dir.Path("colour.bmp"), 30, 20, 0x336699);
    QVERIFY(h.app().OpenDocumentFile(dir.Path("colour.bmp")));
    AppHarness::Settle();
    CDornakellView* colour = h.ActiveView();
    CParametersDlg* d = OpenDialog(h, colour);
    QVERIFY(d);
    d->Check(1089)->click();
    CDornakellView* gray = OpenFile(h, WritePgm(dir, "g.pgm", 32, 32));
    QVERIFY(gray && gray != colour);
    const std::uint64_t before = colour->Image()->Generation();
    d->Button(1)->click();
    AppHarness::Settle();
    QVERIFY(Contains(Titles(h), "Obraz po Transformacie 0.sxx"));
    QVERIFY(Contains(Titles(h), "Obraz po Transformacie Odwrotnej 0.syy"));
    QCOMPARE(colour->Image()->Generation(), before);
    QCOMPARE(colour->Image()->BitsPerPixel(), 24);
}

void AnalysisGuiTest::refusalsBeforeTheRun() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("gray.bmp"), 16, 16, [](int x, int) { return std::uint8_t(x * 9); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("gray.bmp")));
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    struct Case {
        bool circular;
        std::string text, caption;
    };
    const Case cases[] = {
        {true, lt::BothScalings(), "Dornakell"},
        // A bitmap is detected as such and refused by the lifting reader.
        {false, std::string(" ").append(dir.Path("gray.bmp")), lt::FileErrorCaption()},
    };
    for (const Case& c : cases) {
        if (d->Check(1054)->isChecked() != c.circular) d->Check(1054)->click();
        Press(h, d, 1);
        const auto msgs = h.prompter().CallsOf("message");
        QCOMPARE(msgs.size(), size_t(1));
        QCOMPARE(msgs[0].text, c.text);
        QCOMPARE(msgs[0].caption, c.caption);
        QCOMPARE(msgs[0].icon, MessageIcon::Stop);
        QCOMPARE(h.main().Frames().size(), size_t(1));
    }
    QCOMPARE(h.app().State().forwardResultCounter, 0);
}

void AnalysisGuiTest::fatalLibraryErrorAbandonsTheRunOnly() {
    ScratchDir dir;
    AppHarness h;
    const std::string pgm = WritePgm(dir, "gone.pgm", 32, 32);
    CDornakellView* v = OpenFile(h, pgm);
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    fs::remove(pgm);  // the window shows its picture; the file is gone
    Press(h, d, 1);
    const auto msgs = h.prompter().CallsOf("message");
    QCOMPARE(msgs.size(), size_t(1));
    QVERIFY(msgs[0].text.find("Error opening file '" + pgm + "'") != std::string::npos);
    QCOMPARE(msgs[0].icon, MessageIcon::Stop);
    QCOMPARE(h.main().Frames().size(), size_t(1));
    QVERIFY(d->isVisible());
    // The next run starts normally.
    WritePgm(dir, "gone.pgm", 32, 32);
    Press(h, d, 1);
    QCOMPARE(h.app().State().inverseResultCounter, 1);
}

void AnalysisGuiTest::fatalErrorShownByTheLibraryIsShownOnce() {
    // A 1 x 1 picture gets no lifting level: the transform shows its own box
    // and gives up; the window must not show the same text again.
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenFile(h, WritePgm(dir, "dot.pgm", 1, 1));
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    Press(h, d, 1);
    size_t boxes = 0;
    for (const auto& m : h.prompter().CallsOf("message"))
        if (m.text.find("Lifting coefficients are not initialized") != std::string::npos) ++boxes;
    QCOMPARE(boxes, size_t(1));
    QCOMPARE(h.main().Frames().size(), size_t(1));
}

void AnalysisGuiTest::startMessageDuringARunIsIgnored() {
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenFile(h, WritePgm(dir, "ramp.pgm", 32, 32));
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    // Press both start buttons from inside the run (its progress sweep).
    int nested = 0;
    auto progress = v->Host().onProgress;
    v->Host().onProgress = [&, progress](int p) {
        if (progress) progress(p);
        if (p == 10 && nested++ == 0) {
            d->Edit(1034)->setText(QStringLiteral("1"));
            d->Button(1)->click();
            d->Button(1107)->click();
            d->Button(2)->click();
        }
    };
    d->Button(1)->click();
    AppHarness::Settle();
    QCOMPARE(nested, 2);  // both sweeps of the one run pass position 10
    QCOMPARE(h.app().State().forwardResultCounter, 1);
    QCOMPARE(h.app().State().inverseResultCounter, 1);
    QCOMPARE(v->Classic().resultCounter, 1);  // no classical run
    QCOMPARE(d->Data().m_levels, 4);   // nothing was stored during the run
    QVERIFY(d->HasWindow());
}

void AnalysisGuiTest::computeRunsTheClassicalAnalysis() {
    AppHarness h;
    CDornakellView* v = OpenFile(h, kSample);
    QVERIFY(v);
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    Press(h, d, 1107);
    QCOMPARE(h.prompter().Messages(), (std::vector<std::string>{ct::TransformShown(), ct::OverlayShown()}));
    const auto titles = Titles(h);
    QCOMPARE(titles.size(), size_t(3));
    QVERIFY(Contains(titles, "Po klasycznej transformacie1.syy"));
    QVERIFY(Contains(titles, "Próba znalezienia patologii1.syy"));
    QCOMPARE(v->Classic().resultCounter, 2);
    QVERIFY(v->Analysis().m_fMax > 0);
    QCOMPARE(d->Edit(1083)->text().toStdString(), kSample);
    QVERIFY(d->Edit(1090)->text().endsWith(QStringLiteral(" dB")));
    QVERIFY(d->Edit(1090)->text() != QStringLiteral("---------"));

    // A result window in focus: only the refusal.
    Press(h, d, 1107);
    QCOMPARE(h.prompter().Messages(), std::vector<std::string>{dornakell::texts::NotInFocus()});
    QCOMPARE(v->Classic().resultCounter, 2);

    // "Wykrywanie" off, another bank: the rebuilt picture, numbered 2.
    Activate(h, v);
    d->Check(1109)->click();
    d->FilterCombo()->setCurrentIndex(11);
    QCOMPARE(d->Data().m_select, 12);
    d->Button(1107)->click();
    AppHarness::Settle();
    QVERIFY(Contains(Titles(h), "Po klasycznej transformacie2.syy"));
    QVERIFY(Contains(Titles(h), "Po odwrotnej klasycznej transformacie2.syy"));
    QCOMPARE(v->Classic().resultCounter, 3);
}

void AnalysisGuiTest::classicItemOpensTheDialogOnItsControls() {
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenFile(h, WritePgm(dir, "ramp.pgm", 16, 16));
    QVERIFY(v);
    h.prompter().calls.clear();
    h.app().DoCommand(cmd::ClassicWavelet);
    AppHarness::Settle();
    QVERIFY(h.prompter().Messages().empty());  // no leftover box
    CParametersDlg* d = v->FindOwned<CParametersDlg>();
    QVERIFY(d);
    QVERIFY(d->HasWindow());
    QVERIFY(d->isVisible());
    QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->FilterCombo()));
    QCOMPARE(d->Data().m_imageName, dir.Path("ramp.pgm"));
    QCOMPARE(h.main().Frames().size(), size_t(1));
    // Opened so, the dialog runs the classical analysis as usual.
    Press(h, d, 1107);
    QVERIFY(Contains(Titles(h), "Po klasycznej transformacie1.syy"));
    // Asked again with the window open: the same dialog, the focus back on the list.
    Activate(h, v);
    d->Edit(1034)->setFocus();
    h.app().DoCommand(cmd::ClassicWavelet);
    QCOMPARE(v->FindOwned<CParametersDlg>(), d);
    QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->FilterCombo()));
}

// Film A, then film B (its own window, its counter 1 again): B's results open
// in new windows showing B's pictures, never A's windows of the same names.
void AnalysisGuiTest::secondFilmsResultsOpenInNewWindows() {
    ScratchDir dir;
    AppHarness h;
    auto transformShown = [&](const std::vector<CDornakellView*>& before) {
        for (CChildFrame* f : h.main().Frames()) {
            CDornakellView* r = f->View();
            if (f->windowTitle() == QStringLiteral("Po klasycznej transformacie1.syy") &&
                std::find(before.begin(), before.end(), r) == before.end())
                return r;
        }
        return static_cast<CDornakellView*>(nullptr);
    };
    std::vector<CDornakellView*> seen;
    std::vector<CDornakellView*> transforms;
    for (const char* film : {"a.pgm", "b.pgm"}) {
        std::string px(64 * 64, '\0');
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = char(film[0] == 'a' ? 40 + (i * 7) % 150 : 200 - (i / 64) * 2);
        CDornakellView* v = OpenFile(h, dir.Write(film, "P5\n64 64\n255\n" + px));
        QVERIFY(v);
        QCOMPARE(v->Classic().resultCounter, 1);
        CParametersDlg* d = OpenDialog(h, v);
        QVERIFY(d);
        const size_t before = h.main().Frames().size();
        seen.clear();
        for (CChildFrame* f : h.main().Frames()) seen.push_back(f->View());
        Press(h, d, 1107);
        QCOMPARE(h.main().Frames().size(), before + 2);
        CDornakellView* t = transformShown(seen);
        QVERIFY(t);
        QVERIFY(t->Image()->HasImage());
        QVERIFY(ViewTitled(h, "Próba znalezienia patologii1.syy"));
        transforms.push_back(t);
    }
    QCOMPARE(h.main().Frames().size(), size_t(6));
    // Two windows of each name, and B's transform is B's, not A's.
    const auto titles = Titles(h);
    QCOMPARE(std::count(titles.begin(), titles.end(), std::string("Po klasycznej transformacie1.syy")), 2L);
    const dornakell::CDibImage& ta = *transforms[0]->Image();
    const dornakell::CDibImage& tb = *transforms[1]->Image();
    bool differs = false;
    for (int y = 0; y < 64 && !differs; y += 3)
        for (int x = 0; x < 64 && !differs; x += 3) differs = ShownGray(ta, x, y) != ShownGray(tb, x, y);
    QVERIFY(differs);
}

void AnalysisGuiTest::rawScanIsAnalysedThroughItsCopy() {
    ScratchDir dir;
    AppHarness h;
    std::string bytes(64 * 48, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(30 + (i * 5 + i / 64) % 180);
    const std::string raw = dir.Write("scan.raw", bytes);
    h.prompter().AnswerFile(raw, 3);
    h.prompter().AnswerDialog<dornakell::document::RawParams>([](dornakell::document::RawParams& p) {
        p.width = 64;
        p.height = 48;
        p.bits = 0;
        return true;
    });
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QVERIFY(v);
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    const std::string copy = dornakell::TempDir::File("aaa.pgm");
    Press(h, d, 1);
    QVERIFY(fs::exists(copy));
    QCOMPARE(d->Edit(1083)->text().toStdString(), copy);
    QCOMPARE(v->Analysis().analysedWidth, 64);
    QCOMPARE(v->Analysis().analysedHeight, 48);
    CDornakellView* inv = ViewTitled(h, "Obraz po Transformacie Odwrotnej 0.syy");
    QVERIFY(inv);
    QCOMPARE(inv->Image()->Width(), 64);
    QCOMPARE(v->Analysis().m_pInputBytes, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The window still stands for its scan; the classical run converts it again.
    QCOMPARE(v->m_strSourceName, raw);
    Activate(h, v);
    QCOMPARE(h.app().State().currentImagePath, raw);
    d->Button(1107)->click();
    AppHarness::Settle();
    QVERIFY(Contains(Titles(h), "Po klasycznej transformacie1.syy"));
    // "&Close" removes the copy.
    d->Button(2)->click();
    QVERIFY(!fs::exists(copy));
}

void AnalysisGuiTest::circularScalingWarnsOncePerRun() {
    // "Circular" on a picture wider than tall: every column beyond the
    // column length is reported, here in one box with the count.
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenFile(h, WritePgm(dir, "wide.pgm", 64, 16));
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    d->Check(1053)->click();
    d->Check(1054)->click();
    Press(h, d, 1);
    const std::string warning = dornakell::analysis::Filter1DCWarning();
    int boxes = 0;
    std::string text;
    for (const std::string& m : h.prompter().Messages())
        if (m.rfind(warning, 0) == 0) {
            ++boxes;
            text = m;
        }
    QCOMPARE(boxes, 1);
    QVERIFY2(text.ends_with(" razy)"), text.c_str());
    QCOMPARE(h.app().State().inverseResultCounter, 1);
}

void AnalysisGuiTest::resultWindowsOfferTheirOriginalAsPartner() {
    // A reconstruction compared with its film: "Różnica" and "Porównaj z…"
    // start the chooser at the analysed window, whatever else is open.
    ScratchDir dir;
    AppHarness h;
    CDornakellView* other = OpenFile(h, WritePgm(dir, "other.pgm", 512, 512));
    CDornakellView* v = OpenFile(h, kSample);
    QVERIFY(other && v && other != v);
    CParametersDlg* d = OpenDialog(h, v);
    QVERIFY(d);
    Press(h, d, 1);
    CDornakellView* inv = ViewTitled(h, "Obraz po Transformacie Odwrotnej 0.syy");
    QVERIFY(inv);
    QCOMPARE(inv->m_original.data(), v);
    QVERIFY(!v->m_original && !other->m_original);
    Activate(h, inv);
    const std::string original = v->Frame()->windowTitle().toStdString();
    std::string preset;
    auto keepTheOffer = [&preset](ChooseWindowSettings& s) {
        preset = s.titles.at(size_t(s.chosen));
        return true;  // OK with what was offered
    };
    h.prompter().AnswerDialog<ChooseWindowSettings>(keepTheOffer);
    const size_t before = h.main().Frames().size();
    h.app().DoCommand(cmd::Difference);
    AppHarness::Settle();
    QCOMPARE(preset, original);
    QCOMPARE(h.main().Frames().size(), before + 1);
    QVERIFY(h.main().statusBar()->currentMessage().startsWith(QStringLiteral("Największa różnica: ")));
    // "Porównaj z…" from the reconstruction links it with its film.
    Activate(h, inv);
    preset.clear();
    h.prompter().AnswerDialog<ChooseWindowSettings>(keepTheOffer);
    h.app().DoCommand(cmd::CompareWith);
    QCOMPARE(preset, original);
    QCOMPARE(inv->m_linked.data(), v);
    // A window no run made starts at its linked window, as before.
    Activate(h, v);
    h.prompter().AnswerDialog<ChooseWindowSettings>([&preset](ChooseWindowSettings& s) {
        preset = s.titles.at(size_t(s.chosen));
        return false;
    });
    h.app().DoCommand(cmd::CompareWith);
    QCOMPARE(preset, inv->Frame()->windowTitle().toStdString());
    QCOMPARE(v->m_linked.data(), inv);
}

QTEST_MAIN(AnalysisGuiTest)
#include "AnalysisGuiTest.moc"
