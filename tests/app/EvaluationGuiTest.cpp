// The evaluation in the desktop program: "Zapisz kandydatów…" from the
// classical analysis's result window, and "Oceń wyniki…" (truth file,
// candidate files, the dialog with its curve and table, the plot export).
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "dialogs/EvaluationDlg.h"
#include "dialogs/ParametersDlg.h"

#include "evaluation/Candidates.h"
#include "plot/Report.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace dornakell::evaluation;

class EvaluationGuiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resultWindowSavesItsCandidates();
    void evaluateShowsTheCurveAndExportsIt();
    void dialogShowsTheFigures();
    void reportThumbnailsShowThePictures();
};

namespace {

CDornakellView* OpenFile(AppHarness& h, const std::string& path) {
    h.prompter().AnswerFile(path, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    return h.ActiveView();
}

std::string Picture(const ScratchDir& dir, const std::string& name) {
    std::string px;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            px += static_cast<char>((x - 40) * (x - 40) + (y - 20) * (y - 20) <= 36 ? 230 : 40 + (x * 7 + y * 3) % 20);
    return dir.Write(name, "P5\n64 48\n255\n" + px);
}

bool Enabled(AppHarness& h, int id) {
    h.main().UpdateCommandStates();
    QAction* a = h.main().Action(id);
    return a && a->isEnabled();
}

} // namespace

void EvaluationGuiTest::resultWindowSavesItsCandidates() {
    ScratchDir dir;
    AppHarness h;
    const std::string in = Picture(dir, "mdb900.pgm");
    CDornakellView* v = OpenFile(h, in);
    QVERIFY(v);
    QVERIFY(!Enabled(h, cmd::SaveCandidates));  // an examined picture has none
    h.app().DoCommand(cmd::LiftWavelet);
    AppHarness::Settle();
    CParametersDlg* d = v->FindOwned<CParametersDlg>();
    QVERIFY(d);
    d->Button(1107)->click();  // "P&olicz i pokaz"
    AppHarness::Settle();
    QApplication::setActiveWindow(&h.main());
    AppHarness::Settle();
    CDornakellView* result = h.ActiveView();
    QVERIFY(result && result != v);
    QVERIFY(Enabled(h, cmd::SaveCandidates));

    const std::string out = dir.Path("mdb900");
    h.prompter().AnswerFile(out, 1);
    h.app().DoCommand(cmd::SaveCandidates);
    CandidateFile f;
    std::string err;
    QVERIFY2(ReadCandidateFile(out + ".json", f, &err), err.c_str());
    QCOMPARE(f.image, in);
    QCOMPARE(f.width, 64);
    QCOMPARE(f.height, 48);
    QVERIFY(!f.candidates.empty());
    QVERIFY(f.candidates.front().score >= f.candidates.back().score);
}

void EvaluationGuiTest::evaluateShowsTheCurveAndExportsIt() {
    ScratchDir dir;
    AppHarness h;
    QVERIFY(OpenFile(h, Picture(dir, "a.pgm")));
    const std::string truth = dir.Write("truth.csv", "image,x,y,radius\na.pgm,10,10,3\nb.pgm,,,\n");
    fs::create_directories(dir.Path("c"));
    CandidateFile a{dir.Path("a.pgm"), 64, 48, {{10, 10, 10, 10, 10, 10, 1, 9}, {30, 30, 30, 30, 30, 30, 1, 7}}};
    CandidateFile b{"/elsewhere/b.pgm", 64, 48, {{5, 5, 5, 5, 5, 5, 1, 8}}};
    QVERIFY(WriteCandidateFile(dir.Path("c/a.json"), a, nullptr));
    QVERIFY(WriteCandidateFile(dir.Path("c/b.json"), b, nullptr));
    dir.Write("c/notes.json", "{\"not\": \"candidates\"}");  // passed over

    EvaluationDlgSettings seen;
    h.prompter().AnswerFile(truth, 1);
    h.prompter().AnswerFile(dir.Path("c/a.json"), 1);
    h.prompter().AnswerDialog<EvaluationDlgSettings>([&](EvaluationDlgSettings& s) {
        seen = s;
        s.exportPlot = true;
        return true;
    });
    h.prompter().AnswerFile(dir.Path("froc"), 2);  // the PNG filter, no extension typed
    h.app().DoCommand(cmd::EvaluateResults);
    QCOMPARE(seen.result.images, 2LL);
    QCOMPARE(seen.result.lesions, 1LL);
    QCOMPARE(seen.result.at.size(), size_t(4));
    QCOMPARE(seen.result.at[1].sensitivity, 1.0);  // the hit (9) comes first
    QVERIFY(QString::fromStdString(seen.legend).startsWith(QStringLiteral("c ")));
    const std::string png = ReadAll(dir.Path("froc.png"));
    QVERIFY(png.size() > 24);
    QCOMPARE(png.substr(1, 3), std::string("PNG"));

    // A truth file that cannot be read: a message, no dialog.
    h.prompter().calls.clear();
    h.prompter().AnswerFile(dir.Write("bad.csv", "image,x,y,radius\na,1,2,three\n"), 1);
    h.app().DoCommand(cmd::EvaluateResults);
    const auto msgs = h.prompter().CallsOf("message");
    QCOMPARE(msgs.size(), size_t(1));
    QVERIFY(QString::fromStdString(msgs[0].text).contains(QStringLiteral("bad.csv:2")));
    QVERIFY(h.prompter().CallsOf("dialog").empty());
}

void EvaluationGuiTest::dialogShowsTheFigures() {
    EvaluationDlgSettings s;
    s.legend = "test";
    s.result.images = 2;
    s.result.froc = {{9, 0, 0.5}, {5, 1.5, 1}};
    s.result.at = {{0.5, 0.5}, {2, 1}};
    s.result.perImage = {{"/a.pgm", "a", 64, 48, 2, 0, 1, 0, 3}, {"/b.pgm", "b", 64, 48, 0, 0, 0, 2, 2}};
    CEvaluationDlg d;
    d.Load(s);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* images = d.findChild<QTableWidget*>(QStringLiteral("images"));
    auto* rates = d.findChild<QTableWidget*>(QStringLiteral("rates"));
    QVERIFY(images && rates);
    QCOMPARE(images->rowCount(), 2);
    QCOMPARE(images->item(1, 3)->text(), QStringLiteral("2"));
    QCOMPARE(rates->item(1, 1)->text(), QStringLiteral("1.000"));
    const QImage shot = d.grab().toImage();
    QVERIFY(!shot.isNull());
    // "Eksportuj wykres…" closes with the export asked for.
    d.findChild<QPushButton*>(QStringLiteral("export"))->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.Save().exportPlot);
}

