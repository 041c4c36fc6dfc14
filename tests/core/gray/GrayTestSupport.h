#pragma once
// Helpers shared by the gray and document tests: the recording Host, the
// scratch folder (both from support/) and the MIAS files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RecordingHost.h"
#include "support/Scratch.h"

namespace dktest {

// The MIAS mammograms next to the repository, or "" when absent.
inline std::string MiasFile(const std::string& name) {
    std::string p = std::string(DK_SHARED_DATA) + "/mias/" + name;
    return std::filesystem::exists(p) ? p : std::string();
}

} // namespace dktest
