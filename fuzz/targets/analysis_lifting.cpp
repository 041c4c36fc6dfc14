// The lifting analysis as the parameter dialog's "&OK" runs it, on a small
// picture read from the input (a PGM): the first bytes past the picture
// choose N, Nt and the level count. A header that passes the reader must
// not make the analysis allocate by its longest side, read outside a plane
// or end the process.
#include <filesystem>

#include "FuzzSupport.h"
#include "analysis/LiftingAnalysis.h"
#include "gray/PgmFile.h"
#include "session/AppState.h"
#include "session/FatalError.h"
#include "session/Host.h"
#include "settings/ParametersSettings.h"

using namespace dornakell;

namespace {
// Pictures analysed: up to 2^16 pixels, narrow ones up to 16384 long.
constexpr long long kMaxPixels = 1 << 16, kMaxSide = 16384;
} // namespace

int FuzzAnalysisLifting(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const std::string path = fuzz::WriteInput("in.pgm", data + 3, size - 3);
    if (!fuzz::PgmClaimsAtMost(path, kMaxPixels, kMaxSide)) return 0;
    const int fd0 = fuzz::LowestFreeDescriptor();
    NullHost host;
    AppState state;
    settings::ParametersSettings dlg;
    settings::AnalysisViewState view;
    analysis::OpenParametersDialog(dlg, view);
    dlg.m_firstMoments = 2 * (data[0] % 4);
    dlg.m_secondMoments = 2 * (data[1] % 6);
    dlg.m_levels = data[2] % 10;
    view.m_strSourceName = path;
    dlg.m_imageName = path;
    state.currentImagePath = path;
    analysis::LiftingRun run(dlg, view, state, host);
    run.resultDir = run.dumpDir = fuzz::InputDir() + "/out";
    run.undoWidth = run.undoHeight = 512;
    run.undoColors = 256;
    std::error_code ec;
    std::filesystem::create_directories(run.resultDir, ec);
    try {
        analysis::OnLiftingAnalysis(run);
    } catch (const FatalError&) {
        // The lifting library's numbered stops (too few samples for the moments).
    }
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(analysis_lifting, FuzzAnalysisLifting);
