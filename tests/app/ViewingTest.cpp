// Looking at pictures: the fitted first window, zoom about the cursor, the
// status bar's pixel readout at several zooms, window/level of a deep
// picture, the region drawn and dragged in picture pixels, files from the
// command line and from a drop, and the shortcuts Ctrl+Z and Ctrl+F4.
// The rules are checked, not the pixels on screen.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "dialogs/ChooseWindow.h"
#include "dialogs/ImageOpSettings.h"
#include "dialogs/LevelDlg.h"
#include "document/OpenRules.h"
#include "evaluation/Candidates.h"
#include "raster/CDibImage.h"
#include "view/Zoom.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QMdiArea>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

namespace vw = dornakell::view;

// Each slot starts from an empty application and drives it by commands, queued prompter answers
// and synthetic mouse, wheel and key events. Results are read from the view's state, the shown
// picture's gray values and the status bar. Expected numbers come from formulas that fill the test
// pictures, so a wrong coordinate shows up as a wrong value.
class ViewingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFittedInsideTheWorkspace();
    void zoomStepsAndCtrlWheelKeepThePointUnderTheCursor();
    void pixelReadoutAtQuarterOneAndFour_data();
    void pixelReadoutAtQuarterOneAndFour();
    void panWithTheMiddleButton();
    void windowLevelRemakesTheShownPictureOnly();
    void regionMovedAtZoomTwoIsCroppedInPicturePixels();
    void filesFromTheCommandLineAndADropOpen();
    void ctrlZUndoesAndCtrlF4Closes();
    void linkedWindowsFollowEachOtherAndTheDifferenceIsStretched();
    void truthAndCandidatesAreDrawnOverThePicture();
};


namespace {
// Returns null when the file did not open. Otherwise the result is the active view, which is the
// new one because opening a file activates its window.
CDornakellView* Open(AppHarness& h, const std::string& path) {
    if (!h.app().OpenDocumentFile(path)) return nullptr;
    AppHarness::Settle();
    return h.ActiveView();
}
// Writes a binary PGM with two bytes per sample, which the format uses when maxval is above 255. A
// smaller maxval would make the header disagree with the data.
std::string Pgm16(const ScratchDir& dir, const std::string& name, int w, int hgt, int maxval,
                  const std::function<int(int, int)>& value) {
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(hgt) + "\n" + std::to_string(maxval) + "\n";
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = value(x, y);
            // PGM puts the high byte first: 650 = 0x028A is written as 02, then 8A.
            s += char(v >> 8);
            s += char(v & 0xFF);
        }
    return dir.Write(name, s);
}
// Sends one wheel event with matching local and global positions. A delta of 120 is one notch of
// an ordinary wheel. sendEvent returns after the widget has handled it, so the caller can check
// the result at once.
void Wheel(QWidget* w, QPointF at, int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
} // namespace

void ViewingTest::opensFittedInsideTheWorkspace() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("big.bmp"), 2048, 2500, [](int x, int y) { return std::uint8_t(x ^ y); });
    CDornakellView* v = Open(h, dir.Path("big.bmp"));
    QVERIFY(v);
    CChildFrame* f = h.ActiveFrame();
    const QSize area = h.main().MdiArea()->viewport()->size();
    const QSize deco = f->Decorations();
    // The frame's border and title take part of the workspace, so the picture is fitted to what is
    // left after them. Fitting to the whole area would make the frame stick out.
    const int step = vw::FitStep({2048, 2500}, {area.width() - deco.width(), area.height() - deco.height()});
    // A negative step means reduced. It makes sure that the picture really was too large for this
    // workspace and that the checks below test a fit.
    QVERIFY(step < 0);
    QCOMPARE(v->Zoom(), vw::ZoomOfStep(step));
    QVERIFY(f->width() <= area.width() && f->height() <= area.height());
    QVERIFY(!v->horizontalScrollBar()->isVisible() && !v->verticalScrollBar()->isVisible());
    QCOMPARE(h.main().StatusSize(), QStringLiteral("2048 × 2500 × 8"));
    // "Dopasuj do okna" for a given area: the largest step that shows it all.
    v->ZoomToFit(QSize(1200, 800));
    QCOMPARE(v->Zoom(), vw::ZoomOfStep(vw::FitStep({2048, 2500}, {1200, 800})));
    // Height decides: 800 / 2500 = 0.32, so 1/4 still fits and gives 2048 / 4 = 512 by 2500 / 4 =
    // 625.
    QCOMPARE(v->ScrollSizes(), QSize(512, 625));   // 1/4
    // A small picture opens at 1:1 as before.
    WriteBmp8(dir.Path("small.bmp"), 64, 48, [](int, int) { return std::uint8_t(9); });
    CDornakellView* s = Open(h, dir.Path("small.bmp"));
    QCOMPARE(s->Zoom(), 1.0);
    QCOMPARE(s->viewport()->size(), QSize(64, 48));
}

