/*
 * Checks a plot's file name and hands the drawing to the plot module. With DORNAKELL_HAVE_PLOT
 * both writers fetch the module's function table and call through it; without it the same two
 * functions just report failure, so callers need no conditional code. A false return comes with
 * its reason in error, where the caller may pass null if it does not want the text from here.
 */
#include "EvaluationOutputs.h"

#include <cctype>

#include "Cli.h"
#ifdef DORNAKELL_HAVE_PLOT
#include "plot/Module.h"
#endif

namespace dornakell::cli {

void CheckPlotName(const std::string& path) {
    std::string l = path;
    // Lowers a copy, so the message below shows the name as typed. The cast matters because
    // tolower is undefined for negative char values.
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Five characters mean at least one before the extension: ".svg" is refused, "a.SVG" passes.
    // The test also keeps size() - 4 from wrapping below zero.
    if (l.size() < 5 || (l.compare(l.size() - 4, 4, ".svg") != 0 && l.compare(l.size() - 4, 4, ".png") != 0))
        throw UsageError("--plot: " + path + ": the name must end in .svg or .png");
}

#ifdef DORNAKELL_HAVE_PLOT
// The drawing is opened only now (Modules.h).
bool WriteFrocPlot(const std::string& path, const evaluation::FrocResult& r, const std::string& legend, int width,
                   int height, std::string* error) {
    std::string why;
    const plot::ModuleTable* m = plot::Module(&why);
    // No table means the module could not be opened, and why then holds the loader's reason.
    if (!m) {
        if (error) *error = path + ": " + why;
        return false;
    }
    // The inner braces make a list with a single curve: its legend, its points and the marked
    // values from r.
    return m->saveFrocPlot(path, {{legend, r.froc, r.at}}, width, height, error);
}
bool WriteEvaluationReport(const std::string& dir, const evaluation::TruthSet& truth,
                           const std::vector<evaluation::CandidateFile>& files, const evaluation::FrocResult& r,
                           const std::string& legend, std::string* error) {
    std::string why;
    const plot::ModuleTable* m = plot::Module(&why);
    // Fails as WriteFrocPlot does, but the message names the folder.
    if (!m) {
        if (error) *error = dir + ": " + why;
        return false;
    }
    return m->writeReport(dir, truth, files, r, legend, error);
}
#else
bool WriteFrocPlot(const std::string& path, const evaluation::FrocResult&, const std::string&, int, int,
                   std::string* error) {
    if (error) *error = path + ": this program was built without Qt's painting (Qt6 Gui and Svg)";
    return false;
}
bool WriteEvaluationReport(const std::string& dir, const evaluation::TruthSet&,
                           const std::vector<evaluation::CandidateFile>&, const evaluation::FrocResult&,
                           const std::string&, std::string* error) {
    if (error) *error = dir + ": this program was built without Qt's painting (Qt6 Gui and Svg)";
    return false;
}
#endif

} // namespace dornakell::cli
