// The application shell: start-up, menus and their swapping, command
// enabling, child frame limits, closing, the inert accelerators and the
// information box.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "ViewCommands.h"
#include "dialogs/InfoDlg.h"

#include <QFontMetrics>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace {

// Runs the application shell through AppHarness and compares menus, windows, documents and
// settings with what a user should find. The two tables below hold the expected menus, which
// CheckMenu compares item by item and Titles reduces to what BarTitles reads from the menu bar.
// The slots then open pictures, send command ids or keys, and look at the frames, the views and
// the prompter's record of calls. Settle has to run before checks that depend on a first paint or
// on a window having closed.
struct Item {
    int id;  // 0: separator
    const char* text;
    bool checkable = false;
};
// Texts are kept exactly as the menu holds them, with the "&" of the mnemonic and, after the tab,
// the shortcut shown beside the item.
struct Popup {
    const char* title;
    std::vector<Item> items;
};

// The menu shown while no window is open.
const std::vector<Popup> kMenu128 = {
    {"&File", {{57601, "&Open...\tCtrl+O"}, {57665, "E&xit"}}},
    {"&Informacja", {{57664, "&O programie..."}}},
};

// The menu shown while at least one window is open. Tests pick popups by position, for instance
// index 2 for "&Okna", so a popup inserted here shifts those lookups.
const std::vector<Popup> kMenu129 = {
    {"&File", {{57601, "&Open...\tCtrl+O"}, {57602, "&Close"}, {57604, "Save &As..."}, {57665, "E&xit"}}},
    {"Obróbka Obr&azów",
     {{32771, "&Pokaz obszar zainteresowania", true}, {0, ""}, {32796, "&Undo"},
      {32773, "Zmieñ rozmiar"}, {32772, "Ob&etnij obraz"}, {32777, "Zmien ilosc &Kolorow"},
      {32775, "&Odbij w poziomie"}, {32774, "O&dbij w pionie"}, {32776, "O&broc"},
      {32782, "Od&wroc kolor"}, {32780, "&Zmien jasnosc"}, {32781, "K&oloruj"},
      {32779, "Zrob s&zary"}, {32783, "&Histogram"}, {32791, "Wykrywanie krawedzi"},
      {32792, "Wyrownanie kontrastu"}, {32793, "Filtr gornoprzepustowy"},
      {32794, "Filtr dolnoprzepustowy"}, {32795, "Filtr medianowy"}, {32778, "Utwórz palet&e"}}},
    {"&Okna", {{57648, "&Nowe okno"}, {57650, "&Kaskada"}, {57651, "&Obok siebie"}, {32812, "Zamknij"}}},
    {"Zmi&eñ Plan", {{32790, "Obraz r&aw 16bit"}}},
    {"A&naliza", {{32808, "Fast &Lift Wavelet Transform"}, {32809, "Tran&sformata Klasyczna"}}},
    {"&Informacja", {{57664, "&O programie..."}}},
};

// Compares the number and titles of the popups exactly, but the items only as a leading part: a
// popup may hold further actions after those listed. A failed check leaves just this helper; Qt
// Test records the failure and the calling slot goes on.
void CheckMenu(const std::vector<QMenu*>& popups, const std::vector<Popup>& expected) {
    QCOMPARE(popups.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(popups[i]->title(), QString::fromUtf8(expected[i].title));
        const auto& want = expected[i].items;
        const QList<QAction*> acts = popups[i]->actions();
        // Must come before the loop, which indexes the actions by the length of the expected list.
        QVERIFY(acts.size() >= static_cast<qsizetype>(want.size()));
        for (size_t k = 0; k < want.size(); ++k) {
            QAction* a = acts[static_cast<qsizetype>(k)];
            if (want[k].id == 0) {
                // A separator has no id, text or check state to compare, so its position is all
                // that is tested.
                QVERIFY2(a->isSeparator(), want[k].text);
                continue;
            }
            // Each action carries its command id as its data, which ties the menu text to the
            // command it sends.
            QCOMPARE(a->data().toInt(), want[k].id);
            QCOMPARE(a->text(), QString::fromUtf8(want[k].text));
            QCOMPARE(a->isCheckable(), want[k].checkable);
        }
    }
}

