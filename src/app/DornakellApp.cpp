#include "DornakellApp.h"

#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "WaitCursor.h"
#include "document/FirstPaint.h"
#include "document/OpenRules.h"
#include "raster/CDibImage.h"
#include "QtPrompter.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/InfoDlg.h"
#include "session/Texts.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QSettings>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <new>

// ---------------------------------------------------------------------------
// Recent-file list: the framework's section "Recent File List", File1..FileN.

void CRecentFileList::Add(const std::string& path) {
    const QString p = QString::fromStdString(path);
    m_files.removeAll(p);
    m_files.prepend(p);
    while (m_files.size() > m_size) m_files.removeLast();
}

void CRecentFileList::Load() {
    QSettings s(QString::fromLatin1(CDornakellApp::kRegistryKey),
                QString::fromLatin1(CDornakellApp::kAppName));
    s.beginGroup(QStringLiteral("Recent File List"));
    m_files.clear();
    for (int i = 1; i <= m_size; ++i) {
        const QString f = s.value(QStringLiteral("File%1").arg(i)).toString();
        if (!f.isEmpty()) m_files << f;
    }
}

void CRecentFileList::Save() const {
    QSettings s(QString::fromLatin1(CDornakellApp::kRegistryKey),
                QString::fromLatin1(CDornakellApp::kAppName));
    s.beginGroup(QStringLiteral("Recent File List"));
    s.remove(QString());
    for (int i = 0; i < m_files.size(); ++i) s.setValue(QStringLiteral("File%1").arg(i + 1), m_files[i]);
}

// ---------------------------------------------------------------------------

CDornakellApp::CDornakellApp(std::unique_ptr<CPrompter> prompter) : m_prompter(std::move(prompter)) {
    if (!m_prompter) m_prompter = std::make_unique<CQtPrompter>();
}

CDornakellApp::~CDornakellApp() {
    m_bShuttingDown = true;
    if (DialogPrompter() == m_prompter.get()) SetDialogPrompter(nullptr);
    m_pMainFrame.reset();
    for (CDornakellDoc* d : m_docs) delete d;
    m_docs.clear();
}

bool CDornakellApp::InitInstance() {
    // Three-dimensional controls are Qt's own style. The settings live under
    // the framework's key, in a sub-key named after the application.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kRegistryKey));
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppName));
    m_recent.Load();
    // The Open dialog keeps its filter choice across sessions.
    if (const int f = QSettings().value(QStringLiteral("Open/filter"), 0).toInt(); f >= 1) m_state.openFilterIndex = f;
    SetDialogPrompter(m_prompter.get());
    // One multiple-document template: document, child frame and view are
    // created together by OpenDocumentFile. Files named on the command line
    // are opened by main() through OpenFiles, once the frame is up.
    m_pMainFrame = std::make_unique<CMainFrame>(*this);
    if (!m_pMainFrame->LoadFrame()) {
        m_pMainFrame.reset();
        return false;
    }
    if (auto* qp = dynamic_cast<CQtPrompter*>(m_prompter.get())) qp->SetOwner(m_pMainFrame.get());
    m_pMainFrame->showMaximized();
    m_pMainFrame->update();
    return true;
}

void CDornakellApp::ExitInstance() { m_recent.Save(); }

static std::string RealPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

CDornakellDoc* CDornakellApp::OpenDocumentFile(const std::string& path, const std::string& title,
                                               const std::string* sourceName) {
    const std::string real = RealPath(path);
    for (CDornakellDoc* doc : m_docs) {
        if (doc->Views().empty()) continue;
        // A gray file's bitmap is a fresh copy each time: the file chosen
        // again is found by its copy's kind and the file it stands for.
        if (sourceName) {
            if (!dornakell::document::SameKindOfCopy(doc->GetPathName(), real) ||
                doc->Views().front()->m_strSourceName != *sourceName)
                continue;
        } else if (doc->GetPathName() != real) {
            continue;
        }
        if (CChildFrame* f = doc->Views().front()->Frame()) m_pMainFrame->MdiArea()->setActiveSubWindow(f);
        return doc;
    }
    return OpenNewDocument(path, title, sourceName ? *sourceName : path);
}

