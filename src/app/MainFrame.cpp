/*
 * Keeps one table, m_actions, that maps each command id to its single QAction, and builds the main
 * window around it. LoadFrame fills the table from the menu and accelerator data and then makes
 * the popups from it, so it has to run before the window is of use. A triggered action goes to the
 * application's DoCommand; enabled and checked states come back by asking RouteCommand with a
 * CCmdUI. A change of image window passes through OnSubWindowActivated to RecalcLayout, which
 * updates menu bar, window list, title and states together. Panning with Space runs separately,
 * through an application-wide event filter and m_spaceView.
 */
#include "MainFrame.h"

#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MenuDefs.h"
#include "dialogs/FitTexts.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <set>

CMainFrame::CMainFrame(CDornakellApp& app) : m_app(app) {
    qApp->installEventFilter(this);
    new CDialogFitter(this);  // every dialog shown is fitted to its texts
}

// The filter goes first, so that no event reaches eventFilter during the teardown. The QMdiArea is
// a child widget that outlives this body; without the disconnect it could still call
// OnSubWindowActivated on a half-destroyed frame.
CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    if (m_mdi) disconnect(m_mdi, nullptr, this, nullptr);
    // The popups are not owned by the menu bar; detach them before deleting.
    if (menuBar()) menuBar()->clear();
    for (QMenu* m : m_menu128) delete m;
    for (QMenu* m : m_menu129) delete m;
    delete m_viewMenu;
}

// The order matters: BuildPopup looks actions up with at(), which throws for an unknown id, so the
// table is filled before the popups are built. RecalcLayout comes last because it needs the popups
// and the area.
bool CMainFrame::LoadFrame() {
    m_mdi = new QMdiArea(this);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Closing the active window activates the one that was active before it,
    // the window below it, not the next one in creation order: the focus,
    // and with it the file the next analysis reads, goes back where it was.
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);

    // One action per command id, whatever menu or accelerator names it.
    auto actionFor = [this](int id, const char* text, bool checkable) {
        // A new id gets a null entry, and the reference lets the new action be stored in it. For
        // an id met again, such as cmd::FileOpen in both menus, the first text and checkable flag
        // stay.
        QAction*& a = m_actions[id];
        if (!a) {
            a = new QAction(QString::fromUtf8(text), this);
            a->setData(id);
            a->setCheckable(checkable);
            a->setEnabled(false);
            addAction(a);
            connect(a, &QAction::triggered, this, [this, id] { m_app.DoCommand(id); });
        }
        return a;
    };
    for (const auto* menu : {&Menu128(), &Menu129()})
        for (const PopupDef& p : *menu)
            for (const MenuItemDef& item : p.items)
                if (item.id) actionFor(item.id, item.text, item.checkable);
    for (const MenuItemDef& item : ViewMenu().items)
        if (item.id) actionFor(item.id, item.text, item.checkable);
    // setShortcuts replaces the whole list, so the keys are gathered per id first: cmd::EditCopy
    // ends up with both Ctrl+C and Ctrl+Ins.
    std::map<int, QList<QKeySequence>> keys;
    for (const AccelDef& acc : Accelerators128()) keys[acc.id] << QKeySequence(QString::fromLatin1(acc.key));
    for (const AccelDef& acc : ViewAccelerators()) keys[acc.id] << QKeySequence(QString::fromLatin1(acc.key));
    for (auto& [id, list] : keys) {
        // An id that stands in no menu, such as cmd::NextPane, gets its action here, with an empty
        // text, and is reached by its keys.
        QAction* a = actionFor(id, "", false);
        a->setShortcuts(list);
        a->setShortcutContext(Qt::WindowShortcut);
    }

    for (const PopupDef& p : Menu128()) m_menu128.push_back(BuildPopup(p));
    for (const PopupDef& p : Menu129()) m_menu129.push_back(BuildPopup(p));
    m_viewMenu = BuildPopup(ViewMenu());

    m_statusPixel = new QLabel(this);
    m_statusZoom = new QLabel(this);
    m_statusSize = new QLabel(this);
    statusBar()->addWidget(m_statusPixel, 1);
    statusBar()->addPermanentWidget(m_statusZoom);
    statusBar()->addPermanentWidget(m_statusSize);
    setAcceptDrops(true);

    setWindowTitle(QString::fromLatin1(CDornakellApp::kAppName));
    RecalcLayout();
    return true;
}

