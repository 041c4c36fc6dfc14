// "classic": the classical analysis as "P&olicz i pokaz" runs it in IN's new
// window, with the dialog's starting values changed by the options.
#include <filesystem>
#include <system_error>

#include "Cli.h"
#include "CliCommon.h"
#include "EvaluationCli.h"
#include "SettingOptions.h"
#include "settings/ParametersSettings.h"
#include "classic/ClassicAnalysis.h"
#include "classic/FilterTable.h"
#include "evaluation/Candidates.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

// The usage line, then one line per setting of the table.
const char* Usage() {
    static const std::string usage = "classic IN --out-dir DIR [--raw-size W,H] [--raw-bits 8|16] [SETTINGS] [--candidates FILE.json] "
                                     "[--truth FILE] [--json]\nSettings:\n" +
                                     settings::OptionsUsage(settings::CliCommand::Classic);
    return usage.c_str();
}

int Run(Args& args, Context& ctx) {
    const auto outDir = args.Value("out-dir");
    const auto rawText = args.Value("raw-size");
    ctx.state.bRaw16 = RawBitsOption(args);
    // Of "--x" and "--no-x" the later one on the line wins.
    const SettingOptions options = ReadSettingOptions(args, settings::CliCommand::Classic, PairRule::LastWins);
    const auto candidatesFile = args.Value("candidates");
    const auto truthFile = args.Value("truth");
    const auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 1) throw UsageError("expected one input file IN");
    if (!outDir) throw UsageError("--out-dir DIR is required");
    std::vector<long long> rawSize = {512, 512};
    if (rawText) rawSize = ParseIntList(*rawText, 2, 1, 1 << 20, "--raw-size");
    if (rawSize[0] * rawSize[1] > kMaxGrayPixels)
        throw UsageError("--raw-size: " + *rawText + ": picture too large");

    std::error_code ec;
    const std::string image = std::filesystem::absolute(pos[0], ec).lexically_normal().string();
    if (ec) throw UsageError("cannot resolve " + pos[0]);
    CheckInput(image);

    // The dialog as command 32808 and its initialisation leave it, then the options.
    settings::ParametersSettings dlg;
    settings::ApplyInitialValues(dlg, image);
    StoreSettingOptions(dlg, options);
    if (options.Of("m_select")) {
        // The bank is chosen as its item of the filter list is.
        const auto& e = FilterTable::Get().Entry(dlg.m_select);
        settings::SelectFilter(dlg, dlg.m_select - 1, e.listText, e.description, e.number);
    }

    if (candidatesFile && candidatesFile->empty()) throw UsageError("--candidates needs a file name");
    // A truth that cannot be read stops the command before any result is written.
    std::optional<evaluation::TruthSet> truth;
    if (truthFile) truth = ReadTruthOrFail(*truthFile);

    std::filesystem::create_directories(*outDir, ec);
    if (!std::filesystem::is_directory(*outDir, ec)) throw Failure(texts::CannotWrite(*outDir));
    CheckInputNotAmongOutputs(image, *outDir);

    // IN's new window: its path is the current image path and its own path.
    settings::AnalysisViewState view;
    view.m_strSourceName = image;
    ctx.state.currentImagePath = image;
    ClassicViewState classic;
    ClassicRun run(dlg, view, classic, ctx.state, ctx.host);
    run.resultDir = *outDir;
    run.rasterWidth = static_cast<int>(rawSize[0]);
    run.rasterHeight = static_cast<int>(rawSize[1]);
    run.keepPlanes = truth.has_value();
    run.keepMarked = candidatesFile.has_value();
    OnClassicAnalysis(run);  // the PGM reader's parse error is shown by main

    ctx.out.Set("image", image);
    ctx.out.Set("bank", dlg.m_select);
    ctx.out.Set("levels", dlg.m_classicLevels);
    ctx.out.Set("depth", run.depth);
    ctx.out.Set("mse", dlg.m_mse);
    ctx.out.Set("psnr", dlg.m_psnrText);
    Json results = Json::Array();
    for (const auto& r : run.results) {
        Json j = Json::Object();
        j.Set("kind", ClassicResultKindName(r.kind));
        j.Set("file", r.path);
        results.Push(std::move(j));
        ctx.Print(std::string(ClassicResultKindName(r.kind)) + ": " + r.path);
    }
    ctx.out.Set("results", std::move(results));
    if (!run.completed) throw Failure("");
    const size_t pixels = static_cast<size_t>(run.width) * static_cast<size_t>(run.height);
    if (truth && run.inputPlane.size() == pixels && run.rebuiltPlane.size() == pixels)
        ctx.out.Set("enhancement", EnhancementJson(*truth, image, run.inputPlane.data(), run.rebuiltPlane.data(),
                                                   run.width, run.height));
    if (candidatesFile) {
        evaluation::CandidateFile cf;
        cf.image = image;
        cf.width = run.width;
        cf.height = run.height;
        if (run.markedBytes.size() == pixels)
            cf.candidates = evaluation::FindCandidates(run.markedBytes.data(), run.width, run.height);
        std::string err;
        const auto parent = std::filesystem::path(*candidatesFile).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (!evaluation::WriteCandidateFile(*candidatesFile, cf, &err)) {
            ctx.host.ShowMessage(texts::CannotWrite(*candidatesFile), texts::AppCaption(), MessageIcon::Stop);
            throw Failure("");
        }
        ctx.out.Set("candidates", *candidatesFile);
        ctx.out.Set("candidate_count", static_cast<long long>(cf.candidates.size()));
        ctx.Print("candidates: " + std::to_string(cf.candidates.size()) + " in " + *candidatesFile);
    }
    ctx.Print("MSE: " + FormatFloat9(dlg.m_mse) + "  PSNR: " + dlg.m_psnrText);
    return 0;
}

Register reg({"classic", "the classical analysis (filter bank, diagnosis aid) of a gray image", Usage(), Run});

} // namespace
} // namespace dornakell::cli