// Takes the title from the menu itself and falls back to the action's text for a bar entry that
// opens no menu.
std::vector<QString> BarTitles(QMainWindow& w) {
    std::vector<QString> out;
    for (QAction* a : w.menuBar()->actions()) out.push_back(a->menu() ? a->menu()->title() : a->text());
    return out;
}

// Brings an expected table into the form BarTitles returns, so that the two can be compared as
// whole vectors, order included.
std::vector<QString> Titles(const std::vector<Popup>& m) {
    std::vector<QString> out;
    for (const Popup& p : m) out.push_back(QString::fromUtf8(p.title));
    return out;
}

} // namespace

// Each slot builds its own harness, so windows and documents do not pass from one slot to the
// next. Where a ScratchDir is used it is declared before the harness and so destroyed after it:
// the files outlast the program that has them open.
class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpState();
    void menuTables();
    void menusSwapAsWindowsComeAndGo();
    void enablingFollowsHandlers();
    void frameLimitsFitSmallImage();
    void frameLimitsForHugeAndEmptyImages();
    void zamknijClosesEveryWindowOfTheDocument();
    void closeBoxClosesOneWindowOnly();
    void ctrlSAndCtrlZDoNothing();
    void openingTheSamePathActivatesItsWindow();
    void unreadableFileIsReportedAndOpensNothing();
    void recentFileListKeepsFour();
    void informationBox();
    void exitAsksNothing();
    void newWindowsCascadeInsideTheArea();
    void closingAWindowReturnsToThePreviousOne();
};

void ShellTest::startUpState() {
    AppHarness h;
    CMainFrame& m = h.main();
    QVERIFY(m.isVisible());
    QVERIFY(m.windowState() & Qt::WindowMaximized);
    QCOMPARE(m.windowTitle(), QStringLiteral("Dornakell"));
    QCOMPARE(m.CurrentMenuId(), 128);
    QCOMPARE(BarTitles(m), Titles(kMenu128));
    QVERIFY(m.findChildren<QToolBar*>().isEmpty());
    // The status bar (added for the pixel readout) starts empty.
    QVERIFY(m.findChild<QStatusBar*>() != nullptr);
    QVERIFY(m.StatusPixel().isEmpty() && m.StatusZoom().isEmpty() && m.StatusSize().isEmpty());
    QVERIFY(m.MdiArea()->subWindowList().isEmpty());
    // QSettings uses this pair of names to find its store. The recent file test opens the store
    // under the same names, so a change here has to be made there too.
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Dornakell"));
}

void ShellTest::menuTables() {
    AppHarness h;
    CheckMenu(h.main().Popups(128), kMenu128);
    // Compares pointers, not texts: enabling or checking the one action then shows in both menus.
    CheckMenu(h.main().Popups(129), kMenu129);
    // One action per id, shared by both menus and added to the frame itself.
    QCOMPARE(h.main().Popups(128)[0]->actions()[0], h.main().Popups(129)[0]->actions()[0]);
    // A shortcut works only while its action belongs to a widget in the active window. Adding each
    // action to the frame keeps the keys alive whichever menu is on the bar.
    for (auto& [id, action] : h.main().Actions()) QVERIFY2(h.main().actions().contains(action), qPrintable(QString::number(id)));
    // Accelerator table 128.
    const std::vector<std::pair<const char*, int>> keys = {
        {"Ctrl+O", 57601}, {"Ctrl+N", 57600}, {"Ctrl+S", 57603}, {"Ctrl+C", 57634}, {"Ctrl+Ins", 57634},
        {"Ctrl+V", 57637}, {"Shift+Ins", 57637}, {"Ctrl+X", 57635}, {"Shift+Del", 57635},
        {"Ctrl+Z", 32796 /* reaches "&Undo" */}, {"Alt+Backspace", 57643}, {"Ctrl+Y", 57644}, {"F6", 57680}, {"Shift+F6", 57681}};
    for (auto [key, id] : keys) {
        QAction* a = h.main().Action(id);
        QVERIFY2(a, key);
        // Looks for the key among several, because one id may have two: 57634 answers to both
        // Ctrl+C and Ctrl+Ins.
        QVERIFY2(a->shortcuts().contains(QKeySequence(QString::fromLatin1(key))), key);
    }
}