void EvaluationGuiTest::reportThumbnailsShowThePictures() {
    // A DICOM picture (40 x 30, read by the program's DICOM reader) under its
    // marks, and a picture that cannot be read: a gray placeholder.
    ScratchDir dir;
    const std::string dcm = std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/u12_explicit_le.dcm";
    const TruthSet truth = ParseCsv("image,x,y,radius\nu12_explicit_le,10,10,4\n", "t.csv", "");
    const std::vector<CandidateFile> files = {{dcm, 40, 30, {}},
                                              {"/nowhere/b.pgm", 40, 40, {{20, 20, 18, 18, 22, 22, 25, 5}}}};
    const FrocResult r = EvaluateFroc(truth, files, {1});
    std::string err;
    QVERIFY2(dornakell::plot::WriteReport(dir.Path("rep"), truth, files, r, "t", &err), err.c_str());
    const QImage a(QString::fromStdString(dir.Path("rep/thumbs/u12_explicit_le.png")));
    QCOMPARE(a.size(), QSize(256, 192));
    std::set<int> grays;
    for (int x = 0; x < 256; x += 4) grays.insert(qGray(a.pixel(x, 150)));
    QVERIFY(grays.size() > 4);  // the picture, not the placeholder
    const QColor ring = a.pixelColor(static_cast<int>((10.5 + 4) * 6.4), static_cast<int>(10.5 * 6.4));
    QVERIFY(ring.green() > 150 && ring.red() < 120);  // the truth circle's right edge
    const QImage b(QString::fromStdString(dir.Path("rep/thumbs/b.png")));
    QCOMPARE(b.size(), QSize(256, 256));
    QCOMPARE(b.pixelColor(5, 5), QColor(90, 90, 90));
    const QColor edge = b.pixelColor(static_cast<int>(18 * 6.4), static_cast<int>(20.5 * 6.4));
    QVERIFY(edge.red() > 150 && edge.green() < 100);  // the candidate's box
}

QTEST_MAIN(EvaluationGuiTest)
#include "EvaluationGuiTest.moc"
