/*
 * Keeps the path, title and list of views of one document and ties the document's life to that
 * list. A view enters the list in its constructor and leaves it when its frame closes or it is
 * destroyed. When the last view leaves, the application takes over and schedules the deletion, so
 * closing goes through the frames and not through a direct delete.
 */
#include "DornakellDoc.h"

#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellView.h"
#include "MainFrame.h"

#include <algorithm>
#include <filesystem>

CDornakellDoc::CDornakellDoc(CDornakellApp& app) : QObject(&app), m_app(app) {}

CDornakellDoc::~CDornakellDoc() = default;

void CDornakellDoc::SetPathName(const std::string& path, bool addToMru) {
    m_strPathName = path;
    m_strTitle = std::filesystem::path(path).filename().string();
    if (addToMru) m_app.RecentFiles().Add(path);
    UpdateFrameTitles();
}

void CDornakellDoc::SetTitle(const std::string& title) {
    m_strTitle = title;
    UpdateFrameTitles();
}

void CDornakellDoc::AddView(CDornakellView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

// A closing frame takes its view out here, and the view's destructor asks again later. The second
// call finds nothing and returns.
void CDornakellDoc::RemoveView(CDornakellView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    if (m_views.empty())
        m_app.RemoveDocument(this);
    else if (!m_bClosing)
        UpdateFrameTitles();
}

void CDornakellDoc::UpdateFrameTitles() {
    const QString title = QString::fromStdString(m_strTitle);
    const size_t n = m_views.size();
    for (size_t i = 0; i < n; ++i) {
        CChildFrame* f = m_views[i]->Frame();
        if (!f) continue;
        // With two views a document titled x.pgm shows "x.pgm:1" and "x.pgm:2"; the numbers follow
        // the list order.
        f->setWindowTitle(n > 1 ? QStringLiteral("%1:%2").arg(title).arg(i + 1) : title);
    }
    if (CMainFrame* main = m_app.MainFrame()) main->UpdateFrameTitle();
}

void CDornakellDoc::OnCloseDocument() {
    if (m_bClosing) return;
    m_bClosing = true;
    // Closing a frame removes its view; the last one removes the document.
    const std::vector<CDornakellView*> views = m_views;
    // The loop walks a copy because each accepted close erases a view from m_views.
    for (CDornakellView* v : views)
        if (CChildFrame* f = v->Frame()) f->close();
}

bool CDornakellDoc::OnCmdMsg(int id, CCmdUI* ui) {
    switch (id) {
    case cmd::FileClose:
    case cmd::CloseDocument:
        if (!ui) OnCloseDocument();
        return true;
    case cmd::FileSaveAs:
        if (!ui) OnFileSaveAs();
        return true;
    default: return false;
    }
}
