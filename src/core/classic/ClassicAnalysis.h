#pragma once
// The classical analysis ("Pomoc w Diagnozie"), as the dialog's
// "P&olicz i pokaz" (WM_USER+2) runs it: decompose the examined picture with
// the chosen filter bank, optionally enhance microcalcifications, rebuild,
// report MSE and PSNR in the dialog, and open two result pictures: the
// coefficient plane, and the rebuilt picture (dark pixels blackened when
// "Nacieki" is checked) or its overlay on the input ("Wykrywanie").
//
// Core code: the desktop program and the command line only call it.
// "Wykrywanie"'s coefficient screening changes no value and is omitted; the
// check box keeps its meaning here (it selects the overlay result).
#include <cstdint>
#include <string>
#include <vector>

#include "settings/AnalysisViewState.h"
#include "settings/ParametersSettings.h"
#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell {

// What a view keeps for this analysis beyond the shared analysis state
// (running minimum and maximum, the view's own path m_strSourceName).
struct ClassicViewState {
    // Numbers the result files; 1 when the view is created.
    int resultCounter = 1;
};

enum class ClassicResultKind { Transform, Overlay, Inverse };
const char* ClassicResultKindName(ClassicResultKind k);  // "transform", "overlay", "inverse"

struct ClassicResult {
    ClassicResultKind kind;
    std::string path;
    std::vector<uint8_t> pixels;  // with keepPlanes: what the file holds, row 0 of the plane first
};

// Everything one run touches, owned by the caller.
struct ClassicRun {
    ClassicRun(settings::ParametersSettings& d, settings::AnalysisViewState& v, ClassicViewState& c,
               AppState& a, Host& h)
        : dlg(d), view(v), classic(c), app(a), host(h) {}
    settings::ParametersSettings& dlg;
    settings::AnalysisViewState& view;  // m_fMin, m_fMax, m_strSourceName (the view's own path)
    ClassicViewState& classic;
    AppState& app;                      // currentImagePath
    Host& host;
    // The view's picture size: the size of a RAW source.
    int rasterWidth = 0, rasterHeight = 0;
    // Folder of the result files; empty = the private temporary folder.
    // aaa.pgm always goes to the private folder.
    std::string resultDir;

    // What the run did.
    std::vector<ClassicResult> results;  // in the order written
    std::string sourcePath;              // the file analysed
    int width = 0, height = 0;
    int depth = 8;                       // bits of the analysed values
    bool completed = false;              // both results written

    // With keepPlanes, for the evaluation and the Python module: the
    // analysed plane, the coefficients as the inverse transform takes them,
    // the rebuilt one before step 13's marking (the enhanced picture with
    // "Mikrozwapnienia"), the marked picture of step 13, and each result's
    // pixels (ClassicResult::pixels). keepMarked alone keeps only the marked
    // picture (the regions of "Zapisz kandydatów…").
    bool keepPlanes = false, keepMarked = false;
    std::vector<float> inputPlane, coefficientPlane, rebuiltPlane;
    std::vector<uint8_t> markedBytes;
};

// WM_USER+2. Returns 1 in every case; ignored while a run of the view is
// active. Errors of the gray reader (FatalError) propagate.
int OnClassicAnalysis(ClassicRun& run);

// The texts of the analysis.
namespace classictexts {
inline const char* TransformShown() { return "Po klasycznej transformacie"; }
inline const char* OverlayShown() { return "Próba znalezienia patologii"; }
inline const char* InverseShown() { return "Po klasycznej, odwrotnej transformacie"; }
inline const char* TransformFile() { return "Po klasycznej transformacie"; }
inline const char* OverlayFile() { return "Próba znalezienia patologii"; }
inline const char* InverseFile() { return "Po odwrotnej klasycznej transformacie"; }
// PSNR of an exact rebuild (this analysis writes it without the accent).
inline const char* Infinite() { return "Nieskonczone"; }
} // namespace classictexts

// The result file name (no folder): prefix + counter + ".syy".
std::string ClassicResultFileName(ClassicResultKind k, int counter);
// The PSNR text of the "Error measures" step (docs/analyses.md) from the
// float sum of squared differences.
std::string ClassicPsnrText(float mse);

} // namespace dornakell
