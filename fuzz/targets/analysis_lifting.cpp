// The lifting analysis as the parameter dialog's "&OK" runs it, on a small
// picture read from the input (a PGM): the first bytes past the picture
// choose N, Nt and the level count. A header that passes the reader must
// not make the analysis allocate by its longest side, read outside a plane
// or end the process.
#include <filesystem>

#include "FuzzSupport.h"
#include "analysis/LiftingAnalysis.h"
#include "dicom/DeepFiles.h"
#include "lifting/files/Readers.h"
#include "lifting/support/ImgMem.h"
#include "gray/PgmFile.h"
#include "session/AppState.h"
#include "session/FatalError.h"
#include "session/Host.h"
#include "settings/ParametersSettings.h"

using namespace dornakell;

namespace {
// Pictures analysed: up to 2^16 pixels, narrow ones up to 16384 long. The
// picture is read first by the readers the analysis uses (their parsers
// differ from one another), so a header of a few bytes claiming millions
// of pixels holds no run for minutes; the reader targets read those.
constexpr long long kMaxPixels = 1 << 16, kMaxSide = 16384;

bool Within(long long w, long long h) { return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels; }

bool SmallEnough(const std::string& path) {
    try {
        dicom::DeepInput deep = dicom::LoadDeepInput(path, false, 0, 0);
        if (deep.state == dicom::DeepInput::State::Ready) return Within(deep.width, deep.height);
        if (deep.state == dicom::DeepInput::State::Failed) return true;
        const int type = lifting::DetectFileType(path.c_str());
        if (type <= 0) return true;
        lifting::ScopedLiftImage image;
        if (lifting::ReadFile(path.c_str(), type, image.get()) == 0) return true;
        return Within(image->width, image->height);
    } catch (const FatalError&) {
        return true;  // the analysis meets the same stop
    }
}
} // namespace

int FuzzAnalysisLifting(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const std::string path = fuzz::WriteInput("in.pgm", data + 3, size - 3);
    if (!SmallEnough(path)) return 0;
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
