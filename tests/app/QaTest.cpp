// Faults found by using the program as a whole, each shown where it appeared.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "dialogs/Raw16Dlg.h"
#include "raster/CDibImage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>

class QaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newWindowsCascadeInsideTheArea();
    void closingAWindowReturnsToThePreviousOne();
    void bitWindowLabelsShowEveryWord();
};

void QaTest::newWindowsCascadeInsideTheArea() {
    // A scan and the results of an analysis: each new window must open with
    // its caption and buttons inside the MDI area, not beside the others and
    // past its edge once the first paint has grown it to its picture.
    ScratchDir dir;
    AppHarness h;
    h.main().showNormal();
    h.main().resize(1600, 1000);
    AppHarness::Settle();
    const QRect area = h.main().MdiArea()->viewport()->rect();
    std::vector<CChildFrame*> frames;
    for (int i = 0; i < 3; ++i) {
        const std::string name = dir.File("scan" + std::to_string(i) + ".bmp");
        WriteBmp8(name, 900, 700, [](int x, int y) { return std::uint8_t(x ^ y); });
        QVERIFY(h.app().OpenDocumentFile(name));
        AppHarness::Settle();
        frames.push_back(h.ActiveFrame());
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRect g = frames[i]->geometry();
        QVERIFY2(area.contains(g.topLeft()) && area.contains(g.topRight()),
                 qPrintable(QStringLiteral("window %1 at %2,%3 size %4x%5 in %6x%7")
                                .arg(i).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                                .arg(area.width()).arg(area.height())));
        if (i > 0) QVERIFY(g.topLeft() != frames[i - 1]->geometry().topLeft());
    }
    // A window opened after one in the middle was closed takes a free place
    // instead of covering another window exactly.
    h.main().MdiArea()->setActiveSubWindow(frames[1]);
    h.app().DoCommand(cmd::CloseDocument);  // "Zamknij"
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    const std::string last = dir.File("last.bmp");
    WriteBmp8(last, 300, 200, [](int, int) { return std::uint8_t(7); });
    QVERIFY(h.app().OpenDocumentFile(last));
    AppHarness::Settle();
    const QPoint at = h.ActiveFrame()->pos();
    QVERIFY(area.contains(at));
    QVERIFY(at != frames[0]->pos() && at != frames[2]->pos());
}

void QaTest::closingAWindowReturnsToThePreviousOne() {
    // Closing a result window must give the focus back to the window that
    // had it before (the analysed scan), as the window below it does on the
    // platform; the current image path, which names the file the next
    // analysis reads, follows that focus.
    ScratchDir dir;
    AppHarness h;
    std::vector<CChildFrame*> frames;
    for (const char* name : {"first.bmp", "scan.bmp", "result.bmp"}) {
        WriteBmp8(dir.File(name), 64, 48, [](int x, int) { return std::uint8_t(x); });
        QVERIFY(h.app().OpenDocumentFile(dir.File(name)));
        AppHarness::Settle();
        frames.push_back(h.ActiveFrame());
    }
    h.main().MdiArea()->setActiveSubWindow(frames[1]);
    AppHarness::Settle();  // each activation lands in the history in turn
    h.main().MdiArea()->setActiveSubWindow(frames[2]);
    AppHarness::Settle();
    QCOMPARE(h.app().State().currentImagePath, dir.File("result.bmp"));
    h.app().DoCommand(cmd::CloseDocument);  // "Zamknij"
    AppHarness::Settle();
    QCOMPARE(h.ActiveFrame(), frames[1]);
    QCOMPARE(h.app().State().currentImagePath, dir.File("scan.bmp"));
}

void QaTest::bitWindowLabelsShowEveryWord() {
    // The two labels of "Raw 16bits" wrap onto two lines; each word must
    // still fit its line ("Dolny" lost its last letter).
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.File("a.bmp"), 8, 8, [](int, int) { return std::uint8_t(1); });
    QVERIFY(h.app().OpenDocumentFile(dir.File("a.bmp")));
    AppHarness::Settle();
    CRaw16Dlg& dlg = h.ActiveView()->Owned<CRaw16Dlg>();
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    QCOMPARE(labels.size(), qsizetype(2));
    for (QLabel* l : labels) {
        const QFontMetrics fm(l->font());
        for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(fm.horizontalAdvance(word) <= l->contentsRect().width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                    .arg(word).arg(fm.horizontalAdvance(word)).arg(l->contentsRect().width())));
    }
}

QTEST_MAIN(QaTest)
#include "QaTest.moc"
