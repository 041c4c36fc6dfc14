// Menu "A&naliza": command 32808 opens the parameter dialog of the active
// window, command 32809 shows "DDD"; and the view's handlers of the dialog's
// two start messages, which run the core's analyses for the owning view.
#include "commands/AnalysisCommands.h"

#include "CommandIds.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "dialogs/ParametersDlg.h"

#include "analysis/LiftingAnalysis.h"
#include "classic/ClassicAnalysis.h"
#include "session/FatalError.h"
#include "session/Texts.h"

#include <new>
#include <utility>

namespace {

using dornakell::settings::AnalysisViewState;

// What the view keeps for its analyses between runs beyond its own fields:
// the core's view state (the "run active" mark lives here) and the classical
// analysis's counter. The view's public fields are copied in before a run and
// back after it (all but m_strSourceName, see SyncOut), so they always show
// the last run's results.
struct CAnalysisViewData {
    explicit CAnalysisViewData(CDornakellView&) {}
    AnalysisViewState state;
    dornakell::ClassicViewState classic;
};

// "Pokaż Wszystko w jednym oknie": the analysing view's own picture.
class CViewResultWindow : public dornakell::analysis::ResultWindow {
public:
    explicit CViewResultWindow(CDornakellView& v) : m_view(v) {}
    bool PutResultInPlace(const std::vector<uint8_t>& bytes, int width, int height) override {
        dornakell::CDibImage* img = m_view.Image();
        // Only an 8-bit picture of exactly the analysed size can take it; the
        // caller then opens the result in a new window instead.
        if (!img || !img->HasImage() || img->BitsPerPixel() != 8 || img->Width() != width ||
            img->Height() != height || bytes.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
            return false;
        if (!img->PutGrayFlipped(bytes.data(), width, height)) return false;
        m_view.viewport()->update();
        m_view.Repaint();
        return true;
    }
    void Invalidate() override { m_view.viewport()->update(); }

private:
    CDornakellView& m_view;
};

void SyncIn(CDornakellView& v, AnalysisViewState& s, dornakell::ClassicViewState& c) {
    s.m_fMin = v.m_fRunningMin;
    s.m_fMax = v.m_fRunningMax;
    s.m_strSourceName = v.m_strSourceName;
    s.analysedWidth = v.m_nWidth;
    s.analysedHeight = v.m_nHeight;
    s.analysedColors = v.m_nColors;
    c.resultCounter = v.m_nResultCounter;
}

void SyncOut(CDornakellView& v, AnalysisViewState& s, const dornakell::ClassicViewState& c) {
    v.m_fRunningMin = s.m_fMin;
    v.m_fRunningMax = s.m_fMax;
    // The view's m_strSourceName stays the file the user opened: it is what
    // the window stands for when it gets the focus again and what the bit
    // window reads. The run's own choice of file (the current image path, or
    // aaa.pgm for a RAW scan) is made afresh from it at every run.
    v.m_nWidth = s.analysedWidth;
    v.m_nHeight = s.analysedHeight;
    v.m_nColors = s.analysedColors;
    v.m_nResultCounter = c.resultCounter;
    // A run that filled a buffer replaced it; the others keep the last run's.
    auto take = [](auto& from, auto& to) {
        if (!from.empty()) {
            to.swap(from);
            from.clear();
        }
    };
    take(s.m_pInputBytes, v.m_pInputBytes);
    take(s.m_pInputFloats, v.m_pInputFloats);
    take(s.m_pCoefBytes, v.m_pCoefBytes);
    take(s.m_pCoefFloats, v.m_pCoefFloats);
    take(s.m_pInverseBytes, v.m_pInverseBytes);
    take(s.m_pInverseFloats, v.m_pInverseFloats);
    take(s.m_pArithBytes, v.m_pArithBytes);
}

// A failure the core would once have ended the process with: its text in a
// box; the run is abandoned, the program and its windows stay.
template <class Run>
void Guarded(CDornakellView& v, Run&& run) {
    try {
        run();
    } catch (const dornakell::FatalError& e) {
        if (e.Shown()) return;  // the library has shown its box already
        std::string text = e.what();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        v.Host().ShowMessage(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
    } catch (const std::bad_alloc&) {
        v.Host().ShowMessage(dornakell::texts::OutOfMemory(), dornakell::texts::AppCaption(),
                             dornakell::MessageIcon::Stop);
    } catch (const std::exception& e) {
        v.Host().ShowMessage(e.what(), dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
    }
}

const ViewCommandRegistrar liftCommand(cmd::LiftWavelet, [](CDornakellView& v) {
    CParametersDlg& dlg = v.Owned<CParametersDlg>();
    if (dlg.HasWindow()) return;
    dlg.OpenForCommand(v.m_strSourceName);
    v.viewport()->update();
});

const ViewCommandRegistrar classicCommand(cmd::ClassicWavelet, [](CDornakellView& v) {
    dornakell::OnClassicTransformCommand(v.Host());
});

} // namespace

bool AnalysisRunning(CDornakellView& view) {
    const CAnalysisViewData* d = view.FindOwned<CAnalysisViewData>();
    return d && d->state.running;
}

int OnLiftingAnalysis(CDornakellView& v) {
    CAnalysisViewData& d = v.Owned<CAnalysisViewData>();
    if (d.state.running) return 1;
    CParametersDlg& dlg = v.Owned<CParametersDlg>();
    SyncIn(v, d.state, d.classic);
    CViewResultWindow window(v);
    dornakell::analysis::LiftingRun run(dlg.Data(), d.state, v.State(), v.Host());
    run.window = &window;
    run.summariseFilterWarnings = true;
    if (const dornakell::CDibImage* undo = v.UndoImage()) {
        run.undoWidth = undo->Width();
        run.undoHeight = undo->Height();
        run.undoColors = undo->ColorCount();
    }
    {
        CWaitCursor wait;
        Guarded(v, [&] { dornakell::analysis::OnLiftingAnalysis(run); });
    }
    SyncOut(v, d.state, d.classic);
    return 1;
}

int OnClassicAnalysis(CDornakellView& v) {
    CAnalysisViewData& d = v.Owned<CAnalysisViewData>();
    if (d.state.running) return 1;
    CParametersDlg& dlg = v.Owned<CParametersDlg>();
    SyncIn(v, d.state, d.classic);
    dornakell::ClassicRun run(dlg.Data(), d.state, d.classic, v.State(), v.Host());
    if (const dornakell::CDibImage* img = v.Image()) {
        run.rasterWidth = img->Width();
        run.rasterHeight = img->Height();
    }
    {
        CWaitCursor wait;
        Guarded(v, [&] { dornakell::OnClassicAnalysis(run); });
    }
    SyncOut(v, d.state, d.classic);
    return 1;
}
