#pragma once
// What the commands share for the evaluation: reading a truth file (a
// Failure naming it when it cannot be read) and the enhancement figures as JSON.
#include <string>

#include "Cli.h"
#include "evaluation/Enhancement.h"
#include "evaluation/Truth.h"

namespace dornakell::cli {

evaluation::TruthSet ReadTruthOrFail(const std::string& path);

// {"lesions": [{"lesion", "x", "y", "radius", "contrast_input",
// "contrast_result", "cii", "cnr"}], "unlocalised", "means": {...}} of
// the image at imagePath (height rows high), on its input and result planes.
Json EnhancementJson(const evaluation::TruthSet& truth, const std::string& imagePath, const float* input,
                     const float* result, int width, int height);

} // namespace dornakell::cli
