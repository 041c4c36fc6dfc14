#pragma once
// The application object: start-up, the one document template (document,
// child frame, view), the open-document operation, the framework's profile
// settings with the recent-file list, and the application's commands (Open,
// Exit, the information box). It lives next to the QApplication, which main()
// owns.
#include "CmdTarget.h"
#include "session/AppState.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CDornakellDoc;
class CDornakellView;
class CChildFrame;
namespace dornakell { class CDibImage; }
#include "Prompter.h"

// The framework's recent-file list, kept in the profile settings only (the
// menus show no recent-file items).
class CRecentFileList {
public:
    explicit CRecentFileList(int size) : m_size(size) {}
    void Add(const std::string& path);
    const QStringList& Files() const { return m_files; }
    void Load();
    void Save() const;
    int Size() const { return m_size; }

private:
    int m_size;
    QStringList m_files;
};

class CDornakellApp : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
    static constexpr const char* kAppName = "Dornakell";

    // prompter: the one that asks the user (a CQtPrompter when null).
    explicit CDornakellApp(std::unique_ptr<CPrompter> prompter = nullptr);
    ~CDornakellApp() override;

    // Start-up; false when the main frame cannot be made.
    bool InitInstance();
    // Writes the profile settings back (the recent-file list).
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CPrompter& Prompter() const { return *m_prompter; }
    dornakell::AppState& State() { return m_state; }
    CRecentFileList& RecentFiles() { return m_recent; }

    // Opens path as a new document with its frame and view, or activates the
    // first window of the document already open under exactly that path.
    // title, when given, is the document's title instead of the path's last
    // component. sourceName, when given, must also be the m_strSourceName of
    // the open document's window: the gray bitmaps of two files of one name
    // share their path. Returns the document, or null (with a message) when
    // the file cannot be read.
    CDornakellDoc* OpenDocumentFile(const std::string& path, const std::string& title = {},
                                    const std::string* sourceName = nullptr);
    // Always a new document and window for path, whatever is open already
    // (result files: the file just written). The picture is loaded at once
    // with the first-paint rules; a file that cannot be read gets one
    // message naming shownName and the reason, and no window (null).
    CDornakellDoc* OpenNewDocument(const std::string& path, const std::string& title,
                                   const std::string& shownName);
    // Another frame and view on an open document ("&Nowe okno"); image, when
    // given, is the new view's picture (else it loads at its first paint).
    CChildFrame* CreateNewFrame(CDornakellDoc& doc, std::unique_ptr<dornakell::CDibImage> image = nullptr);
    const std::vector<CDornakellDoc*>& Documents() const { return m_docs; }
    // Called by a document whose last view went away.
    void RemoveDocument(CDornakellDoc* doc);

    // The view of the active image window, or null.
    CDornakellView* ActiveView() const;

    // Walks the routing path: active view, its document, its frame, the main
    // frame, the application. Runs the command (ui == nullptr) or fills in its
    // state; false when nobody on the path has a handler.
    bool RouteCommand(int id, CCmdUI* ui);
    // Runs a command as a menu item or shortcut would (errors become a message).
    void DoCommand(int id);

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // Command 57601: the program's own Open.
    void OnFileOpen();
    // Opens a file chosen outside the Open dialog (the command line, a drop)
    // as Open opens it: RAW files ask for their size, messages as Open's.
    // False when no window opened.
    bool OpenChosen(const std::string& path);
    // OpenChosen for each file, in order.
    void OpenFiles(const QStringList& files);
    // Command 57664: the information box.
    void OnAppAbout();

private:
    std::unique_ptr<CPrompter> m_prompter;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::vector<CDornakellDoc*> m_docs;
    dornakell::AppState m_state;
    CRecentFileList m_recent{4};
    bool m_bShuttingDown = false;
};
