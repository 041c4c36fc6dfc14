#pragma once
// The evaluation report: DIR/index.html with the FROC curve (froc.svg and
// froc.png), the figures, and for each image a thumbnail (thumbs/*.png) with
// the truth drawn in green and the candidates in red.
#include <string>
#include <vector>

#include "evaluation/Froc.h"

namespace dornakell::plot {

// False with *error set when the folder or a file cannot be written. A
// picture that cannot be read gets a gray thumbnail of its size.
bool WriteReport(const std::string& dir, const evaluation::TruthSet& truth,
                 const std::vector<evaluation::CandidateFile>& files, const evaluation::FrocResult& result,
                 const std::string& legend, std::string* error);

} // namespace dornakell::plot
