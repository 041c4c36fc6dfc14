// Command routing and automatic enabling with handlers registered from
// outside the view, as the image-operation files do; and the Qt file dialog's
// set-up. (A separate program: the registrations here must not leak into the
// menu tests.)
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "GuiHost.h"
#include "QtPrompter.h"
#include "ViewCommands.h"
#include "document/OpenRules.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QTest>
#include <stdexcept>

// Follows a command from a menu action or DoCommand to the handler added with RegisterViewCommand,
// and checks what the shell does with its result: the enabled state, the call count, the text of
// an exception. Handlers stay registered for the whole run and the slots run in the order
// declared, so the FileClose handler of the first slot is still in force in the later ones, which
// therefore do not close files with it. The remaining slots check the two ways out to the user,
// the GUI host with its prompter and the file dialog with its filter text.
class RoutingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void viewHandlersComeFirstAndEnableTheirItems();
    void failingHandlerShowsItsTextAndKeepsTheWindow();
    void modelessWindowKeepsTheImageWindowActive();
    void guiHostSpeaksThroughThePrompter();
    void splitFilter();
    void fileDialogListsExtensionsInAnyCase();
};

void RoutingTest::viewHandlersComeFirstAndEnableTheirItems() {
    ScratchDir dir;
    AppHarness h;
    // The registrations outlive this function: they keep their state here.
    static int undoCalls = 0, closeCalls = 0;
    // The update handler reads this flag on each refresh, so flipping it changes the item without
    // a second registration.
    static bool allowUndo = true;
    RegisterViewCommand(
        cmd::Undo, [](CDornakellView&) { ++undoCalls; },
        [](CDornakellView&, CCmdUI& ui) { ui.Enable(allowUndo); });
    // A view handler for a document command takes it before the document.
    RegisterViewCommand(cmd::FileClose, [](CDornakellView&) { ++closeCalls; });

    QAction* undo = h.main().Action(cmd::Undo);
    h.main().UpdateCommandStates();
    QVERIFY(!undo->isEnabled());  // no window: nobody on the path handles it
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("a.bmp")));
    // No UpdateCommandStates call comes first: opening the document has to refresh the actions by
    // itself.
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(undoCalls, 1);
    allowUndo = false;
    h.main().UpdateCommandStates();
    QVERIFY(!undo->isEnabled());
    h.app().DoCommand(cmd::Undo);  // a disabled command does nothing
    QCOMPARE(undoCalls, 1);

    h.app().DoCommand(cmd::FileClose);
    AppHarness::Settle();
    QCOMPARE(closeCalls, 1);
    // The window survives because the view's handler took the command and only counted it. Had the
    // document received it too, its window would be closed.
    QCOMPARE(h.main().Frames().size(), size_t(1));
}

void RoutingTest::failingHandlerShowsItsTextAndKeepsTheWindow() {
    ScratchDir dir;
    AppHarness h;
    // The exception has to stop at the command dispatch; if it passed through DoCommand, this slot
    // would end here.
    RegisterViewCommand(cmd::Median, [](CDornakellView&) { throw std::runtime_error("Error 23: broken"); });
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("a.bmp")));
    h.app().DoCommand(cmd::Median);
    // The text is shown exactly as thrown, with nothing put before or after it, and only once.
    QCOMPARE(h.prompter().Messages(), std::vector<std::string>{"Error 23: broken"});
    QCOMPARE(h.main().Frames().size(), size_t(1));
}

void RoutingTest::modelessWindowKeepsTheImageWindowActive() {
    ScratchDir dir;
    AppHarness h;
    QVERIFY(h.app().OpenDocumentFile(dir.Picture("a.bmp")));
    CDornakellView* view = h.ActiveView();
    h.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.main()));
    // Without a parent this is a top-level window, so activating it takes the activation from the
    // main frame.
    QWidget dialog;  // as the parameter dialog: a window of its own
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The active view has to come from the MDI area's own state, not from the window that is
    // active on the desktop.
    QCOMPARE(h.ActiveView(), view);
    h.main().UpdateCommandStates();
    QVERIFY(h.main().Action(cmd::CloseDocument)->isEnabled());
    QCOMPARE(h.main().CurrentMenuId(), 129);
}

void RoutingTest::guiHostSpeaksThroughThePrompter() {
    AppHarness h;
    CGuiHost host(h.app());
    int progress = -1;
    host.onProgress = [&](int v) { progress = v; };
    host.ShowMessage("Obraz badany musi być w ognisku", "UWAGA", dornakell::MessageIcon::Stop);
    host.SetProgress(40);
    host.RefreshDialog();  // nobody listening: nothing happens
    // Only ShowMessage may reach the prompter as a message; the progress value goes to the
    // callback alone.
    const auto calls = h.prompter().CallsOf("message");
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].text, std::string("Obraz badany musi być w ognisku"));
    QCOMPARE(calls[0].caption, std::string("UWAGA"));
    QVERIFY(calls[0].icon == dornakell::MessageIcon::Stop);
    QCOMPARE(progress, 40);
}

void RoutingTest::splitFilter() {
    const auto f = SplitFilter(dornakell::document::ImageFilterText());
    QCOMPARE(f.size(), size_t(9));
    QCOMPARE(f[0].first, std::string("Pgm Files(*.PGM)"));
    QCOMPARE(f[0].second, std::string("*.PGM"));
    QCOMPARE(f[8].first, std::string("Tif Files(*.TIF)"));
    // Separators with nothing between them yield no pair, so the end mark of a filter text adds no
    // empty entry.
    QVERIFY(SplitFilter("||").empty());
    // The last pair counts even when no closing separators follow it.
    QCOMPARE(SplitFilter("A(*.A)|*.A").size(), size_t(1));
}

void RoutingTest::fileDialogListsExtensionsInAnyCase() {
    ScratchDir dir;
    for (const char* n : {"low.pgm", "UP.PGM", "other.bmp"}) dir.Write(n, "x");
    QFileDialog d;
    // The filter index counts from 1: index 1 selects the first pair, which splitFilter finds at
    // f[0].
    ConfigureFileDialog(d, false, dornakell::document::ImageFilterText(), 1);
    // The lookup of "listView" below relies on this, since a native dialog has no Qt child widgets
    // to find.
    QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(d.nameFilters().size(), 9);
    QCOMPARE(d.selectedNameFilter(), QStringLiteral("Pgm Files(*.PGM)"));
    d.setDirectory(QString::fromStdString(dir.Dir()));
    d.show();
    auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QVERIFY(list);
    auto names = [list] {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
            out << list->model()->index(r, 0, list->rootIndex()).data().toString();
        // Directory order is not fixed. The sort goes by character code, which puts "UP.PGM"
        // before "low.pgm".
        out.sort();
        return out;
    };
    // The file model reads the folder in the background, so the names are polled until they match.
    // The file other.bmp must be filtered out, while both spellings of the extension stay.
    QTRY_COMPARE(names(), (QStringList{"UP.PGM", "low.pgm"}));
    // The same dialog is set up a second time, so earlier filters and the open mode must be
    // replaced and not kept.
    ConfigureFileDialog(d, true, dornakell::document::ImageFilterText(), 4);
    QCOMPARE(d.selectedNameFilter(), QStringLiteral("BMP Files(*.BMP)"));
    QCOMPARE(d.acceptMode(), QFileDialog::AcceptSave);
}

QTEST_MAIN(RoutingTest)
#include "RoutingTest.moc"
