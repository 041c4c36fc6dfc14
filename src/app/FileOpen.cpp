// Command 57601: the program's own Open. The rules (gray files, temporary
// bitmaps, titles, g_bRaw16) are the core's; this file asks the questions
// and opens the window.
#include "DornakellApp.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "document/OpenRules.h"
#include "document/Window.h"

void CDornakellApp::OnFileOpen() {
    namespace doc = dornakell::document;
    int index = m_state.openFilterIndex;
    std::string path;
    if (!m_prompter->OpenFileName(doc::OpenFilterText(), index, path)) return;
    m_state.openFilterIndex = index;

    CGuiHost host(*this);
    auto askRaw = [this](const doc::RawParams& preset) -> std::optional<doc::RawParams> {
        doc::RawParams p = preset;
        if (!m_prompter->RunDialog(dlg::RawParams, p)) return std::nullopt;
        return p;
    };
    const doc::OpenOutcome out = doc::OpenChosenFile(path, m_state, host, askRaw);
    if (out.kind != doc::OpenOutcome::Kind::Document) return;
    if (!OpenDocumentFile(out.docPath, out.title, out.tempBitmap ? &out.sourceName : nullptr)) return;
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
}
