#pragma once
// The lifting analysis as the dialog's "&OK" runs it: the settings snapshot,
// the checks before the run in their order, and the run itself (read, forward
// transform, coefficient steps, result windows, inverse, quality, image
// arithmetic). Core code: it reports through the Host, so the desktop program,
// the command line and the tests run the same steps with the same texts.
// Fatal errors of the lifting library propagate as dornakell::FatalError.
#include <string>
#include <vector>

#include "analysis/FilterApi.h"
#include "settings/AnalysisViewState.h"
#include "settings/ParametersSettings.h"
#include "analysis/Results.h"
#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell::analysis {

// The settings snapshot of one run.
struct LiftingParams {
    std::string fileName;
    int width = 0;
    int height = 0;
    int N = 0;
    int Nt = 0;
    int levels = 0;
    int scalingKind = 0;        // 0 "Linear", 1 "Circular"
    int filterScalingMode = 0;  // 2 when either is checked
    bool scaleImage = false;
    bool mallat = false;
};

struct ResultRecord {
    ResultKind kind;
    std::string path;
    bool sameWindow = false;    // shown in the analysing window (file kept)
    // The result's pixels (rows top first, width x height) when the run was
    // asked to keep them, so copies need not read the file back.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

// Everything one run touches, passed explicitly.
struct LiftingRun {
    LiftingRun(settings::ParametersSettings& d, settings::AnalysisViewState& v, AppState& a, Host& h)
        : dlg(d), view(v), app(a), host(h) {}
    settings::ParametersSettings& dlg;
    settings::AnalysisViewState& view;
    AppState& app;
    Host& host;
    // The analysing window, for "Pokaż Wszystko w jednym oknie" (may be null).
    ResultWindow* window = nullptr;
    // Folder of the result bitmaps and of in_place.m; empty = the private
    // temporary folder. aaa.pgm always goes to the private folder.
    std::string resultDir;
    std::string dumpDir;
    // "Błąd FLWTFilter1DC  ": true = once per run with the count (desktop),
    // false = every occurrence (command line).
    bool summariseFilterWarnings = true;
    // Keep each result's pixels in its record (for copies made from memory).
    bool keepPixels = false;
    // Also an upright 8-bit PGM of each result, RESULT + ".pgm", written with
    // the results (they land together).
    bool pgmCopies = false;
    // Keep the float copies of the coefficients and of the reconstruction in
    // the view (the desktop and the Python binding read them); the command
    // line asks for them only when it measures the enhancement. Without them
    // the input's copy is left out too when its bytes hold it exactly.
    bool keepFloatPlanes = true;
    // Keep the forward and inverse results' bytes in the view (the desktop
    // and the Python binding read them). Without them (the command line) a
    // result is written from the plane row by row, the forward one before
    // the inverse transform changes the plane, and no picture-sized buffer
    // holds it; the reconstruction's bytes are still made when the image
    // arithmetic needs them (in the forward result's memory when there is
    // one). Only without a window, kept pixels and PGM copies, which show or
    // copy the bytes.
    bool keepResultBytes = true;
    // The window's picture (its undo copy) for a RAW scan: its size and
    // colour count are the analysed picture's.
    int undoWidth = 0, undoHeight = 0, undoColors = 0;
    // Set by the run: the window is a 16-bit RAW scan (analysed from its
    // values), and the bits of the analysed values (8 for 8-bit sources).
    bool raw16Scan = false;
    int depth = 8;

    // What the run did (filled as it goes).
    LiftingParams used;                 // the snapshot as the run used it
    std::vector<ResultRecord> results;  // in the order written
    bool started = false;               // RunLiftingAnalysis was entered
    float shownMin = 0, shownMax = 0;   // the values behind "Min:" and "Max:"
};

// WM_USER: fills the snapshot, converts a RAW scan to aaa.pgm, makes the
// checks and runs. Ignored (returns 1, nothing done) while a run is active.
int OnLiftingAnalysis(LiftingRun& run);
// The run proper, on its own copy of the snapshot.
void RunLiftingAnalysis(LiftingRun& run, LiftingParams params);
// The run went through: every result it was asked for (the reconstruction,
// and the OR / AND pictures when chosen) was written.
bool RunComplete(const LiftingRun& run);

// The plane as the body of a matrix, one row per line (" %3.4f," between,
// " %3.4f;\n" at the end of a row). False when the file cannot be written.
bool WriteInPlaceDump(const float* plane, int width, int height, const std::string& path);

// The dialog's command 32808 on a view whose dialog has no window: its
// starting values with the view's source name.
inline void OpenParametersDialog(settings::ParametersSettings& s, const settings::AnalysisViewState& view) {
    ApplyInitialValues(s, view.m_strSourceName);
}

// "&Close": removes the RAW scan's PGM copy (a missing file is no error).
void DeleteTempPgm();

// Texts of the run.
namespace liftingtexts {
inline const char* BothScalings() { return "Nie można wybrać tych dwóch opcji jednocześnie"; }
inline const char* NoFile() { return "Couldn't find a file"; }
inline const char* FileErrorCaption() { return "Błąd z plikiem:"; }
inline const char* FormatErrorCaption() { return "Błąd z formatem pliku:"; }
inline const char* SizeErrorCaption() { return "Uwaga Błąd:"; }
inline const char* ForwardShown() { return "To jest obraz po Fast Lift Wavelet Transform 2D"; }
inline const char* InverseShown() { return "To jest obraz po Inverse Fast Lift Wavelet Transform 2D"; }
} // namespace liftingtexts

} // namespace dornakell::analysis