void ViewingTest::zoomStepsAndCtrlWheelKeepThePointUnderTheCursor() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 1500, 1500, [](int x, int y) { return std::uint8_t(x + y); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    // A picture this size may open reduced to fit, so the steps are counted from a known 1:1.
    h.app().DoCommand(cmd::ZoomActual);
    QCOMPARE(v->Zoom(), 1.0);
    h.app().DoCommand(cmd::ZoomIn);
    QCOMPARE(v->Zoom(), vw::ZoomOfStep(1));
    h.app().DoCommand(cmd::ZoomOut);
    // Twice, because the first one only goes back from step 1 to step 0.
    h.app().DoCommand(cmd::ZoomOut);
    QCOMPARE(v->Zoom(), vw::ZoomOfStep(-1));
    // Ctrl+wheel over a point: one step, that picture point stays under it.
    h.app().DoCommand(cmd::ZoomActual);
    v->horizontalScrollBar()->setValue(300);
    v->verticalScrollBar()->setValue(200);
    const QPointF at(40, 30);
    // At 1:1 this is the cursor plus the scroll offset: 40 + 300 = 340 and 30 + 200 = 230.
    const vw::PointD q0 = vw::ViewportToPicture({at.x(), at.y()}, {300, 200}, 1.0);
    Wheel(v->viewport(), at, 120, Qt::ControlModifier);
    QCOMPARE(v->Zoom(), vw::ZoomOfStep(1));
    const QPoint s = v->ScrollOffset();
    const vw::PointD q1 = vw::ViewportToPicture({at.x(), at.y()}, {s.x(), s.y()}, v->Zoom());
    // Scroll offsets are whole screen pixels, so the point may shift by a fraction of a picture
    // pixel. Less than one is accepted.
    QVERIFY(std::abs(q1.x - q0.x) < 1.0 && std::abs(q1.y - q0.y) < 1.0);
    Wheel(v->viewport(), at, -120, Qt::ControlModifier);
    QCOMPARE(v->Zoom(), 1.0);
    // One notch in and one out must restore the exact offset. Rounding that added up would make
    // the picture creep under the cursor.
    QCOMPARE(v->ScrollOffset(), QPoint(300, 200));
    // Without Ctrl the wheel scrolls and leaves the zoom.
    Wheel(v->viewport(), at, -120, Qt::NoModifier);
    QCOMPARE(v->Zoom(), 1.0);
    // The keys of "&Widok".
    QCOMPARE(h.main().Action(cmd::ZoomFit)->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    QCOMPARE(h.main().Action(cmd::ZoomActual)->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    // Looked up in the list of shortcuts, since the command may have more than one key.
    QVERIFY(h.main().Action(cmd::ZoomIn)->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl++"))));
    QVERIFY(h.main().Action(cmd::ZoomOut)->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+-"))));
}

// QtTest runs the test of the same name once for each row. Viewport points are divided by the zoom
// and rounded down: at 4x, 17 / 4 = 4.25 gives column 4 and 3 / 4 gives row 0. At 1/4, x = 60
// falls on column 240 of a picture 200 wide, so the text is empty.
void ViewingTest::pixelReadoutAtQuarterOneAndFour_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("text");
    QTest::newRow("1/4 origin") << 0.25 << QPoint(0, 0) << QStringLiteral("0, 0  wartość 0");
    QTest::newRow("1/4") << 0.25 << QPoint(10, 5) << QStringLiteral("40, 20  wartość 60");
    QTest::newRow("1/4 past the picture") << 0.25 << QPoint(60, 5) << QString();
    QTest::newRow("1:1") << 1.0 << QPoint(17, 3) << QStringLiteral("17, 3  wartość 20");
    QTest::newRow("4x") << 4.0 << QPoint(17, 3) << QStringLiteral("4, 0  wartość 4");
    QTest::newRow("4x far") << 4.0 << QPoint(399, 199) << QStringLiteral("99, 49  wartość 148");
}

void ViewingTest::pixelReadoutAtQuarterOneAndFour() {
    QFETCH(double, zoom);
    QFETCH(QPoint, at);
    QFETCH(QString, text);
    ScratchDir dir;
    AppHarness h;
    // The value is column plus row, so the readout proves both coordinates. The largest sum read
    // is 99 + 49 = 148, below the 255 at which a byte would wrap.
    WriteBmp8(dir.Path("p.bmp"), 200, 100, [](int x, int y) { return std::uint8_t(x + y); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    v->SetZoom(zoom, QPointF(0, 0));
    // With both offsets at zero, a viewport point depends on the zoom alone, as the rows assume.
    v->horizontalScrollBar()->setValue(0);
    v->verticalScrollBar()->setValue(0);
    // The text is checked twice, first from the view directly and then as the status bar shows it
    // after a real move event. A failure in the second alone points to the event path.
    QCOMPARE(v->PixelText(at), text);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), v->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &move);
    QCOMPARE(h.main().StatusPixel(), text);
    // Below 1:1 there is one decimal, otherwise none: 0.25 gives 25.0 and 4 gives 400.
    QCOMPARE(h.main().StatusZoom(), QStringLiteral("%1 %").arg(zoom * 100, 0, 'f', zoom < 1 ? 1 : 0));
}

void ViewingTest::panWithTheMiddleButton() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 1500, 1500, [](int x, int) { return std::uint8_t(x); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    v->SetZoom(2.0, QPointF(0, 0));
    v->horizontalScrollBar()->setValue(500);
    v->verticalScrollBar()->setValue(500);
    QTest::mousePress(v->viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
    QTest::mouseMove(v->viewport(), QPoint(60, 70));
    QTest::mouseRelease(v->viewport(), Qt::MiddleButton, {}, QPoint(60, 70));
    // The picture follows the hand, so the offset moves the other way: 40 left and 30 up turn 500,
    // 500 into 540, 530.
    QCOMPARE(v->ScrollOffset(), QPoint(540, 530));
    // Space held: the left button pans too.
    QTest::keyPress(v, Qt::Key_Space);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(v->viewport(), QPoint(110, 120));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(110, 120));
    QTest::keyRelease(v, Qt::Key_Space);
    // Dragging 10 right and 20 down takes the same amounts off: 540 - 10 = 530 and 530 - 20 = 510.
    QCOMPARE(v->ScrollOffset(), QPoint(530, 510));
    // Space held while the workspace or the frame has the keyboard focus,
    // not the view: it pans the active window all the same.
    for (QWidget* focus : {static_cast<QWidget*>(h.main().MdiArea()), static_cast<QWidget*>(&h.main())}) {
        QTest::keyPress(focus, Qt::Key_Space);
        // The key went to another widget, yet the active view must know that it is held.
        QVERIFY(v->SpaceHeld());
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(v->viewport(), QPoint(90, 95));
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(90, 95));
        QTest::keyRelease(focus, Qt::Key_Space);
        // Checked in each pass, because a hold left over from the first would let the second pass
        // without its own key press.
        QVERIFY(!v->SpaceHeld());
    }
    // Two passes of 10 left and 5 up: 530 + 20 = 550 and 510 + 10 = 520.
    QCOMPARE(v->ScrollOffset(), QPoint(550, 520));
    // Held while another window becomes the active one: that one pans.
    WriteBmp8(dir.Path("q.bmp"), 600, 600, [](int, int) { return std::uint8_t(3); });
    // Makes v the active window before the key goes down, so that the hold starts there and has to
    // move to q.
    h.main().MdiArea()->setActiveSubWindow(v->Frame());
    AppHarness::Settle();
    QTest::keyPress(h.main().MdiArea(), Qt::Key_Space);
    CDornakellView* q = Open(h, dir.Path("q.bmp"));
    QVERIFY(q && q != v);
    // The hold must leave the old view as well as reach the new one, or a left drag in v would
    // still pan after the switch.
    QVERIFY(q->SpaceHeld() && !v->SpaceHeld());
    QTest::keyRelease(h.main().MdiArea(), Qt::Key_Space);
    QVERIFY(!q->SpaceHeld());
    h.main().MdiArea()->setActiveSubWindow(v->Frame());
    AppHarness::Settle();
    // Without Space the left button is no pan.
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(v->viewport(), QPoint(50, 50));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    // The offset is the one from before the other window was opened, so neither the switch nor
    // this plain drag scrolled the view.
    QCOMPARE(v->ScrollOffset(), QPoint(550, 520));
}

void ViewingTest::windowLevelRemakesTheShownPictureOnly() {
    ScratchDir dir;
    AppHarness h;
    // 12-bit values 0 ... 4095 along x.
    const std::string pgm = Pgm16(dir, "deep.pgm", 64, 8, 4095, [](int x, int) { return x * 65; });
    h.prompter().AnswerFile(pgm, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QVERIFY(v && v->m_values);
    const auto values = v->m_values;
    // A copy of the samples, not another reference to them. Comparing with it later would reveal a
    // change made in place.
    const std::vector<std::uint16_t> stored = values->samples;
    // Enabled states are brought up to date here, so the check sees the state for the picture just
    // opened.
    h.main().UpdateCommandStates();
    QVERIFY(h.main().Action(cmd::LevelDialog)->isEnabled());
    // The dialog: centre 1000, width 1001 -> 500 black, 1500 white.
    h.prompter().AnswerDialog<LevelSettings>([](LevelSettings& s) {
        // Answering Cancel here leaves the window as it was, and the gray checks that follow then
        // fail.
        if (s.full.width < 4000) return false;   // the full range is offered
        s.window = {1000, 1001};
        return true;
    });
    h.app().DoCommand(cmd::LevelDialog);
    QCOMPARE(ShownGray(*v->Image(), 7, 0), 0);      // 455
    QCOMPARE(ShownGray(*v->Image(), 15, 0), 121);   // 975: ((975 - 999.5) / 1000 + 0.5) x 255
    QCOMPARE(ShownGray(*v->Image(), 24, 0), 255);   // 1560
    QCOMPARE(v->m_values->samples, stored);         // display only
    // The histogram is the shown picture's: under this window most columns
    // are black or white (few bars); under the full range all 64 differ.
    auto bars = [&h] {
        // Stays -1 if the command never asks for the dialog, so a histogram that did not open
        // cannot pass for an empty one.
        int n = -1;
        h.prompter().AnswerDialog<HistogramSettings>([&n](HistogramSettings& s) {
            n = int(std::count_if(s.block.gray.begin(), s.block.gray.end(), [](int c) { return c != 0; }));
            return true;
        });
        h.app().DoCommand(cmd::Histogram);
        return n;
    };
    const int narrowBars = bars();
    // Columns 8 to 23 hold 520 to 1495, inside the window, which gives at most 16 grays. Black and
    // white make 18.
    QVERIFY(narrowBars > 0 && narrowBars <= 18);
    // "Pełny zakres": 0 black, 4095 white.
    h.app().DoCommand(cmd::LevelFullRange);
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 0);
    QCOMPARE(ShownGray(*v->Image(), 63, 0), 255);
    // Full range gives 64 bars, more than 3 * 18 = 54, so the test holds even at the upper limit
    // above.
    QVERIFY(bars() > 3 * narrowBars);
    // The status bar tells the stored and modality values under the cursor.
    v->SetZoom(1.0, QPointF(0, 0));
    // Column 10 holds 10 * 65 = 650. Stored and modality values are equal for this file, and both
    // must come from the samples, not from the shown gray.
    QVERIFY(v->PixelText(QPointF(10, 2)).contains(QStringLiteral("zapisana 650")));
    QVERIFY(v->PixelText(QPointF(10, 2)).contains(QStringLiteral("modalność 650")));
    // A right drag widens the window (horizontal) and moves its centre (vertical).
    const auto before = *v->m_level;
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, QPoint(20, 4));
    // 100 pixels to the left at the same height: the width must shrink and the centre must stay
    // exactly where it was. The drag ends outside the viewport, which the view has to accept.
    QTest::mouseMove(v->viewport(), QPoint(-80, 4));
    QTest::mouseRelease(v->viewport(), Qt::RightButton, {}, QPoint(-80, 4));
    QVERIFY(v->m_level->width < before.width);
    QCOMPARE(v->m_level->center, before.center);
    QCOMPARE(v->m_values->samples, stored);
}

void ViewingTest::regionMovedAtZoomTwoIsCroppedInPicturePixels() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 400, 300, [](int x, int y) { return std::uint8_t((x + y) & 255); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    h.app().DoCommand(cmd::ShowRegion);
    v->SetZoom(2.0, QPointF(0, 0));
    v->horizontalScrollBar()->setValue(0);
    v->verticalScrollBar()->setValue(0);
    // Inside the region (10,10 - 200,100 in picture pixels, 20,20 - 400,200
    // on screen): drag 60, 40 screen pixels = 30, 20 picture pixels.
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(v->viewport(), QPoint(160, 140));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(160, 140));
    // The position moves by 30, 20 and the size stays 190 x 90. Taking screen pixels for picture
    // pixels would have given 70, 50.
    QCOMPARE(v->m_rcRegion, QRect(40, 30, 190, 90));
    // Zooming does not change it.
    v->SetZoom(0.5);
    QCOMPARE(v->m_rcRegion, QRect(40, 30, 190, 90));
    // Crop takes it as before (the framework's rectangle, right edge included).
    h.main().Action(cmd::Crop)->trigger();
    // One more than the rectangle's width of 190, because the right edge is included. The height
    // goes from 90 to 91 in the same way.
    QCOMPARE(v->Image()->Width(), 191);
    QCOMPARE(v->Image()->Height(), 91);
    // The new corner is old pixel 40, 30, whose value is 40 + 30 = 70. This shows that the crop
    // used the moved region.
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 70);
    // Drawing a new one outside the region.
    h.app().DoCommand(cmd::ShowRegion);
    v->SetZoom(1.0, QPointF(0, 0));
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(4, 5));
    QTest::mouseMove(v->viewport(), QPoint(30, 8));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    // Both end pixels belong to a drawn region: 30 - 4 + 1 = 27 wide and 8 - 5 + 1 = 4 high.
    QCOMPARE(v->m_rcRegion, QRect(4, 5, 27, 4));
}

