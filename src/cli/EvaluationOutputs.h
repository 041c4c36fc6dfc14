#pragma once
// The evaluation's pictures: the plot and the report, drawn by the plot
// library when the program is built with it.
#include <string>
#include <vector>

#include "evaluation/Froc.h"

namespace dornakell::cli {

// A UsageError unless the name ends in .svg or .png.
void CheckPlotName(const std::string& path);
bool WriteFrocPlot(const std::string& path, const evaluation::FrocResult& r, const std::string& legend, int width,
                   int height, std::string* error);
bool WriteEvaluationReport(const std::string& dir, const evaluation::TruthSet& truth,
                           const std::vector<evaluation::CandidateFile>& files, const evaluation::FrocResult& r,
                           const std::string& legend, std::string* error);

} // namespace dornakell::cli
