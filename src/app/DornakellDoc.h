#pragma once
// The document of one image window. It holds no picture data (the view owns
// the images): only the path it was opened from, its title and its views.
// It is never modified, so closing never asks to save, and the plain Save
// command (Ctrl+S) has no handler: it writes nothing.
#include "CmdTarget.h"

#include <QObject>
#include <string>
#include <vector>

class CDornakellApp;
class CDornakellView;
class CChildFrame;

class CDornakellDoc : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    explicit CDornakellDoc(CDornakellApp& app);
    ~CDornakellDoc() override;

    CDornakellApp& App() const { return m_app; }

    // The real path of the file the document stands for.
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and the title (its last component); optionally adds the
    // path to the recent-file list.
    void SetPathName(const std::string& path, bool addToMru = true);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);

    bool OnNewDocument() { return true; }
    // Destroys every frame of the document and then the document.
    void OnCloseDocument();
    // Command 57604: the program's own Save As.
    void OnFileSaveAs();

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    const std::vector<CDornakellView*>& Views() const { return m_views; }
    void AddView(CDornakellView* view);
    void RemoveView(CDornakellView* view);
    // Window titles: the document title, with ":n" when it has several windows.
    void UpdateFrameTitles();

private:
    CDornakellApp& m_app;
    std::string m_strPathName;
    std::string m_strTitle;
    std::vector<CDornakellView*> m_views;
    bool m_bClosing = false;
};
