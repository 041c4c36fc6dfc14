// "lift": the lifting analysis as the parameter dialog's "&OK" runs it, with
// the dialog's starting values changed by the options.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Cli.h"
#include "analysis/LiftingAnalysis.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

using namespace dornakell::analysis;
using namespace dornakell::settings;

const char* kUsage =
    "lift IN --out-dir DIR [--raw-size W,H] [--pgm] [SETTINGS]\n"
    "  --N n (0..20)  --Nt n (0..100)  --levels n (0..1000)\n"
    "  --threshold hard|soft|semisoft|garrote  --upper T1 (0..25.5)  --lower T2 (0..25.5)\n"
    "  --linear|--no-linear  --circular  --mallat|--no-mallat  --scale-image  --gamma G (0..1)\n"
    "  --show-transform|--no-show-transform  --gradients  --mallat-threshold T (0..255)\n"
    "  --predict-scale P (0..2.55)  --update-high H (0..2.55)  --update-low L (0..2.55)\n"
    "  --filter-start S1 (0..2)  --filter-spacing S2 (0..2)  --filter-value S3 (0..2)\n"
    "  --to-file  --beta-x B (-10..10)  --beta-y B (-10..10)  --disjoint\n"
    "  --pathologies P (0..500)  --equalize-coefficients  --arith or|and|off\n"
    "  --classic-levels L (0..100)";

// A value backed by a trackbar must lie in the trackbar's range.
float TrackbarOption(Args& args, const char* name, Trackbar t, std::optional<float> current = {}) {
    auto v = args.Value(name);
    if (!v) return current.value_or(0);
    const TrackbarInfo& i = TrackbarSpec(t);
    const double lo = static_cast<double>(i.minPos) / i.divisor, hi = static_cast<double>(i.maxPos) / i.divisor;
    return static_cast<float>(ParseDouble(*v, lo, hi, std::string("--") + name));
}

int IntOption(Args& args, const char* name, Field f, int current) {
    auto v = args.Value(name);
    if (!v) return current;
    FieldRange r = RangeOf(f);
    return static_cast<int>(ParseInt(*v, static_cast<long long>(r.lo), static_cast<long long>(r.hi),
                                     std::string("--") + name));
}

float RealOption(Args& args, const char* name, Field f, float current) {
    auto v = args.Value(name);
    if (!v) return current;
    FieldRange r = RangeOf(f);
    return static_cast<float>(ParseDouble(*v, r.lo, r.hi, std::string("--") + name));
}

// An upright 8-bit PGM of a result bitmap (whose rows are stored top first).
bool WritePgmCopy(const std::string& bmp, const std::string& pgm) {
    std::ifstream in(bmp, std::ios::binary);
    std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 1078) return false;
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    const uint32_t w = u32(18), h = u32(22);
    const size_t row = (static_cast<size_t>(w) + 3) / 4 * 4;
    if (b.size() < 1078 + row * h) return false;
    std::ofstream out(pgm, std::ios::binary | std::ios::trunc);
    out << "P5\n" << w << " " << h << "\n255\n";
    for (uint32_t y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(&b[1078 + y * row]), w);
    out.close();
    return static_cast<bool>(out);
}

