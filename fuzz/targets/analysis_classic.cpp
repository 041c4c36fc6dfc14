// The classical analysis as "Transformata Klasyczna" runs it, on a small
// picture read from the input (a PGM): the first bytes past the picture
// choose the bank and the level count. A header that passes the reader must
// not make the analysis allocate by its longest side, read outside a plane
// or end the process.
#include <filesystem>

#include "FuzzSupport.h"
#include "classic/ClassicAnalysis.h"
#include "classic/FilterTable.h"
#include "session/AppState.h"
#include "session/FatalError.h"
#include "session/Host.h"
#include "settings/ParametersSettings.h"

using namespace dornakell;

namespace {
// Pictures analysed: up to 2^16 pixels, narrow ones up to 16384 long.
constexpr long long kMaxPixels = 1 << 16, kMaxSide = 16384;
} // namespace

int FuzzAnalysisClassic(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string path = fuzz::WriteInput("in.pgm", data + 2, size - 2);
    if (!fuzz::PgmClaimsAtMost(path, kMaxPixels, kMaxSide)) return 0;
    const int fd0 = fuzz::LowestFreeDescriptor();
    NullHost host;
    AppState state;
    settings::ParametersSettings dlg;
    settings::ApplyInitialValues(dlg, path);
    dlg.m_select = 1 + data[0] % FilterTable::kCount;
    const auto& e = FilterTable::Get().Entry(dlg.m_select);
    settings::SelectFilter(dlg, dlg.m_select - 1, e.listText, e.description, e.number);
    dlg.m_classicLevels = data[1] % 12;
    settings::AnalysisViewState view;
    view.m_strSourceName = path;
    state.currentImagePath = path;
    ClassicViewState classic;
    ClassicRun run(dlg, view, classic, state, host);
    run.resultDir = fuzz::InputDir() + "/out";
    std::error_code ec;
    std::filesystem::create_directories(run.resultDir, ec);
    try {
        OnClassicAnalysis(run);
    } catch (const FatalError&) {
        // The readers' own stops (a parse error).
    }
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(analysis_classic, FuzzAnalysisClassic);