void ShellTest::menusSwapAsWindowsComeAndGo() {
    ScratchDir dir;
    AppHarness h;
    const std::string a = dir.Picture("a.bmp");
    const std::string b = dir.Picture("b.bmp");
    QVERIFY(h.app().OpenDocumentFile(a));
    QCOMPARE(h.main().CurrentMenuId(), 129);
    // Menu 129 as described, with "&Widok" after "Obróbka Obr&azów".
    std::vector<QString> bar129 = Titles(kMenu129);
    // Index 2 is the place after the first two titles. "&Widok" is on the bar but not among the
    // popups CheckMenu compares, so it is added here and not to the table.
    bar129.insert(bar129.begin() + 2, QStringLiteral("&Widok"));
    QCOMPARE(BarTitles(h.main()), bar129);
    QCOMPARE(h.main().windowTitle(), QStringLiteral("Dornakell - a.bmp"));
    QVERIFY(h.app().OpenDocumentFile(b));
    // The window list follows the defined items of "&Okna".
    QMenu* okna = h.main().Popups(129)[2];
    QStringList list;
    // The popup has four defined items at 0 to 3 and a separator at 4, so the window entries start
    // at 5.
    for (QAction* act : okna->actions().mid(5)) list << act->text();
    QCOMPARE(list, (QStringList{"&1 a.bmp", "&2 b.bmp"}));
    QVERIFY(okna->actions()[4]->isSeparator());
    // Entry 6 is the second window, b.bmp, which was opened last and is therefore the active one.
    QVERIFY(okna->actions()[6]->isChecked());

    h.ActiveFrame()->close();
    AppHarness::Settle();
    // One window is left, so the menu must not swap back yet.
    QCOMPARE(h.main().CurrentMenuId(), 129);
    h.ActiveFrame()->close();
    AppHarness::Settle();
    QCOMPARE(h.main().CurrentMenuId(), 128);
    QCOMPARE(BarTitles(h.main()), Titles(kMenu128));
    QCOMPARE(h.main().windowTitle(), QStringLiteral("Dornakell"));
    QVERIFY(h.app().Documents().empty());
    // Only the four defined items remain: the separator goes together with the window list. The
    // popup itself has to outlive the swap for this pointer to stay usable.
    QCOMPARE(okna->actions().size(), 4);
}

void ShellTest::enablingFollowsHandlers() {
    ScratchDir dir;
    AppHarness h;
    auto enabled = [&](int id) { return h.main().Action(id)->isEnabled(); };
    // These ids have accelerators but nothing that handles them, so they stay disabled with and
    // without a window.
    const std::vector<int> inert = {57600, 57603, 57634, 57637, 57635, 57643, 57644, 57680, 57681};
    // Exactly the commands menu 128 offers; they belong to the application and need no window.
    for (int id : {57601, 57665, 57664}) QVERIFY(enabled(id));
    for (int id : inert) QVERIFY(!enabled(id));
    // Handled by a document, a view or the window commands, so disabled as long as nothing is
    // open.
    for (int id : {57602, 32812, 57648, 32771}) QVERIFY(!enabled(id));

    QVERIFY(h.app().OpenDocumentFile(dir.Picture("a.bmp")));
    for (int id : {57601, 57665, 57664, 57602, 32812, 57648, 57650, 57651, 32771}) QVERIFY2(enabled(id), qPrintable(QString::number(id)));
    for (int id : inert) QVERIFY(!enabled(id));
    // Image commands are enabled exactly when their handlers are part of the build.
    for (int id : {32796, 32773, 32772, 32777, 32775, 32774, 32776, 32782, 32780, 32781, 32779, 32783,
                   32791, 32792, 32793, 32794, 32795, 32778, 32790, 32808, 32809})
        QCOMPARE(enabled(id), FindViewCommand(id) != nullptr);

    // The region item carries a check mark that follows the view's flag.
    QVERIFY(!h.main().Action(32771)->isChecked());
    h.app().DoCommand(32771);
    QVERIFY(h.ActiveView()->m_bShowRegion);
    // The check mark is read straight after DoCommand, which has to refresh the states without
    // being asked.
    QVERIFY(h.main().Action(32771)->isChecked());
    h.app().DoCommand(32771);
    QVERIFY(!h.ActiveView()->m_bShowRegion);
    QVERIFY(!h.main().Action(32771)->isChecked());
}

