#pragma once
// The main MDI frame: a QMdiArea, one menu bar refilled with menu 128 (no
// image window) or menu 129 (an image window exists), and the command table
// of one QAction per command id. Every action is also added to the frame
// itself, so shortcuts work whatever menu is shown. No toolbar. The status bar
// tells the picture pixel under the cursor, the zoom and the picture's size;
// files dropped on the frame open as Open opens them.
#include "ChildFrame.h"
#include "CmdTarget.h"

#include <QMainWindow>
#include <QPointer>
#include <map>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QAction;
class CDornakellApp;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(CDornakellApp& app);
    ~CMainFrame() override;

    // Builds the command table, the menus and the accelerators ("loading the
    // frame from resource 128"); false if that fails.
    bool LoadFrame();

    QMdiArea* MdiArea() const { return m_mdi; }
    // The action of a command id, or null.
    QAction* Action(int id) const;
    const std::map<int, QAction*>& Actions() const { return m_actions; }
    // The resource id of the menu shown now: 128 or 129.
    int CurrentMenuId() const { return m_menuId; }
    // The popups of menu 128 or 129 (not owned by the menu bar).
    const std::vector<QMenu*>& Popups(int menuId) const;
    // The active image window (the last active one while a dialog has the focus).
    CChildFrame* ActiveFrame() const;
    // Image windows in creation order.
    std::vector<CChildFrame*> Frames() const;

    // Swaps the menu to match the windows, updates the title, the window list
    // and the enabling of every command. Call after anything that may change
    // which commands have handlers or their state.
    void RecalcLayout();
    void UpdateCommandStates();
    void UpdateFrameTitle();

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The status bar's three fields: the pixel under the cursor (empty when
    // there is none), the zoom, the picture's width x height x bits.
    void ShowViewStatus(const QString& pixel, const QString& zoom, const QString& size);
    QString StatusPixel() const;
    QString StatusZoom() const;
    QString StatusSize() const;
    // The popup "&Widok".
    QMenu* ViewPopup() const { return m_viewMenu; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Space held anywhere in the frame (the MDI area, a window's title bar,
    // the frame itself) pans the active image window, not only while its
    // view has the keyboard focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* BuildPopup(const struct PopupDef& def);
    void RebuildWindowList(QMenu* menu);
    void OnSubWindowActivated(QMdiSubWindow* w);

    CDornakellApp& m_app;
    QMdiArea* m_mdi = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QMenu*> m_menu128;
    std::vector<QMenu*> m_menu129;
    std::vector<QAction*> m_windowListActions;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    class QLabel* m_statusPixel = nullptr;
    class QLabel* m_statusZoom = nullptr;
    class QLabel* m_statusSize = nullptr;
    int m_menuId = 0;
    QPointer<CChildFrame> m_lastActive;
    // The view told that Space is held (released on the key's release or
    // when the frame loses the focus).
    QPointer<CDornakellView> m_spaceView;
};
