// The image view: painting, the region of interest with its check mark,
// circle and tracker cursors, and the focus rule (current image path, title).
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "raster/CDibImage.h"

#include <QAction>
#include <QMdiArea>
#include <QTest>

// QtTest runs the private slots in the order they are declared. A slot that needs the application
// builds its own scratch directory and harness, so no open window or region carries over from one
// to the next. The directory is declared before the harness and therefore outlives it.
class ViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paintsThePictureAndFollowsChanges();
    void regionToggleDrawsTheCircleAndChecksTheItem();
    void regionCursorTable();
    void focusMovesTheCurrentImagePath();
};

namespace {
QImage Shot(CDornakellView* v) { return v->viewport()->grab().toImage(); }

// A white 300 x 200 picture opened in its window, for the region tests; null
// when it did not open.
CDornakellView* OpenWhite(AppHarness& h, const ScratchDir& dir) {
    WriteBmp24(dir.Path("white.bmp"), 300, 200, 0xFFFFFF);
    if (!h.app().OpenDocumentFile(dir.Path("white.bmp"))) return nullptr;
    AppHarness::Settle();
    return h.ActiveView();
}
}

void ViewTest::paintsThePictureAndFollowsChanges() {
    ScratchDir dir;
    AppHarness h;
    // The left half is a flat 200 and the right half holds its own row number, so one pixel on the
    // right tells which row was painted there.
    WriteBmp8(dir.Path("p.bmp"), 64, 48, [](int x, int y) { return std::uint8_t(x < 32 ? 200 : y); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("p.bmp")));
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QImage shot = Shot(v);
    QCOMPARE(shot.size(), QSize(64, 48));
    QCOMPARE(qBlue(shot.pixel(5, 5)), 200);
    QCOMPARE(qBlue(shot.pixel(40, 17)), 17);
    // An operation changes the block in place; the next paint shows it.
    v->TakeUndoCopy();
    v->Image()->FlipVertical();
    v->Repaint();
    shot = Shot(v);
    // Row 17 of 48 now shows what was row 47 - 17 = 30.
    QCOMPARE(qBlue(shot.pixel(40, 17)), 47 - 17);
    // The undo copy was taken before the flip, so it still has 17 at this place. Taken after it,
    // the copy would hold 30.
    QCOMPARE(ShownGray(*v->UndoImage(), 40, 17), 17);
}

void ViewTest::regionToggleDrawsTheCircleAndChecksTheItem() {
    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenWhite(h, dir);
    QVERIFY(v);
    QAction* item = h.main().Action(cmd::ShowRegion);
    QVERIFY(item->isCheckable() && item->isEnabled());
    QVERIFY(!item->isChecked());
    // The same pixel is read before, during and after the toggle, so black in between can come
    // only from the region.
    QCOMPARE(Shot(v).pixel(10, 50), qRgb(255, 255, 255));

    item->trigger();
    QVERIFY(v->m_bShowRegion);
    QVERIFY(item->isChecked());
    QImage on = Shot(v);
    QCOMPARE(on.pixel(10, 50), qRgb(0, 0, 0));   // the circle's left edge
    QCOMPARE(on.pixel(20, 50), qRgb(255, 255, 255));  // hollow
    // The region is drawn: white dashes over a black line along its top.
    bool black = false, white = false;
    // Dashes put either colour at a given x, so the scan asks only that both turn up somewhere
    // along the top edge.
    for (int x = 20; x < 180; ++x) {
        black = black || on.pixel(x, 10) == qRgb(0, 0, 0);
        white = white || on.pixel(x, 10) == qRgb(255, 255, 255);
    }
    QVERIFY(black && white);
    // Position and size, not two corners: 10 + 190 = 200 and 10 + 90 = 100.
    QCOMPARE(v->m_rcRegion, QRect(10, 10, 190, 90));

    item->trigger();
    QVERIFY(!v->m_bShowRegion);
    QVERIFY(!item->isChecked());
    QCOMPARE(Shot(v).pixel(10, 50), qRgb(255, 255, 255));
}

void ViewTest::regionCursorTable() {
    const QRect r(10, 10, 190, 90);  // 10,10 - 200,100
    struct Case {
        QPoint at;
        int shape;  // -1: no tracker cursor
    };
    // The handles lie outside the rectangle: its own corner 10,10 still moves it, while 7,7, three
    // pixels out, resizes it. Five pixels out, at 5,50, there is no handle left. The side handles
    // sit at the middles, (10 + 200) / 2 = 105 and (10 + 100) / 2 = 55.
    const Case cases[] = {
        {{100, 50}, Qt::SizeAllCursor},  {{10, 10}, Qt::SizeAllCursor},
        {{7, 7}, Qt::SizeFDiagCursor},   {{201, 101}, Qt::SizeFDiagCursor},
        {{201, 7}, Qt::SizeBDiagCursor}, {{7, 101}, Qt::SizeBDiagCursor},
        {{105, 7}, Qt::SizeVerCursor},   {{105, 102}, Qt::SizeVerCursor},
        {{7, 55}, Qt::SizeHorCursor},    {{202, 55}, Qt::SizeHorCursor},
        {{300, 300}, -1},                {{5, 50}, -1},
    };
    for (const Case& c : cases) {
        auto got = CDornakellView::RegionCursor(r, c.at);
        // An empty result becomes -1, so one comparison covers both kinds of row.
        QCOMPARE(got ? int(*got) : -1, c.shape);
    }

    ScratchDir dir;
    AppHarness h;
    CDornakellView* v = OpenWhite(h, dir);
    QVERIFY(v);
    QTest::mouseMove(v->viewport(), QPoint(100, 50));
    QCOMPARE(v->viewport()->cursor().shape(), Qt::ArrowCursor);  // region off: default
    h.app().DoCommand(cmd::ShowRegion);
    QTest::mouseMove(v->viewport(), QPoint(101, 51));
    QCOMPARE(v->viewport()->cursor().shape(), Qt::SizeAllCursor);
    // Still on the 300 x 200 picture but outside the region, so the cursor must go back to the
    // default.
    QTest::mouseMove(v->viewport(), QPoint(250, 150));
    QCOMPARE(v->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void ViewTest::focusMovesTheCurrentImagePath() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("a.bmp"), 8, 8, [](int, int) { return std::uint8_t(1); });
    // A 2 x 2 picture whose four samples are the letters. The capital extension must survive into
    // the window title.
    const std::string pgm = dir.Write("scan.PGM", "P5 2 2 255\nabcd");
    QVERIFY(h.app().OpenDocumentFile(dir.Path("a.bmp")));
    // The answer has to be queued before the command runs, because an empty queue means Cancel and
    // nothing would open.
    h.prompter().AnswerFile(pgm, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    QCOMPARE(h.app().State().currentImagePath, pgm);
    QCOMPARE(h.ActiveFrame()->windowTitle(), QStringLiteral("scan.PGM"));
    CChildFrame* first = h.main().Frames()[0];
    h.main().MdiArea()->setActiveSubWindow(first);
    // Activating the first window alone must move the path back. No file is opened here.
    QCOMPARE(h.app().State().currentImagePath, dir.Path("a.bmp"));
    QCOMPARE(h.main().windowTitle(), QStringLiteral("Dornakell - a.bmp"));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included below,
// after the class.
QTEST_MAIN(ViewTest)
#include "ViewTest.moc"
