// Menu "A&naliza": command 32808 opens the parameter dialog of the active
// window, command 32809 the same dialog on its classical-analysis controls; and the view's handlers of the dialog's
// two start messages, which run the core's analyses for the owning view.
#include "commands/AnalysisCommands.h"

#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellApp.h"
#include "MainFrame.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "commands/EvaluationCommands.h"
#include "dialogs/ParametersDlg.h"

#include "analysis/LiftingAnalysis.h"
#include "classic/ClassicAnalysis.h"
#include "session/FatalError.h"
#include "session/Texts.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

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
    v.Owned<CParametersDlg>().OpenForClassic(v.m_strSourceName);
    v.viewport()->update();
});

// The windows a run opens are its results: each remembers the window that was
// analysed, its default partner in a comparison.
class CResultsOf {
public:
    explicit CResultsOf(CDornakellView& v) : m_view(v), m_before(Frames()) {}
    ~CResultsOf() {
        for (CChildFrame* f : Frames())
            if (std::find(m_before.begin(), m_before.end(), f) == m_before.end())
                if (CDornakellView* r = f->View(); r && r != &m_view) r->m_original = &m_view;
    }
    CResultsOf(const CResultsOf&) = delete;
    CResultsOf& operator=(const CResultsOf&) = delete;

private:
    std::vector<CChildFrame*> Frames() const {
        CMainFrame* mf = m_view.App().MainFrame();
        return mf ? mf->Frames() : std::vector<CChildFrame*>{};
    }
    CDornakellView& m_view;
    std::vector<CChildFrame*> m_before;
};

} // namespace

bool AnalysisRunning(CDornakellView& view) { return view.Analysis().running; }

// Both runs work on the window's own analysis state. What they read as their
// source is chosen afresh at every run from the file the window stands for
// (m_strSourceName, the file the user opened): a run replaces the state's copy
// (with the current image path, or aaa.pgm for a RAW scan) but never the
// window's, which the focus and the bit window keep reading.
int OnLiftingAnalysis(CDornakellView& v) {
    dornakell::settings::AnalysisViewState& state = v.Analysis();
    if (state.running) return 1;
    CParametersDlg& dlg = v.Owned<CParametersDlg>();
    state.m_strSourceName = v.m_strSourceName;
    CViewResultWindow window(v);
    dornakell::analysis::LiftingRun run(dlg.Data(), state, v.State(), v.Host());
    run.window = &window;
    run.summariseFilterWarnings = true;
    if (const dornakell::CDibImage* undo = v.UndoImage()) {
        run.undoWidth = undo->Width();
        run.undoHeight = undo->Height();
        run.undoColors = undo->ColorCount();
    }
    {
        CWaitCursor wait;
        CResultsOf results(v);
        Guarded(v, [&] { dornakell::analysis::OnLiftingAnalysis(run); });
    }
    return 1;
}

int OnClassicAnalysis(CDornakellView& v) {
    dornakell::settings::AnalysisViewState& state = v.Analysis();
    if (state.running) return 1;
    CParametersDlg& dlg = v.Owned<CParametersDlg>();
    state.m_strSourceName = v.m_strSourceName;
    dornakell::ClassicRun run(dlg.Data(), state, v.Classic(), v.State(), v.Host());
    if (const dornakell::CDibImage* img = v.Image()) {
        run.rasterWidth = img->Width();
        run.rasterHeight = img->Height();
    }
    run.keepMarked = true;  // for "Zapisz kandydatów…" in the result window
    {
        CWaitCursor wait;
        CResultsOf results(v);
        Guarded(v, [&] { dornakell::OnClassicAnalysis(run); });
    }
    const size_t pixels = static_cast<size_t>(run.width) * static_cast<size_t>(run.height);
    if (run.completed && run.markedBytes.size() == pixels && pixels > 0) {
        dornakell::evaluation::CandidateFile file;
        file.image = v.m_strSourceName;
        file.width = run.width;
        file.height = run.height;
        file.candidates = dornakell::evaluation::FindCandidates(run.markedBytes.data(), run.width, run.height);
        for (const auto& r : run.results)
            if (r.kind != dornakell::ClassicResultKind::Transform) RememberCandidates(r.path, file);
    }
    return 1;
}
