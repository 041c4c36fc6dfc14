// "lift": the lifting analysis as the parameter dialog's "&OK" runs it, with
// the dialog's starting values changed by the options.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Cli.h"
#include "CliCommon.h"
#include "EvaluationCli.h"
#include "SettingOptions.h"
#include "analysis/LiftingAnalysis.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"
#include "session/SafeFile.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

using namespace dornakell::analysis;
using namespace dornakell::settings;

// The arithmetic choices "or|and|off" of the settings table.
constexpr Arith kArithChoices[] = {Arith::Or, Arith::And, Arith::Off};

// The usage line, then one line per setting of the table.
const char* Usage() {
    static const std::string usage =
        "lift IN --out-dir DIR [--raw-size W,H] [--raw-bits 8|16] [--pgm] [--truth FILE] [SETTINGS]\nSettings:\n" + OptionsUsage(CliCommand::Lift);
    return usage.c_str();
}

int Run(Args& args, Context& ctx) {
    auto outDir = args.Value("out-dir");
    if (!outDir || outDir->empty()) throw UsageError("--out-dir DIR is required");
    const auto rawSize = args.Value("raw-size");
    std::vector<long long> wh = {512, 512};
    if (rawSize) wh = ParseIntList(*rawSize, 2, 1, 65535, "--raw-size");
    // A 16-bit RAW scan is analysed from its values, as its window would be.
    ctx.state.bRaw16 = RawBitsOption(args);
    const bool pgmCopies = args.Flag("pgm");
    const auto truthFile = args.Value("truth");

    ParametersSettings dlg;
    AnalysisViewState view;
    OpenParametersDialog(dlg, view);

    // Every value first, so that a wrong one stops before any work. "Linear"
    // is stored after the arithmetic's click, which changes it.
    const SettingOptions options = ReadSettingOptions(args, CliCommand::Lift, PairRule::Exclusive);
    StoreSettingOptions(dlg, options, {"m_linear"});
    const bool mallatThreshold = options.Of("m_threshold").has_value();
    if (options.Of("m_pathologyLevel")) dlg.m_pathologiesOnly = 1;
    // The input is what is left once every option has taken its value.
    auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 1) throw UsageError("expected one input file (lift IN --out-dir DIR)");
    std::error_code pathError;
    const std::string input = std::filesystem::absolute(pos[0], pathError).lexically_normal().string();
    if (pos[0].empty() || pathError) throw UsageError("expected one input file (lift IN --out-dir DIR)");
    CheckInput(input);
    view.m_strSourceName = input;
    dlg.m_imageName = input;

    // The clicks, with their reminders.
    if (const int rule = options.ChoiceOf("rule"); rule >= 0) {
        const Rule r = static_cast<Rule>(rule);  // the choices in Rule's order
        if (r == Rule::SemiSoft)
            ctx.host.ShowMessage(SemiSoftReminder(), texts::AppCaption(), MessageIcon::Warning);
        SelectRule(dlg, r);
    }
    if (mallatThreshold) {
        ctx.host.ShowMessage(MallatReminder(), MallatReminderCaption(), MessageIcon::Information);
        dlg.m_thresholdOn = 1;
    }
    if (const int arith = options.ChoiceOf("arith"); arith >= 0) SelectArith(dlg, kArithChoices[arith]);
    StoreSettingOption(dlg, options, "m_linear");

    if (access(input.c_str(), R_OK) != 0) {
        ctx.host.ShowMessage(texts::CannotOpen(input), texts::AppCaption(), MessageIcon::Stop);
        throw Failure("");
    }
    // A truth that cannot be read stops the command before any result is written.
    std::optional<evaluation::TruthSet> truth;
    if (truthFile) truth = ReadTruthOrFail(*truthFile);
    std::error_code ec;
    std::filesystem::create_directories(*outDir, ec);
    const std::string dir = std::filesystem::absolute(*outDir, ec).lexically_normal().string();
    if (!std::filesystem::is_directory(dir, ec)) {
        ctx.host.ShowMessage(texts::CannotWrite(dir), texts::AppCaption(), MessageIcon::Stop);
        throw Failure("");
    }

    CheckInputNotAmongOutputs(input, dir);
    ctx.state.currentImagePath = input;
    LiftingRun run(dlg, view, ctx.state, ctx.host);
    run.resultDir = dir;
    run.dumpDir = dir;
    run.summariseFilterWarnings = false;  // every occurrence on standard error
    // The copies are made from the run's own pixels (never read back from
    // the folder, where a concurrent run may have replaced them), and land
    // with the results.
    run.pgmCopies = pgmCopies;
    run.keepFloatPlanes = truth.has_value();  // the enhancement reads them
    run.keepResultBytes = false;              // written to their files, never read again here
    run.undoWidth = static_cast<int>(wh[0]);
    run.undoHeight = static_cast<int>(wh[1]);
    run.undoColors = 256;
    OnLiftingAnalysis(run);

    const bool done = RunComplete(run);

    ctx.out.Set("image", input);
    ctx.out.Set("width", run.used.width);
    ctx.out.Set("height", run.used.height);
    ctx.out.Set("N", run.used.N);
    ctx.out.Set("Nt", run.used.Nt);
    ctx.out.Set("levels", run.used.levels);
    ctx.out.Set("depth", run.depth);
    ctx.out.Set("min", run.shownMin);
    ctx.out.Set("max", run.shownMax);
    ctx.out.Set("mse", dlg.m_mse);
    ctx.out.Set("psnr", dlg.m_psnrText);
    Json results = Json::Array();
    Json copies = Json::Array();
    for (const auto& r : run.results) {
        Json j = Json::Object();
        j.Set("kind", ResultKindName(r.kind));
        j.Set("file", r.path);
        results.Push(std::move(j));
        ctx.Print(std::string(ResultKindName(r.kind)) + "\t" + r.path);
        if (pgmCopies) copies.Push(Json(r.path + ".pgm"));
    }
    ctx.out.Set("results", std::move(results));
    if (pgmCopies) ctx.out.Set("copies", std::move(copies));
    if (!done) throw Failure("");
    const size_t pixels = static_cast<size_t>(run.used.width) * static_cast<size_t>(run.used.height);
    if (truth && view.m_pInputFloats.size() == pixels && view.m_pInverseFloats.size() == pixels)
        ctx.out.Set("enhancement", EnhancementJson(*truth, input, view.m_pInputFloats.data(),
                                                   view.m_pInverseFloats.data(), run.used.width, run.used.height));
    ctx.Print("MSE " + FormatFloat9(dlg.m_mse) + "  PSNR " + dlg.m_psnrText);
    return 0;
}

Register reg({"lift", "the lifting analysis of a picture (as the dialog's OK runs it)", Usage(), Run});

} // namespace
} // namespace dornakell::cli
