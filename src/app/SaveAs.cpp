// Command 57604 of the document: "Save &As...". The name building, the JPEG
// rules and the writing are the core's; this file asks and retitles.
#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "document/OpenRules.h"
#include "document/SaveAs.h"

void CDornakellDoc::OnFileSaveAs() {
    namespace doc = dornakell::document;
    CPrompter& prompter = m_app.Prompter();
    dornakell::AppState& state = m_app.State();
    int k = state.saveFilterIndex;
    std::string path;
    if (!prompter.SaveFileName(doc::ImageFilterText(), k, path)) return;

    CDornakellView* view = m_app.ActiveView();
    if (view) view->EnsureImageLoaded();
    dornakell::CDibImage* image = view ? view->Image() : nullptr;
    auto askQuality = [&prompter]() -> std::optional<int> {
        doc::ValueSlider slider;
        slider.m_szCaption = doc::QualityCaption();
        if (!prompter.RunDialog(dlg::ValueSlider, slider)) return std::nullopt;
        return slider.m_nValue;
    };
    CGuiHost host(m_app);
    const doc::SaveOutcome out = doc::SaveAs(image, path, k, state, host, askQuality);
    if (out.kind != doc::SaveOutcome::Kind::Saved) return;
    SetPathName(out.newPath, true);
    if (view) {
        view->OnSetFocus();  // the current image path follows the new file
        if (out.reloaded) view->Repaint();
    }
}
