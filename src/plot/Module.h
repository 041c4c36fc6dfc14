#pragma once
// The plot and the report as the command line opens them (dornakell-plot.so),
// so that only the commands that draw load Qt's painting. The desktop
// program links them.
#include <cstdint>
#include <string>

#include "plot/FrocPlot.h"
#include "plot/Report.h"

namespace dornakell::plot {

struct ModuleTable {
    uint32_t size = sizeof(ModuleTable);   // a module of another build does not match
    decltype(&SaveFrocPlot) saveFrocPlot = nullptr;
    decltype(&WriteReport) writeReport = nullptr;
};

// The module's table, or nullptr with *why set (one line). Defined by the
// program that opens the module.
const ModuleTable* Module(std::string* why);

} // namespace dornakell::plot
