// Command 57604 of the document: "Save &As...". The name building, the JPEG
// rules and the writing are the core's; this file asks and retitles.
#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "document/OpenRules.h"
#include "dicom/DeepFiles.h"
#include "document/SaveAs.h"
#include "session/Texts.h"

void CDornakellDoc::OnFileSaveAs() {
    namespace doc = dornakell::document;
    CPrompter& prompter = m_app.Prompter();
    dornakell::AppState& state = m_app.State();
    int k = state.saveFilterIndex;
    std::string path;
    CDornakellView* view = m_app.ActiveView();
    // A window that still holds values may also save them.
    const bool values = view && view->m_values;
    if (!prompter.SaveFileName(values ? doc::ValuesSaveFilterText() : doc::ImageFilterText(), k, path)) return;

    if (values && (k == doc::kValuesPgmFilter || k == doc::kValuesTifFilter)) {
        state.saveFilterIndex = k;
        const std::string name = doc::BuildSaveAsName(path, k == doc::kValuesPgmFilter ? 1 : 9);
        const bool ok = k == doc::kValuesPgmFilter ? dornakell::dicom::WriteValuesPgm(*view->m_values, name)
                                                   : dornakell::dicom::WriteValuesTiff(*view->m_values, name);
        if (!ok) {
            CGuiHost host(m_app);
            host.ShowMessage(dornakell::texts::CannotWrite(name), dornakell::texts::AppCaption(),
                             dornakell::MessageIcon::None);
        }
        return;   // the window keeps its document: its picture is not what was written
    }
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
