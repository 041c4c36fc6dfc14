// Desktop behaviours found in review: windows of gray files that share a
// name, further windows on a gray file's document, and dialog texts that must
// be readable in full.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "dialogs/ChoiceDlg.h"
#include "dialogs/ParametersDlg.h"
#include "dialogs/RawParamsDlg.h"
#include "dialogs/ResizeDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Pgm(int w, int h, const std::string& pixels) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + pixels;
}

void OpenThroughMenu(AppHarness& h, const std::string& path) {
    h.prompter().AnswerFile(path, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
}

// The room a check box or radio button needs for its whole text.
int NeededWidth(const QAbstractButton& b) {
    const bool radio = qobject_cast<const QRadioButton*>(&b) != nullptr;
    const QStyle* s = b.style();
    const int indicator = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                         nullptr, &b);
    const int spacing = s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, &b);
    QString text = b.text();
    text.remove(QLatin1Char('&'));
    return indicator + spacing + QFontMetrics(b.font()).horizontalAdvance(text);
}

} // namespace

class ReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grayFilesOfOneNameGetTheirOwnWindows();
    void newWindowOnGrayFileStandsForThatFile();
    void dialogTextsFit();
};

void ReviewTest::grayFilesOfOneNameGetTheirOwnWindows() {
    // Both gray bitmaps are named x.pgm.bmp in the one private folder; each
    // file chosen must still show its own picture.
    ScratchDir a, b;
    AppHarness h;
    const std::string pa = a.Write("x.pgm", Pgm(2, 1, "AA"));
    const std::string pb = b.Write("x.pgm", Pgm(2, 1, "BB"));
    OpenThroughMenu(h, pa);
    OpenThroughMenu(h, pb);
    QCOMPARE(h.main().Frames().size(), size_t(2));
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), int('B'));
    QCOMPARE(h.ActiveView()->m_strSourceName, pb);
    QCOMPARE(h.app().State().currentImagePath, pb);
    // Choosing the first file again activates its window.
    OpenThroughMenu(h, pa);
    QCOMPARE(h.main().Frames().size(), size_t(2));
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 0, 0), int('A'));
    QCOMPARE(h.app().State().currentImagePath, pa);
    QVERIFY(h.prompter().Messages().empty());
}

void ReviewTest::newWindowOnGrayFileStandsForThatFile() {
    ScratchDir dir;
    AppHarness h;
    const std::string pgm = dir.Write("g.pgm", Pgm(2, 2, "ABCD"));
    OpenThroughMenu(h, pgm);
    h.app().DoCommand(cmd::WindowNew);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    CDornakellView* second = h.ActiveView();
    QVERIFY(second != h.main().Frames().front()->View());
    // The analyses of the second window read g.pgm, not the gray bitmap that
    // the first window has already removed.
    QCOMPARE(second->m_strSourceName, pgm);
    QCOMPARE(h.app().State().currentImagePath, pgm);
}

void ReviewTest::dialogTextsFit() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.File("a.bmp"), 8, 8, [](int, int) { return 100; });
    h.app().OpenDocumentFile(dir.File("a.bmp"));
    AppHarness::Settle();
    CParametersDlg& params = h.ActiveView()->Owned<CParametersDlg>();
    params.OpenForCommand(h.ActiveView()->m_strSourceName);
    CRawParamsDlg raw;
    CRotateDlg rotate;
    CPaletteTypeDlg palette;
    CColorDepthDlg depth;
    CResizeDlg resize;
    for (QWidget* dlg : std::initializer_list<QWidget*>{&params, &raw, &rotate, &palette, &depth, &resize}) {
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->wordWrap() || l->text().isEmpty()) continue;
            const int needed = QFontMetrics(l->font()).horizontalAdvance(l->text());
            if (needed > l->width())
                QFAIL(qPrintable(QStringLiteral("label \"%1\" needs %2 px, has %3").arg(l->text()).arg(needed).arg(l->width())));
        }
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
            if (NeededWidth(*b) > b->width())
                QFAIL(qPrintable(QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                                     .arg(b->objectName(), b->text())
                                     .arg(NeededWidth(*b))
                                     .arg(b->width())));
        }
    }
    params.OnCancel();
}

QTEST_MAIN(ReviewTest)
#include "ReviewTest.moc"