// The menu is created without a parent, so the destructor has to delete it. Its actions belong to
// the frame and are shared between popups.
QMenu* CMainFrame::BuildPopup(const PopupDef& def) {
    auto* menu = new QMenu(QString::fromUtf8(def.title));
    for (const MenuItemDef& item : def.items) {
        if (item.id == 0)
            menu->addSeparator();
        else
            menu->addAction(m_actions.at(item.id));
    }
    if (def.windowList) m_windowMenu = menu;
    // Refreshing at each opening shows the right states even after a change that did not go
    // through RecalcLayout.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (menu == m_windowMenu) RebuildWindowList(menu);
        UpdateCommandStates();
    });
    return menu;
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

const std::vector<QMenu*>& CMainFrame::Popups(int menuId) const {
    return menuId == 128 ? m_menu128 : m_menu129;
}

// Tries the active window, then the one the area still counts as current, then m_lastActive. The
// last is a QPointer and is also looked up in the area's list, so a deleted or removed window is
// not returned. The result can be null, and callers must test it.
CChildFrame* CMainFrame::ActiveFrame() const {
    if (!m_mdi) return nullptr;
    if (auto* f = qobject_cast<CChildFrame*>(m_mdi->activeSubWindow())) return f;
    if (auto* f = qobject_cast<CChildFrame*>(m_mdi->currentSubWindow())) return f;
    // While another top-level window of the program (a modeless dialog) has
    // the focus, the image window active before it still takes the commands.
    if (m_lastActive && m_mdi->subWindowList().contains(m_lastActive.data())) return m_lastActive;
    return nullptr;
}

std::vector<CChildFrame*> CMainFrame::Frames() const {
    std::vector<CChildFrame*> out;
    if (!m_mdi) return out;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w)) out.push_back(f);
    return out;
}

// Qt also sends null here when no window is active any more. The status fields are cleared only if
// no image window is left; otherwise they keep their texts.
void CMainFrame::OnSubWindowActivated(QMdiSubWindow* w) {
    if (auto* f = qobject_cast<CChildFrame*>(w)) {
        m_lastActive = f;
        if (CDornakellView* v = f->View()) {
            v->OnSetFocus();
            ShowViewStatus(QString(), v->ZoomText(), v->SizeText());
            // Space still held: it pans the window now active.
            if (m_spaceView && m_spaceView != v) {
                m_spaceView->SetSpaceHeld(false);
                m_spaceView = v;
                v->SetSpaceHeld(true);
            }
        }
    } else if (Frames().empty()) {
        ShowViewStatus(QString(), QString(), QString());
    }
    RecalcLayout();
}

void CMainFrame::RecalcLayout() {
    // m_menuId starts at 0, so the first call always fills the bar. After that it is refilled only
    // when the first image window appears or the last one goes: from one window to two, want stays
    // 129.
    const int want = Frames().empty() ? 128 : 129;
    if (want != m_menuId) {
        QMenuBar* bar = menuBar();
        bar->clear();
        for (QMenu* m : Popups(want)) {
            bar->addMenu(m);
            // Index 1 is the second popup of Menu129(), so the view menu becomes the third of
            // seven. Reordering that table moves it.
            if (want == 129 && m == m_menu129[1]) bar->addMenu(m_viewMenu);
        }
        m_menuId = want;
    }
    if (m_windowMenu) RebuildWindowList(m_windowMenu);
    UpdateFrameTitle();
    UpdateCommandStates();
}

void CMainFrame::RebuildWindowList(QMenu* menu) {
    for (QAction* a : m_windowListActions) {
        menu->removeAction(a);
        // Clicking an entry activates its window, which can lead through RecalcLayout back here
        // while that action is still emitting triggered. Deleting it at once would destroy the
        // sender in the middle of its signal.
        a->deleteLater();
    }
    m_windowListActions.clear();
    const auto frames = Frames();
    if (frames.empty()) return;
    m_windowListActions.push_back(menu->addSeparator());
    CChildFrame* active = ActiveFrame();
    int n = 0;
    for (CChildFrame* f : frames) {
        ++n;
        // The digits 1 to 9 become mnemonics; from the tenth window on there is none, since "&10"
        // would claim the 1 again.
        QString text = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(f->windowTitle())
                              : QStringLiteral("%1 %2").arg(n).arg(f->windowTitle());
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(f == active);
        // The window may have been closed since the list was built, so f is only compared with the
        // live frames before it is used.
        connect(a, &QAction::triggered, this, [this, f] {
            for (CChildFrame* g : Frames())
                if (g == f) m_mdi->setActiveSubWindow(f);
        });
        m_windowListActions.push_back(a);
    }
}

void CMainFrame::UpdateFrameTitle() {
    // The framework adds the active document's title to the caption.
    QString title = QString::fromLatin1(CDornakellApp::kAppName);
    // A maximized window is left out because Qt then adds that window's title to the main caption
    // itself.
    if (CChildFrame* f = ActiveFrame(); f && !f->isMaximized())
        title += QStringLiteral(" - ") + QString::fromStdString(f->Document().GetTitle());
    setWindowTitle(title);
}