void ViewingTest::filesFromTheCommandLineAndADropOpen() {
    ScratchDir dir;
    AppHarness h;
    const std::string a = dir.Picture("a.bmp");
    const std::string b = dir.Picture("b.bmp");
    h.app().OpenFiles({QString::fromStdString(a), QString::fromStdString(b)});
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    // A RAW file asks its size as Open does.
    const std::string raw = dir.Write("scan.RAW", std::string(16 * 8, char(40)));
    // Queued before the drop, since the size is asked while the file is being opened. With an
    // empty queue the dialog would count as cancelled.
    h.prompter().AnswerDialog<dornakell::document::RawParams>([](dornakell::document::RawParams& p) {
        p.width = 16;
        p.height = 8;
        // One byte per sample here, matching the 16 * 8 = 128 bytes written. The 16-bit file
        // further down uses 1 and has twice as many.
        p.bits = 0;
        return true;
    });
    const std::string c = dir.Picture("c.bmp");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(c)), QUrl::fromLocalFile(QString::fromStdString(raw))});
    // The event holds only a pointer to the mime data, so mime must live until the drop has been
    // handled.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // event() is protected in the widget classes but public in QObject. The call is virtual, so
    // the main window's own handler still runs.
    static_cast<QObject&>(h.main()).event(&drop);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(4));
    QCOMPARE(h.prompter().CallsOf("dialog").at(0).dialogId, 137);
    // The RAW file came last in the drop, so its window is the active one. The width of 16 also
    // shows that the answer's size was used.
    QCOMPARE(h.ActiveView()->Image()->Width(), 16);
    QVERIFY(h.prompter().Messages().empty());
    // A 16-bit RAW from the command line keeps its values, as through Open:
    // the window/level and the readout of stored values need them.
    std::string deep;
    for (int i = 0; i < 16 * 8; ++i) {
        // The largest value is 1000 + 30 * 127 = 4810, which needs both bytes. Mixing up their
        // order would therefore show.
        const int value = 1000 + 30 * i;
        deep += char(value & 0xFF);  // RAW samples are little-endian
        deep += char(value >> 8);
    }
    const std::string raw16 = dir.Write("deep.RAW", deep);
    h.prompter().AnswerDialog<dornakell::document::RawParams>([](dornakell::document::RawParams& p) {
        p.width = 16;
        p.height = 8;
        p.bits = 1;
        return true;
    });
    h.app().OpenFiles({QString::fromStdString(raw16)});
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(5));
    CDornakellView* dv = h.ActiveView();
    QVERIFY(dv && dv->m_values);
    QCOMPARE(int(dv->m_values->samples.size()), 16 * 8);
    // Sample 17 is 1510 = 0x05E6. Read with the bytes swapped it would be 0xE605 = 58885.
    QCOMPARE(int(dv->m_values->samples[17]), 1000 + 30 * 17);
    QVERIFY(dv->m_undoValues);
    QVERIFY(h.prompter().Messages().empty());
    // A file that cannot be read: Open's message, no window.
    h.app().OpenFiles({QString::fromStdString(dir.Write("bad.bmp", "not a picture"))});
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(5));
    // The list was empty just before, so the single message belongs to this file.
    QCOMPARE(h.prompter().Messages().size(), size_t(1));
}

