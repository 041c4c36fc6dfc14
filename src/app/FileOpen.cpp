// Command 57601: the program's own Open. The rules (gray files, temporary
// bitmaps, titles, g_bRaw16) are the core's; this file asks the questions
// and opens the window.
#include "DornakellApp.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "document/OpenRules.h"

#include <QFileInfo>
#include <QSettings>
#include "document/Window.h"

namespace {
// The Open dialog starts where the last file was chosen, also in the next
// session of the program.
void RememberOpenFolder(const std::string& path) {
    QSettings settings;
    settings.setValue(QStringLiteral("Open/folder"), QFileInfo(QString::fromStdString(path)).absolutePath());
}
} // namespace

void CDornakellApp::OnFileOpen() {
    namespace doc = dornakell::document;
    int index = m_state.openFilterIndex;
    std::string path;
    if (!m_prompter->OpenFileName(doc::OpenFilterText(), index, path)) return;
    m_state.openFilterIndex = index;
    QSettings().setValue(QStringLiteral("Open/filter"), index);

    RememberOpenFolder(path);
    OpenChosen(path);
}

bool CDornakellApp::OpenChosen(const std::string& path) {
    namespace doc = dornakell::document;
    CGuiHost host(*this);
    auto askRaw = [this](const doc::RawParams& preset) -> std::optional<doc::RawParams> {
        doc::RawParams p = preset;
        if (!m_prompter->RunDialog(dlg::RawParams, p)) return std::nullopt;
        return p;
    };
    const doc::OpenOutcome out = doc::OpenChosenFile(path, m_state, host, askRaw);
    if (out.kind != doc::OpenOutcome::Kind::Document) return false;
    if (!OpenDocumentFile(out.docPath, out.title, out.tempBitmap ? &out.sourceName : nullptr)) return false;
    if (CDornakellView* view = ActiveView()) {
        view->m_strSourceName = out.sourceName;
        view->m_values = out.values;
        view->m_undoValues = out.values;
        if (out.values || out.tempBitmap) {
            view->EnsureImageLoaded();
            doc::RemoveShownBitmap(out);
        }
        view->OnSetFocus();  // the current image path now knows the chosen file
    }
    return true;
}

void CDornakellApp::OpenFiles(const QStringList& files) {
    for (const QString& f : files) OpenChosen(f.toStdString());
}