CDornakellDoc* CDornakellApp::OpenNewDocument(const std::string& path, const std::string& title,
                                              const std::string& shownName) {
    namespace texts = dornakell::texts;
    const std::string real = RealPath(path);
    QFile file(QString::fromStdString(real));
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompter->MessageBox(texts::CannotOpen(path), texts::AppCaption(), dornakell::MessageIcon::Warning);
        return nullptr;
    }
    file.close();
    // The picture is read now, not at the first paint: a file the codecs
    // cannot read opens no window, and the window shows the file as it is
    // at this moment (a result file is rewritten by the next run).
    auto image = std::make_unique<dornakell::CDibImage>();
    bool loaded = false;
    try {
        CWaitCursor wait;
        loaded = dornakell::document::FirstPaintLoad(*image, real).loaded;
    } catch (const std::bad_alloc&) {
        m_prompter->MessageBox(texts::OutOfMemory(), texts::AppCaption(), dornakell::MessageIcon::Stop);
        return nullptr;
    }
    if (!loaded) {
        m_prompter->MessageBox(
            texts::CannotOpenBecause(shownName, dornakell::document::LoadFailureReason(image->LastError())),
            texts::AppCaption(), dornakell::MessageIcon::Warning);
        return nullptr;
    }
    auto* doc = new CDornakellDoc(*this);
    m_docs.push_back(doc);
    doc->OnNewDocument();
    doc->SetPathName(real, true);
    if (!title.empty()) doc->SetTitle(title);
    CreateNewFrame(*doc, std::move(image));
    return doc;
}

CChildFrame* CDornakellApp::CreateNewFrame(CDornakellDoc& doc, std::unique_ptr<dornakell::CDibImage> image) {
    if (!m_pMainFrame) return nullptr;
    auto* frame = new CChildFrame(doc);
    auto* view = new CDornakellView(doc, frame);
    frame->setWidget(view);
    QMdiArea* area = m_pMainFrame->MdiArea();
    const QList<QMdiSubWindow*> others = area->subWindowList();
    area->addSubWindow(frame);
    // New windows cascade from the top left corner, one caption further each,
    // as MDI children are placed by default: the first free place of the
    // cascade. Qt's own placement looks for a free spot for the small initial
    // frame, which the first paint then grows to its image, far past the
    // right or bottom edge of the area.
    const int step = std::max(1, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame));
    const int places = std::max(1, std::min(area->viewport()->width(), area->viewport()->height()) / (3 * step));
    int place = static_cast<int>(others.size()) % places;
    for (int k = 0; k < places; ++k) {
        const QPoint at = QPoint(1, 1) * (k * step);
        if (std::none_of(others.begin(), others.end(), [&](QMdiSubWindow* w) { return w->pos() == at; })) {
            place = k;
            break;
        }
    }
    frame->move(QPoint(1, 1) * (place * step));
    frame->ApplySizeLimits();
    doc.UpdateFrameTitles();
    frame->show();
    if (image) view->AdoptImage(std::move(image));
    m_pMainFrame->MdiArea()->setActiveSubWindow(frame);
    view->setFocus();
    m_pMainFrame->RecalcLayout();
    return frame;
}

void CDornakellApp::RemoveDocument(CDornakellDoc* doc) {
    auto it = std::find(m_docs.begin(), m_docs.end(), doc);
    if (it == m_docs.end()) return;
    m_docs.erase(it);
    if (m_bShuttingDown) return;  // the destructor deletes what is left
    doc->deleteLater();
    if (m_pMainFrame) m_pMainFrame->RecalcLayout();
}

CDornakellView* CDornakellApp::ActiveView() const {
    if (!m_pMainFrame) return nullptr;
    CChildFrame* f = m_pMainFrame->ActiveFrame();
    return f ? f->View() : nullptr;
}

bool CDornakellApp::RouteCommand(int id, CCmdUI* ui) {
    if (CDornakellView* view = ActiveView()) {
        if (view->OnCmdMsg(id, ui)) return true;
        if (view->Document().OnCmdMsg(id, ui)) return true;
        if (CChildFrame* f = view->Frame(); f && f->OnCmdMsg(id, ui)) return true;
    }
    if (m_pMainFrame && m_pMainFrame->OnCmdMsg(id, ui)) return true;
    return OnCmdMsg(id, ui);
}

void CDornakellApp::DoCommand(int id) {
    // A disabled command does nothing, as its menu item or key would.
    CCmdUI ui;
    ui.id = id;
    if (!RouteCommand(id, &ui) || !ui.enabled) return;
    try {
        RouteCommand(id, nullptr);
    } catch (const std::bad_alloc&) {
        m_prompter->MessageBox(dornakell::texts::OutOfMemory(), dornakell::texts::AppCaption(),
                               dornakell::MessageIcon::Stop);
    } catch (const std::exception& e) {
        // A failure abandons the command; the program and its windows stay.
        m_prompter->MessageBox(e.what(), dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
    }
    if (m_pMainFrame) m_pMainFrame->UpdateCommandStates();
}

bool CDornakellApp::OnCmdMsg(int id, CCmdUI* ui) {
    switch (id) {
    case cmd::FileOpen:
        if (!ui) OnFileOpen();
        return true;
    case cmd::AppExit:
        if (!ui && m_pMainFrame) m_pMainFrame->close();
        return true;
    case cmd::AppAbout:
        if (!ui) OnAppAbout();
        return true;
    default: return false;
    }
}

void CDornakellApp::OnAppAbout() {
    CInfoDlgSettings s;
    m_prompter->RunDialog(dlg::Info, s);
}