void ViewingTest::ctrlZUndoesAndCtrlF4Closes() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 32, 16, [](int x, int) { return std::uint8_t(x * 4); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    // Qt matches window shortcuts only in the active window, so the main window is activated
    // before the keys are sent.
    h.main().activateWindow();
    h.app().DoCommand(cmd::FlipHorizontal);
    // Column 0 now shows the old column 31, and 31 * 4 = 124. Undo must bring back 0 * 4 = 0.
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 124);
    QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 0);
    QTest::keyClick(v, Qt::Key_F4, Qt::ControlModifier);
    AppHarness::Settle();
    QVERIFY(h.main().Frames().empty());
}

void ViewingTest::linkedWindowsFollowEachOtherAndTheDifferenceIsStretched() {
    ScratchDir dir;
    AppHarness h;
    // x & 0x3F stays within 0 to 63, so adding 20 in the second picture gives at most 83 and no
    // byte wraps.
    WriteBmp8(dir.File("a.bmp"), 1200, 900, [](int x, int) { return std::uint8_t(x & 0x3F); });
    WriteBmp8(dir.File("b.bmp"), 1200, 900, [](int x, int y) { return std::uint8_t((x & 0x3F) + (y < 10 ? 20 : 0)); });
    CDornakellView* a = Open(h, dir.File("a.bmp"));
    // Opened second, so b is the active window and the compare command starts from it.
    CDornakellView* b = Open(h, dir.File("b.bmp"));
    QVERIFY(a && b && a != b);
    // From b: "Porównaj z…" offers a.bmp.
    std::vector<std::string> offered;
    // The answer captures locals by reference. It runs inside the DoCommand below, while they are
    // still alive.
    h.prompter().AnswerDialog<ChooseWindowSettings>([&](ChooseWindowSettings& s) {
        offered = s.titles;
        s.chosen = 0;
        return true;
    });
    h.app().DoCommand(cmd::CompareWith);
    // Just the other window: a picture is not offered for comparison with itself.
    QCOMPARE(offered, std::vector<std::string>{"a.bmp"});
    QCOMPARE(b->m_linked.data(), a);
    QCOMPARE(a->m_linked.data(), b);
    b->SetZoom(2.0, QPointF(0, 0));
    QCOMPARE(a->Zoom(), 2.0);
    b->horizontalScrollBar()->setValue(123);
    b->verticalScrollBar()->setValue(45);
    QCOMPARE(a->ScrollOffset(), QPoint(123, 45));
    a->verticalScrollBar()->setValue(60);
    // Scrolling now starts from a, to show that the link works both ways. The horizontal 123 set
    // from b must survive it.
    QCOMPARE(b->ScrollOffset(), QPoint(123, 60));
    // The cursor over one is marked in the other, in picture pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 20), b->viewport()->mapToGlobal(QPointF(10, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b->viewport(), &move);
    QVERIFY(a->m_mark);
    // The mark is the cursor plus b's offset, divided by the zoom: (10 + 123) / 2 = 66.5 and (20 +
    // 60) / 2 = 40.
    QCOMPARE(*a->m_mark, QPointF((10 + 123) / 2.0, (20 + 60) / 2.0));

    // "Różnica": |a - b| = 20 on the top ten rows, 0 elsewhere -> 255 and 0.
    const size_t before = h.main().Frames().size();
    h.app().DoCommand(cmd::Difference);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), before + 1);
    CDornakellView* d = h.ActiveView();
    QVERIFY(d != a && d != b);
    QCOMPARE(d->Image()->Width(), 1200);
    QCOMPARE(ShownGray(*d->Image(), 5, 3), 255);
    // Row 9 is the last that differs and row 10, checked next, the first that does not, so a shift
    // by one row would fail.
    QCOMPARE(ShownGray(*d->Image(), 700, 9), 255);
    QCOMPARE(ShownGray(*d->Image(), 5, 10), 0);
    QCOMPARE(ShownGray(*d->Image(), 1199, 899), 0);
    // The largest difference is reported before stretching, because the picture shows it as 255
    // whatever its size.
    QCOMPARE(h.main().statusBar()->currentMessage(), QStringLiteral("Największa różnica: 20"));
    // Pictures of different sizes: a message, no window.
    WriteBmp8(dir.File("c.bmp"), 10, 10, [](int, int) { return std::uint8_t(1); });
    CDornakellView* c = Open(h, dir.File("c.bmp"));
    c->LinkWith(a);
    // A view has one partner. Linking a with c must release b, or b would go on following a window
    // that no longer follows it.
    QCOMPARE(b->m_linked.data(), nullptr);
    const size_t frames = h.main().Frames().size();
    // c is active and linked with a, so this asks for the difference of 10 x 10 and 1200 x 900.
    h.app().DoCommand(cmd::Difference);
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), frames);
    QCOMPARE(h.prompter().Messages().size(), size_t(1));
}