int Run(Args& args, Context& ctx) {
    auto outDir = args.Value("out-dir");
    if (!outDir || outDir->empty()) throw UsageError("--out-dir DIR is required");
    const auto rawSize = args.Value("raw-size");
    std::vector<long long> wh = {512, 512};
    if (rawSize) wh = ParseIntList(*rawSize, 2, 1, 65535, "--raw-size");
    const bool pgmCopies = args.Flag("pgm");

    ParametersSettings dlg;
    AnalysisViewState view;
    OpenParametersDialog(dlg, view);

    // Every value first, so that a wrong one stops before any work.
    dlg.m_firstMoments = IntOption(args, "N", Field::FirstMoments, dlg.m_firstMoments);
    dlg.m_secondMoments = IntOption(args, "Nt", Field::SecondMoments, dlg.m_secondMoments);
    dlg.m_levels = IntOption(args, "levels", Field::Levels, dlg.m_levels);
    dlg.m_classicLevels = IntOption(args, "classic-levels", Field::ClassicLevels, dlg.m_classicLevels);
    dlg.m_betaX = RealOption(args, "beta-x", Field::BetaX, dlg.m_betaX);
    dlg.m_betaY = RealOption(args, "beta-y", Field::BetaY, dlg.m_betaY);
    dlg.m_gamma = RealOption(args, "gamma", Field::Gamma, dlg.m_gamma);
    dlg.m_upperThreshold = TrackbarOption(args, "upper", Trackbar::Upper, dlg.m_upperThreshold);
    dlg.m_lowerThreshold = TrackbarOption(args, "lower", Trackbar::Lower, dlg.m_lowerThreshold);
    dlg.m_predictScale = TrackbarOption(args, "predict-scale", Trackbar::PredictScale, dlg.m_predictScale);
    dlg.m_updateHigh = TrackbarOption(args, "update-high", Trackbar::UpdateHigh, dlg.m_updateHigh);
    dlg.m_updateLow = TrackbarOption(args, "update-low", Trackbar::UpdateLow, dlg.m_updateLow);
    dlg.m_filterStart = TrackbarOption(args, "filter-start", Trackbar::FilterStart, dlg.m_filterStart);
    dlg.m_filterSpacing = TrackbarOption(args, "filter-spacing", Trackbar::FilterSpacing, dlg.m_filterSpacing);
    dlg.m_filterValue = TrackbarOption(args, "filter-value", Trackbar::FilterValue, dlg.m_filterValue);
    const auto mallatThreshold = args.Value("mallat-threshold");
    if (mallatThreshold)
        dlg.m_threshold = static_cast<float>(ParseDouble(*mallatThreshold, 0, 255, "--mallat-threshold"));
    const auto pathologies = args.Value("pathologies");
    if (pathologies)
        dlg.m_pathologyLevel = static_cast<float>(ParseDouble(*pathologies, 0, 500, "--pathologies"));
    const auto threshold = args.Value("threshold");
    std::optional<Rule> rule;
    if (threshold) {
        if (*threshold == "hard") rule = Rule::Hard;
        else if (*threshold == "soft") rule = Rule::Soft;
        else if (*threshold == "semisoft") rule = Rule::SemiSoft;
        else if (*threshold == "garrote") rule = Rule::Garrote;
        else throw UsageError("--threshold: " + *threshold + ": expected hard, soft, semisoft or garrote");
    }
    const auto arith = args.Value("arith");
    std::optional<Arith> arithOp;
    if (arith) {
        if (*arith == "or") arithOp = Arith::Or;
        else if (*arith == "and") arithOp = Arith::And;
        else if (*arith == "off") arithOp = Arith::Off;
        else throw UsageError("--arith: " + *arith + ": expected or, and or off");
    }
    const bool linear = args.Flag("linear"), noLinear = args.Flag("no-linear");
    const bool mallat = args.Flag("mallat"), noMallat = args.Flag("no-mallat");
    const bool show = args.Flag("show-transform"), noShow = args.Flag("no-show-transform");
    if (linear && noLinear) throw UsageError("--linear and --no-linear exclude each other");
    if (mallat && noMallat) throw UsageError("--mallat and --no-mallat exclude each other");
    if (show && noShow) throw UsageError("--show-transform and --no-show-transform exclude each other");
    if (args.Flag("circular")) dlg.m_circular = 1;
    if (mallat) dlg.m_mallat = 1;
    if (noMallat) dlg.m_mallat = 0;
    if (show) dlg.m_showTransform = 1;
    if (noShow) dlg.m_showTransform = 0;
    if (args.Flag("scale-image")) dlg.m_scaleImage = 1;
    if (args.Flag("gradients")) dlg.m_gradients = 1;
    if (args.Flag("to-file")) dlg.m_toFile = 1;
    if (args.Flag("disjoint")) dlg.m_disjoint = 1;
    if (args.Flag("equalize-coefficients")) dlg.m_histEqualize = 1;
    if (pathologies) dlg.m_pathologiesOnly = 1;
    // The input is what is left once every option has taken its value.
    auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 1) throw UsageError("expected one input file (lift IN --out-dir DIR)");
    const std::string input = std::filesystem::absolute(pos[0]).lexically_normal().string();
    view.m_strSourceName = input;
    dlg.m_imageName = input;

    // The clicks, with their reminders.
    if (rule) {
        if (*rule == Rule::SemiSoft)
            ctx.host.ShowMessage(SemiSoftReminder(), texts::AppCaption(), MessageIcon::Warning);
        SelectRule(dlg, *rule);
    }
    if (mallatThreshold) {
        ctx.host.ShowMessage(MallatReminder(), MallatReminderCaption(), MessageIcon::Information);
        dlg.m_thresholdOn = 1;
    }
    if (arithOp) SelectArith(dlg, *arithOp);
    if (linear) dlg.m_linear = 1;
    if (noLinear) dlg.m_linear = 0;

    if (access(input.c_str(), R_OK) != 0) {
        ctx.host.ShowMessage(texts::CannotOpen(input), texts::AppCaption(), MessageIcon::Stop);
        throw Failure("");
    }
    std::error_code ec;
    std::filesystem::create_directories(*outDir, ec);
    const std::string dir = std::filesystem::absolute(*outDir).lexically_normal().string();
    if (!std::filesystem::is_directory(dir)) {
        ctx.host.ShowMessage(texts::CannotWrite(dir), texts::AppCaption(), MessageIcon::Stop);
        throw Failure("");
    }

    ctx.state.currentImagePath = input;
    LiftingRun run(dlg, view, ctx.state, ctx.host);
    run.resultDir = dir;
    run.dumpDir = dir;
    run.summariseFilterWarnings = false;  // every occurrence on standard error
    run.undoWidth = static_cast<int>(wh[0]);
    run.undoHeight = static_cast<int>(wh[1]);
    run.undoColors = 256;
    OnLiftingAnalysis(run);

    // The run went through when every result it was asked for was written.
    auto wrote = [&](ResultKind k) {
        for (const auto& r : run.results)
            if (r.kind == k) return true;
        return false;
    };
    const bool done = wrote(ResultKind::Inverse) && (!dlg.m_bArithOr || wrote(ResultKind::Or)) &&
                      (!dlg.m_bArithAnd || wrote(ResultKind::And));

    ctx.out.Set("image", input);
    ctx.out.Set("width", run.used.width);
    ctx.out.Set("height", run.used.height);
    ctx.out.Set("N", run.used.N);
    ctx.out.Set("Nt", run.used.Nt);
    ctx.out.Set("levels", run.used.levels);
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
        if (pgmCopies) {
            const std::string copy = r.path + ".pgm";
            if (!WritePgmCopy(r.path, copy)) {
                ctx.host.ShowMessage(texts::CannotWrite(copy), texts::AppCaption(), MessageIcon::Stop);
                throw Failure("");
            }
            copies.Push(Json(copy));
        }
    }
    ctx.out.Set("results", std::move(results));
    if (pgmCopies) ctx.out.Set("copies", std::move(copies));
    if (!done) throw Failure("");
    ctx.Print("MSE " + FormatFloat9(dlg.m_mse) + "  PSNR " + dlg.m_psnrText);
    return 0;
}

Register reg({"lift", "the lifting analysis of a picture (as the dialog's OK runs it)", kUsage, Run});

} // namespace
} // namespace dornakell::cli