void ShellTest::frameLimitsFitSmallImage() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("small.bmp"), 120, 80, [](int x, int y) { return std::uint8_t(x + y); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("small.bmp")));
    CChildFrame* f = h.ActiveFrame();
    CDornakellView* v = h.ActiveView();
    AppHarness::Settle();  // the first paint fits the frame
    QVERIFY(v->m_bImageLoaded);
    QCOMPARE(f->m_nImageWidth, 120);
    QCOMPARE(f->m_nImageHeight, 80);
    // The viewport matches the picture, not the frame, which is larger by its caption and borders.
    QCOMPARE(v->viewport()->size(), QSize(120, 80));
    QVERIFY(!v->horizontalScrollBar()->isVisible());
    QVERIFY(!v->verticalScrollBar()->isVisible());
    const QSize fitted = f->size();
    // The fitted size is also the upper limit: asking for 200 more each way leaves the frame as it
    // was.
    f->resize(fitted + QSize(200, 200));  // dragging the border outwards
    QCOMPARE(f->size(), fitted);
    // The lower limit is 40 x 40, so a request for 5 x 5 stops there.
    f->resize(5, 5);
    QCOMPARE(f->size(), QSize(40, 40));
    // Undoes the shrinking above, so that the maximised state is entered from a fitted window.
    v->FitFrameToImage();
    AppHarness::Settle();
    QCOMPARE(v->viewport()->size(), QSize(120, 80));
    // Maximised, the child fills the area; restored, the limits hold again.
    f->showMaximized();
    AppHarness::Settle();
    // The picture is only 120 x 80, so the upper limit must be lifted while the child is
    // maximised.
    QCOMPARE(f->size(), h.main().MdiArea()->viewport()->size());
    f->showNormal();
    AppHarness::Settle();
    QCOMPARE(v->viewport()->size(), QSize(120, 80));
    // Shows that the limit is back after restoring, not just that the old size was.
    f->resize(fitted + QSize(50, 50));
    QCOMPARE(f->size(), fitted);
}

void ShellTest::frameLimitsForHugeAndEmptyImages() {
    ScratchDir dir;
    AppHarness h;
    // Larger than the workspace: the window opens inside it, fitted at the
    // largest zoom step that shows the whole picture; at 1:1 the view
    // scrolls over the whole image.
    WriteBmp8(dir.Path("huge.bmp"), 3000, 2000, [](int x, int) { return std::uint8_t(x); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("huge.bmp")));
    AppHarness::Settle();
    CChildFrame* f = h.ActiveFrame();
    CDornakellView* v = h.ActiveView();
    const QSize area = h.main().MdiArea()->viewport()->size();
    QVERIFY(f->width() <= area.width() && f->height() <= area.height());
    // A picture of 3000 x 2000 is shown reduced, which is why neither scroll bar is needed yet.
    QVERIFY(v->Zoom() < 1.0);
    QVERIFY(!v->horizontalScrollBar()->isVisible());
    QVERIFY(!v->verticalScrollBar()->isVisible());
    h.app().DoCommand(cmd::ZoomActual);
    AppHarness::Settle();
    QCOMPARE(v->Zoom(), 1.0);
    QVERIFY(v->horizontalScrollBar()->isVisible());
    QVERIFY(v->verticalScrollBar()->isVisible());
    // The range ends where the last column meets the right edge: a viewport 1000 wide would give a
    // maximum of 2000.
    QCOMPARE(v->horizontalScrollBar()->maximum(), 3000 - v->viewport()->width());
    QCOMPARE(v->verticalScrollBar()->maximum(), 2000 - v->viewport()->height());
    // After an operation made it 500 x 400 the frame shrinks around it.
    WriteBmp8(dir.Path("crop.bmp"), 500, 400, [](int, int) { return std::uint8_t(7); });
    // Replaces the pixels in the view's own image, as an operation does. The document still stands
    // for huge.bmp, so the new size must come from the image.
    QVERIFY(v->Image()->LoadFile(dir.Path("crop.bmp")));
    v->FitFrameToImage();
    AppHarness::Settle();
    // The zoom is still 1:1 from the command above, so viewport pixels equal picture pixels.
    QCOMPARE(v->viewport()->size(), QSize(500, 400));
    QVERIFY(!v->horizontalScrollBar()->isVisible());

    // A file the codec cannot read opens no window at all.
    const size_t frames = h.main().Frames().size();
    QVERIFY(!h.app().OpenDocumentFile(dir.Write("junk.bmp", "not a picture")));
    QCOMPARE(h.main().Frames().size(), frames);
}

