// The module's one entry point: the table of what it draws.
#include "plot/Module.h"

extern "C" __attribute__((visibility("default"))) const dornakell::plot::ModuleTable* dornakell_plot_module()
{
    static const dornakell::plot::ModuleTable table{sizeof(dornakell::plot::ModuleTable),
                                                    &dornakell::plot::SaveFrocPlot, &dornakell::plot::WriteReport};
    return &table;
}
