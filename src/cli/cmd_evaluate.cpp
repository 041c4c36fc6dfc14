// "evaluate": the FROC evaluation of candidate files against a truth file.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "Cli.h"
#include "EvaluationCli.h"
#include "EvaluationOutputs.h"
#include "evaluation/Froc.h"
#include "evaluation/TextFile.h"

namespace dornakell::cli {
namespace {

namespace fs = std::filesystem;
using namespace dornakell::evaluation;

// Scores candidate files against a truth file and reports the FROC curve, the sensitivities at
// chosen false-positive rates and a row per image. Run loads the truth, narrows it to the wanted
// classes, expands folders into candidate files, reads them and passes everything to EvaluateFroc.
// The one FrocResult that comes back feeds the JSON fields, the optional CSV, plot and report, and
// the printed lines, so these agree with each other. Output files are written after the evaluation
// has succeeded.
const char* kUsage =
    "evaluate --truth FILE --candidates FILE.json... [--classes CALC,CIRC,...] [--fp-rates 0.5,1,2,4]\n"
    "         [--plot OUT.svg|OUT.png] [--csv OUT.csv] [--report DIR] [--label TEXT]\n"
    "         [--plot-size W,H (64..8192, default 640,480)]\n"
    "  FILE: the MIAS Info.txt layout, a CSV (image,x,y,radius[,label] or\n"
    "  image,x1,y1,x2,y2[,label] or image,mask[,label]) or a folder of mask pictures.\n"
    "  A folder given as a candidate file stands for its *.json files.";

// Empty parts are dropped, so "CALC,,CIRC," gives two names and "," gives none; callers have to
// test for an empty result. Spaces are kept as part of a name.
std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}

// Rates keep the order and the repeats of the text. A text such as "," passes the loop without a
// number, which is why the empty list is tested afterwards.
std::vector<double> ParseRates(const std::string& text) {
    std::vector<double> rates;
    for (const auto& p : SplitCommas(text)) rates.push_back(ParseDouble(p, 0, 1e9, "--fp-rates"));
    if (rates.empty()) throw UsageError("--fp-rates: expected numbers such as 0.5,1,2,4");
    return rates;
}

// The candidate files named, a folder standing for its *.json files (sorted).
std::vector<std::string> CandidatePaths(const std::vector<std::string>& given) {
    // The order of the arguments is kept and sorting is done within each folder: b.json followed
    // by a folder holding z.json and a.json gives b.json, a.json, z.json. A file named twice stays
    // in twice.
    std::vector<std::string> out;
    for (const auto& g : given) {
        std::error_code ec;
        // With an error code the test does not throw. A path that does not exist counts as no
        // folder and is passed on, so the complaint comes when the file is read.
        if (!fs::is_directory(g, ec)) {
            out.push_back(g);
            continue;
        }
        std::vector<std::string> inDir;
        // The folder is not searched recursively, and the extension must be lower case.
        // increment(ec) reports a failure through ec, where ++ would throw.
        for (fs::directory_iterator it(g, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".json" && it->is_regular_file(ec)) inDir.push_back(it->path().string());
        // A folder that could not be opened or stepped through fails the command, so a partial
        // listing is not evaluated as if it were complete.
        if (ec) throw Failure("cannot list the folder " + g);
        // Directory iteration has no specified order; sorting makes repeated runs read the files
        // in the same order.
        std::sort(inDir.begin(), inDir.end());
        out.insert(out.end(), inDir.begin(), inDir.end());
    }
    return out;
}

// Copies the curve point by point in the order of r.froc, with the same three values as the CSV
// columns; an empty curve gives an empty array.
Json PointsJson(const FrocResult& r) {
    Json froc = Json::Array();
    for (const auto& p : r.froc) {
        Json j = Json::Object();
        j.Set("threshold", Json::Float9(p.threshold));
        j.Set("fpi", Json::Float9(p.fpi));
        j.Set("sensitivity", Json::Float9(p.sensitivity));
        froc.Push(std::move(j));
    }
    return froc;
}

// Plot name, sizes and empty output names are checked before the truth is read, so such a mistake
// costs no evaluation. The exception is an empty --classes list, which is noticed once the truth
// has been loaded.
int Run(Args& args, Context& ctx) {
    const auto truthPath = args.Value("truth");
    auto candidates = args.Values("candidates");
    const auto classes = args.Value("classes");
    const auto ratesText = args.Value("fp-rates");
    const auto plot = args.Value("plot");
    const auto csv = args.Value("csv");
    const auto report = args.Value("report");
    const auto label = args.Value("label");
    const auto plotSize = args.Value("plot-size");
    // "--candidates a.json b.json ...": the files after the first are positionals.
    for (auto& p : args.Positionals()) candidates.push_back(p);
    args.Finish();
    if (!truthPath) throw UsageError("--truth FILE is required");
    if (candidates.empty()) throw UsageError("--candidates FILE.json... is required");
    const std::vector<double> rates = ratesText ? ParseRates(*ratesText) : std::vector<double>{0.5, 1, 2, 4};
    if (plot) CheckPlotName(*plot);
    std::vector<long long> size = {640, 480};
    if (plotSize) size = ParseIntList(*plotSize, 2, 64, 8192, "--plot-size");
    if (csv && csv->empty()) throw UsageError("--csv needs a file name");
    if (report && report->empty()) throw UsageError("--report needs a folder");

    TruthSet truth = ReadTruthOrFail(*truthPath);
    if (classes) {
        const auto list = SplitCommas(*classes);
        if (list.empty()) throw UsageError("--classes: expected names such as CALC,CIRC");
        // The truth set is narrowed in place before the evaluation, so the results are computed
        // against the kept labels. Repeated names collapse in the set.
        truth.KeepLabels(std::set<std::string>(list.begin(), list.end()));
    }
    const auto paths = CandidatePaths(candidates);
    // Names were given, as tested above, but folders without .json files can still leave nothing
    // to read.
    if (paths.empty()) throw Failure("no candidate files");
    // Sized in advance so that files[i] belongs to paths[i]; the first file that cannot be read
    // stops the command.
    std::vector<CandidateFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string err;
        if (!ReadCandidateFile(paths[i], files[i], &err)) throw Failure("candidate file " + err);
    }
    FrocResult r;
    try {
        r = EvaluateFroc(truth, files, rates);
    } catch (const std::invalid_argument& e) {
        // Input that the evaluation rejects with invalid_argument becomes an ordinary command
        // failure; other exceptions pass through unchanged.
        throw Failure(e.what());
    }

    ctx.out.Set("truth", *truthPath);
    ctx.out.Set("images", r.images);
    ctx.out.Set("lesions", r.lesions);
    ctx.out.Set("unlocalised", r.unlocalised);
    ctx.out.Set("candidates", r.candidates);
    ctx.out.Set("froc", PointsJson(r));
    Json at = Json::Array();
    for (const auto& a : r.at) {
        Json j = Json::Object();
        j.Set("fpi", Json::Float9(a.fpi));
        j.Set("sensitivity", Json::Float9(a.sensitivity));
        at.Push(std::move(j));
    }
    ctx.out.Set("at", std::move(at));
    Json rows = Json::Array();
    for (const auto& row : r.perImage) {
        Json j = Json::Object();
        j.Set("image", row.image);
        j.Set("lesions", row.lesions);
        j.Set("found", row.found);
        j.Set("false_positives", row.falsePositives);
        rows.Push(std::move(j));
    }
    ctx.out.Set("per_image", std::move(rows));

    if (csv) {
        std::string text = "threshold,fpi,sensitivity\n";
        for (const auto& p : r.froc)
            text += Number9(p.threshold) + "," + Number9(p.fpi) + "," + Number9(p.sensitivity) + "\n";
        std::string err;
        // The text is complete before it is written in one call, and the csv field is set after
        // success, so its presence means that the file was written. The plot and report fields
        // follow the same rule.
        if (!WriteTextAtomically(*csv, text, &err)) throw Failure(err);
        ctx.out.Set("csv", *csv);
    }
    // Shared by the plot and the report. The presence of --label decides, so an empty label
    // replaces the default text too.
    const std::string legend = label ? *label : "candidates (" + std::to_string(r.images) + " images)";
    if (plot) {
        std::string err;
        // The narrowing to int is harmless because both sides were limited to 64 to 8192.
        if (!WriteFrocPlot(*plot, r, legend, static_cast<int>(size[0]), static_cast<int>(size[1]), &err)) throw Failure(err);
        ctx.out.Set("plot", *plot);
    }
    if (report) {
        std::string err;
        if (!WriteEvaluationReport(*report, truth, files, r, legend, &err)) throw Failure(err);
        // The field names the page inside the folder, not the folder given on the command line.
        ctx.out.Set("report", (fs::path(*report) / "index.html").string());
    }

    ctx.Print("images " + std::to_string(r.images) + ", lesions " + std::to_string(r.lesions) + " (unlocalised " +
              std::to_string(r.unlocalised) + "), candidates " + std::to_string(r.candidates));
    for (const auto& a : r.at)
        ctx.Print("sensitivity at " + Number9(a.fpi) + " FPI: " + Number9(a.sensitivity));
    return 0;
}

// kUsage is set from a string literal before dynamic initialisation begins, so it is ready when
// this constructor reads it.
Register reg({"evaluate", "FROC evaluation of candidate files against a truth file", kUsage, Run});

} // namespace
} // namespace dornakell::cli