void ShellTest::zamknijClosesEveryWindowOfTheDocument() {
    ScratchDir dir;
    AppHarness h;
    // An unrelated document that must survive, to show that the command closes one document and
    // not all windows.
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("other.bmp")));
    CDornakellDoc* doc = h.app().OpenDocumentFile(dir.Picture("a.bmp"));
    QVERIFY(doc);
    h.app().DoCommand(cmd::WindowNew);
    QCOMPARE(doc->Views().size(), size_t(2));
    // Titles get a number only while a document has several windows, counted in the order they
    // were opened.
    QCOMPARE(h.ActiveFrame()->windowTitle(), QStringLiteral("a.bmp:2"));
    QCOMPARE(doc->Views()[0]->Frame()->windowTitle(), QStringLiteral("a.bmp:1"));
    h.app().DoCommand(cmd::CloseDocument);
    AppHarness::Settle();
    // Both windows of a.bmp are gone through a single command, although only the second was
    // active.
    QCOMPARE(h.main().Frames().size(), size_t(1));
    QCOMPARE(h.app().Documents().size(), size_t(1));
    QCOMPARE(h.main().Frames()[0]->windowTitle(), QStringLiteral("other.bmp"));
    // The record holds all kinds of prompter calls, so this also rules out a question about
    // saving.
    QVERIFY(h.prompter().calls.empty());
    h.app().DoCommand(cmd::FileClose);
    AppHarness::Settle();
    QCOMPARE(h.main().CurrentMenuId(), 128);
    QVERIFY(h.prompter().calls.empty());
}

void ShellTest::closeBoxClosesOneWindowOnly() {
    ScratchDir dir;
    AppHarness h;
    CDornakellDoc* doc = h.app().OpenDocumentFile(dir.Picture("a.bmp"));
    h.app().DoCommand(cmd::WindowNew);
    // Closes the frame directly instead of sending a command. The document stays alive through its
    // other view, so the pointer remains valid below.
    h.ActiveFrame()->close();
    AppHarness::Settle();
    QCOMPARE(h.app().Documents().size(), size_t(1));
    QCOMPARE(doc->Views().size(), size_t(1));
    // With one window left the title loses its number again.
    QCOMPARE(h.main().Frames()[0]->windowTitle(), QStringLiteral("a.bmp"));
}

void ShellTest::ctrlSAndCtrlZDoNothing() {
    ScratchDir dir;
    AppHarness h;
    const std::string path = dir.Path("a.bmp");
    // Each gray value equals its column, so the pixel at (5, 0) must still read 5 after the keys.
    WriteBmp8(path, 30, 20, [](int x, int) { return std::uint8_t(x); });
    const std::string before = ReadAll(path);
    QVERIFY(h.app().OpenDocumentFile(path));
    AppHarness::Settle();
    h.main().activateWindow();
    // Qt fires shortcuts only in the active window; without this wait the keys could have no
    // effect for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&h.main()));
    // Keys go to the widget that has the focus, as typed ones would, or to the main frame if none
    // has it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &h.main();
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Backspace, Qt::AltModifier);
    AppHarness::Settle();
    QCOMPARE(ReadAll(path), before);
    // Ctrl+Z is not the program's undo: the picture is as it was.
    QCOMPARE(ShownGray(*h.ActiveView()->Image(), 5, 0), 5);
    QVERIFY(h.prompter().calls.empty());
    QCOMPARE(h.main().Frames().size(), size_t(1));
    // The keys do reach the command table: Ctrl+O asks for a file.
    QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(h.prompter().CallsOf("open").size(), size_t(1));
}