void ViewingTest::truthAndCandidatesAreDrawnOverThePicture() {
    ScratchDir dir;
    AppHarness h;
    // The file name matters, as the truth rows below are keyed by mdb001.
    WriteBmp8(dir.File("mdb001.bmp"), 100, 100, [](int, int) { return std::uint8_t(50); });
    CDornakellView* v = Open(h, dir.File("mdb001.bmp"));
    QVERIFY(v);
    // MIAS layout: rows counted from the bottom.
    const std::string info = dir.Write("Info.txt", "mdb001 G CIRC B 50 40 10\nmdb002 G NORM\n");
    h.prompter().AnswerFile(info, 1);
    h.app().DoCommand(cmd::ShowTruth);
    // Two rows were read, but one outline is expected: mdb002 is another picture.
    QCOMPARE(v->m_truthOverlay.size(), size_t(1));
    const auto& o = v->m_truthOverlay[0];
    QVERIFY(o.circle);
    QVERIFY(std::abs((o.x1 + o.x2) / 2 - 50) < 1.0);
    // Row 40 from the bottom of 100 is 99 - 40 = 59 from the top. The tolerance also admits 60,
    // but not an unflipped 40.
    QVERIFY(std::abs((o.y1 + o.y2) / 2 - 59.0) < 1.5);
    QCOMPARE(ShownGray(*v->Image(), 50, 50), 50);   // over the picture, not into it

    dornakell::evaluation::CandidateFile cf;
    cf.image = dir.File("mdb001.bmp");
    cf.width = cf.height = 100;
    dornakell::evaluation::Candidate c;
    // The box includes both ends, so it is 15 - 5 + 1 = 11 on a side and its area is 11 * 11 =
    // 121.
    c.x1 = 5, c.y1 = 6, c.x2 = 15, c.y2 = 16, c.x = 10, c.y = 11, c.area = 121, c.score = 200;
    cf.candidates.push_back(c);
    std::string err;
    // The file is made with the program's own writer, so the command below also checks that writer
    // and reader agree.
    QVERIFY(dornakell::evaluation::WriteCandidateFile(dir.File("c.json"), cf, &err));
    h.prompter().AnswerFile(dir.File("c.json"), 1);
    h.app().DoCommand(cmd::ShowCandidates);
    QCOMPARE(v->m_candidateOverlay.size(), size_t(1));
    QCOMPARE(v->m_candidateOverlay[0].x2, 15.0);
    // A file that is no candidate file: one message, the outlines stay.
    h.prompter().AnswerFile(dir.Write("bad.json", "{"), 1);
    h.app().DoCommand(cmd::ShowCandidates);
    // One in total, so the truth and candidate files read before it raised no message.
    QCOMPARE(h.prompter().Messages().size(), size_t(1));
    QCOMPARE(v->m_candidateOverlay.size(), size_t(1));
}

// Supplies main() with the application object that the widgets need, then runs the slots.
QTEST_MAIN(ViewingTest)
#include "ViewingTest.moc"