// Passing a CCmdUI asks for the state without running the command. A command that nobody handles
// is disabled and unchecked, whatever ui says.
void CMainFrame::UpdateCommandStates() {
    for (auto& [id, action] : m_actions) {
        CCmdUI ui;
        ui.id = id;
        const bool handled = m_app.RouteCommand(id, &ui);
        action->setEnabled(handled && ui.enabled);
        if (action->isCheckable()) action->setChecked(handled && ui.checked);
    }
}

// Answers for three window commands and leaves other ids to the caller. With ui it only reports
// the state; without it the command runs. It returns true even when there is no image window: the
// id is handled, there is just nothing to act on.
bool CMainFrame::OnCmdMsg(int id, CCmdUI* ui) {
    switch (id) {
    case cmd::WindowNew:
    case cmd::WindowCascade:
    case cmd::WindowTile: break;
    default: return false;
    }
    CChildFrame* active = ActiveFrame();
    if (ui) {
        ui->Enable(active != nullptr);
        return true;
    }
    if (!active) return true;
    if (id == cmd::WindowNew) {
        // The same picture as the active window, copied: the document's file
        // may be a temporary bitmap removed at the first paint.
        std::unique_ptr<dornakell::CDibImage> picture;
        if (CDornakellView* v = active->View()) {
            v->EnsureImageLoaded();
            if (v->Image()) picture = std::make_unique<dornakell::CDibImage>(*v->Image());
        }
        // active was fetched before this call, so it still means the source window even if the new
        // frame becomes the active one.
        CChildFrame* frame = m_app.CreateNewFrame(active->Document(), std::move(picture));
        // The new window stands for the file its document was opened from,
        // which for a gray file is not the document's (removed) bitmap.
        if (frame && frame->View() && active->View()) {
            frame->View()->m_strSourceName = active->View()->m_strSourceName;
            // Has to follow the assignment, as in OpenChosen, where this call makes the current
            // image path know the chosen file.
            frame->View()->OnSetFocus();
        }
    } else if (id == cmd::WindowCascade)
        m_mdi->cascadeSubWindows();
    else
        m_mdi->tileSubWindows();
    return true;
}

void CMainFrame::ShowViewStatus(const QString& pixel, const QString& zoom, const QString& size) {
    // The three labels are created together in LoadFrame, so this one test covers a call made
    // before it.
    if (!m_statusPixel) return;
    m_statusPixel->setText(pixel);
    m_statusZoom->setText(zoom);
    m_statusSize->setText(size);
}

QString CMainFrame::StatusPixel() const { return m_statusPixel ? m_statusPixel->text() : QString(); }
QString CMainFrame::StatusZoom() const { return m_statusZoom ? m_statusZoom->text() : QString(); }
QString CMainFrame::StatusSize() const { return m_statusSize ? m_statusSize->text() : QString(); }

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList files;
    // Web links and other non-local entries are dropped. If nothing is left, the drop is not
    // accepted.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    m_app.OpenFiles(files);
}

// Returning true swallows the event. Holding Space gives one real press, then auto-repeat events,
// then one real release: only the first and last change m_spaceView, while the repeats are
// swallowed, so a focused widget does not react to them.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Once another window has the focus, the release of the key no longer arrives here, and the
    // view would stay in its panning state.
    if (t == QEvent::WindowDeactivate && watched == this) {
        if (m_spaceView) m_spaceView->SetSpaceHeld(false);
        m_spaceView = nullptr;
        return false;
    }
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
    // A filter on qApp also sees events of objects that are not widgets, such as QWindow; for
    // these the cast gives null.
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys meant for this frame: a modeless dialog, a menu or a field
    // that takes text keeps its Space.
    if (!w || w->window() != this) return false;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w))
        return false;
    if (t == QEvent::KeyRelease) {
        // Read before m_spaceView is cleared, so that a release is swallowed only if its press was
        // taken.
        const bool held = !m_spaceView.isNull();
        if (held && !key->isAutoRepeat()) {
            m_spaceView->SetSpaceHeld(false);
            m_spaceView = nullptr;
        }
        return held;
    }
    CChildFrame* f = ActiveFrame();
    CDornakellView* v = f ? f->View() : nullptr;
    if (!v) return false;
    if (!key->isAutoRepeat()) {
        if (m_spaceView && m_spaceView != v) m_spaceView->SetSpaceHeld(false);
        m_spaceView = v;
        v->SetSpaceHeld(true);
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Documents are never modified: closing never asks anything.
    for (CDornakellDoc* doc : std::vector<CDornakellDoc*>(m_app.Documents())) doc->OnCloseDocument();
    event->accept();
}