void ShellTest::openingTheSamePathActivatesItsWindow() {
    ScratchDir dir;
    AppHarness h;
    const std::string a = dir.Picture("a.bmp");
    CDornakellDoc* first = h.app().OpenDocumentFile(a);
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("b.bmp")));
    // Another spelling of the same path: it has to be normalised before the comparison, or a third
    // window would open.
    QCOMPARE(h.app().OpenDocumentFile(dir.Dir() + "/./a.bmp"), first);
    QCOMPARE(h.main().Frames().size(), size_t(2));
    QCOMPARE(&h.ActiveFrame()->Document(), first);
    // Names are case-sensitive: A.bmp is another file.
    dir.Picture("A.bmp");
    // On a file system that keeps the two names apart, a comparison ignoring case would wrongly
    // return the first document.
    QVERIFY(h.app().OpenDocumentFile(dir.Path("A.bmp")) != first);
    QCOMPARE(h.main().Frames().size(), size_t(3));
}

void ShellTest::unreadableFileIsReportedAndOpensNothing() {
    ScratchDir dir;
    AppHarness h;
    QVERIFY(!h.app().OpenDocumentFile(dir.Path("missing.bmp")));
    QCOMPARE(h.prompter().Messages().size(), size_t(1));
    // Only the file name is required, which leaves the wording of the message free to change.
    QVERIFY(QString::fromStdString(h.prompter().Messages()[0]).contains("missing.bmp"));
    QVERIFY(h.main().Frames().empty());
    QCOMPARE(h.main().CurrentMenuId(), 128);
}

void ShellTest::recentFileListKeepsFour() {
    ScratchDir dir;
    {
        AppHarness h;
        for (const char* n : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"})
            QVERIFY(h.app().OpenDocumentFile(dir.Picture(n)));
        // Called explicitly, and the harness then goes out of scope, so the list is read below
        // only after the first program has ended.
        h.app().ExitInstance();
    }
    QSettings s(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Dornakell"));
    s.beginGroup(QStringLiteral("Recent File List"));
    // The newest file comes first: opening 1 to 5 leaves 5, 4, 3, 2, and 1.bmp drops off the end.
    QCOMPARE(s.value("File1").toString(), QString::fromStdString(dir.Path("5.bmp")));
    QCOMPARE(s.value("File4").toString(), QString::fromStdString(dir.Path("2.bmp")));
    QVERIFY(!s.contains("File5"));
    // A second start has to read the four entries back from the settings, as nothing is left in
    // memory from the first.
    AppHarness again;
    QCOMPARE(again.app().RecentFiles().Files().size(), 4);
}

void ShellTest::informationBox() {
    AppHarness h;
    // The prompter records the request by dialog id, so the command can be tested without a modal
    // box waiting for input. The box itself is built by hand further down.
    h.app().DoCommand(cmd::AppAbout);
    auto calls = h.prompter().CallsOf("dialog");
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].dialogId, 100);

    CInfoDlg d(&h.main());
    QCOMPARE(d.windowTitle(), QStringLiteral("Informacja"));
    auto* text = d.findChild<QLabel*>("text");
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Program do Waveletowej analizy obrazów mammograficznych."));
    auto* bitmap = d.findChild<QLabel*>("bitmap162");
    // A null pixmap would mean that the picture was not found or could not be decoded, while the
    // label would still exist.
    QVERIFY(bitmap && !bitmap->pixmap().isNull());
    auto* ok = d.findChild<QPushButton*>("ok");
    // Being the default button lets Enter close the box as well as a click.
    QVERIFY(ok && ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    d.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
}

void ShellTest::exitAsksNothing() {
    ScratchDir dir;
    AppHarness h;
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("a.bmp")));
    h.app().DoCommand(cmd::AppExit);
    AppHarness::Settle();
    // The harness still exists here, so hiding the frame and dropping the documents must come from
    // the command and not from destruction.
    QVERIFY(!h.main().isVisible());
    QVERIFY(h.app().Documents().empty());
    QVERIFY(h.prompter().calls.empty());
}

void ShellTest::newWindowsCascadeInsideTheArea() {
    // A scan and the results of an analysis: each new window must open with
    // its caption and buttons inside the MDI area, not beside the others and
    // past its edge once the first paint has grown it to its picture.
    ScratchDir dir;
    AppHarness h;
    // The program starts maximised. A fixed size makes the result independent of the screen: one
    // picture 900 wide fits into 1600, but not two side by side.
    h.main().showNormal();
    h.main().resize(1600, 1000);
    AppHarness::Settle();
    // Child frames are placed in the coordinates of this viewport, so their geometry can be
    // compared with it directly.
    const QRect area = h.main().MdiArea()->viewport()->rect();
    std::vector<CChildFrame*> frames;
    for (int i = 0; i < 3; ++i) {
        const std::string name = dir.Path("scan" + std::to_string(i) + ".bmp");
        WriteBmp8(name, 900, 700, [](int x, int y) { return std::uint8_t(x ^ y); });
        QVERIFY(h.app().OpenDocumentFile(name));
        // The frame takes its final size only with the first paint, so the next one must not be
        // opened, nor this one measured, before that.
        AppHarness::Settle();
        frames.push_back(h.ActiveFrame());
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRect g = frames[i]->geometry();
        // Both top corners inside means the whole caption can be reached. The bottom edge is
        // deliberately not tested.
        QVERIFY2(area.contains(g.topLeft()) && area.contains(g.topRight()),
                 qPrintable(QStringLiteral("window %1 at %2,%3 size %4x%5 in %6x%7")
                                .arg(i).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                                .arg(area.width()).arg(area.height())));
        if (i > 0) QVERIFY(g.topLeft() != frames[i - 1]->geometry().topLeft());
    }
    // A window opened after one in the middle was closed takes a free place
    // instead of covering another window exactly.
    h.main().MdiArea()->setActiveSubWindow(frames[1]);
    // Closes the document of the middle window. Its pointer in the list must not be used after
    // this; the checks below touch only 0 and 2.
    h.app().DoCommand(cmd::CloseDocument);  // "Zamknij"
    AppHarness::Settle();
    QCOMPARE(h.main().Frames().size(), size_t(2));
    const std::string last = dir.Path("last.bmp");
    WriteBmp8(last, 300, 200, [](int, int) { return std::uint8_t(7); });
    QVERIFY(h.app().OpenDocumentFile(last));
    AppHarness::Settle();
    const QPoint at = h.ActiveFrame()->pos();
    QVERIFY(area.contains(at));
    // Counting open windows would give place 2 for the new one, which frames[2] still holds; the
    // place has to be chosen by what is free.
    QVERIFY(at != frames[0]->pos() && at != frames[2]->pos());
}

void ShellTest::closingAWindowReturnsToThePreviousOne() {
    // Closing a result window must give the focus back to the window that
    // had it before (the analysed scan), as the window below it does on the
    // platform; the current image path, which names the file the next
    // analysis reads, follows that focus.
    ScratchDir dir;
    AppHarness h;
    std::vector<CChildFrame*> frames;
    // The first picture is there as a wrong answer: a rule that simply went back to the oldest
    // window would end on it.
    for (const char* name : {"first.bmp", "scan.bmp", "result.bmp"}) {
        WriteBmp8(dir.Path(name), 64, 48, [](int x, int) { return std::uint8_t(x); });
        QVERIFY(h.app().OpenDocumentFile(dir.Path(name)));
        AppHarness::Settle();
        frames.push_back(h.ActiveFrame());
    }
    // Sets the order explicitly, scan and then result, so the outcome does not rest on how opening
    // the files activated them.
    h.main().MdiArea()->setActiveSubWindow(frames[1]);
    AppHarness::Settle();  // each activation lands in the history in turn
    h.main().MdiArea()->setActiveSubWindow(frames[2]);
    AppHarness::Settle();
    // Confirms that the path follows activation before closing is tested, so a failure further
    // down points to the closing.
    QCOMPARE(h.app().State().currentImagePath, dir.Path("result.bmp"));
    h.app().DoCommand(cmd::CloseDocument);  // "Zamknij"
    AppHarness::Settle();
    // The window active before the closed one is expected, not the first in the list.
    QCOMPARE(h.ActiveFrame(), frames[1]);
    QCOMPARE(h.app().State().currentImagePath, dir.Path("scan.bmp"));
}

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
