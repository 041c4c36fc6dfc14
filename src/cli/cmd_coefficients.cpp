// "coefficients": the lifting weights GetDual and GetReal compute for an image
// size, for exact inspection.
#include <sstream>

#include "Cli.h"
#include "lifting/Coefficients.h"
#include "lifting/Levels.h"

namespace dornakell::cli {
namespace {

// Copies rows x cols floats out of a row-pointer matrix, keeping the row order. Both counts must
// match what m really holds, as nothing here checks them; a count of zero yields an empty array or
// empty rows and m is not read.
Json Rows(float** m, int rows, int cols) {
    Json out = Json::Array();
    for (int k = 0; k < rows; ++k) {
        Json row = Json::Array();
        for (int j = 0; j < cols; ++j) row.Push(Json(m[k][j]));
        out.Push(std::move(row));
    }
    return out;
}

// Turns a missing option into a UsageError that names it, so the caller can parse the result
// without testing for absence.
std::string Required(Args& args, const char* name) {
    auto v = args.Value(name);
    if (!v) throw UsageError(std::string("--") + name + " is required");
    return *v;
}

int Run(Args& args, Context& ctx) {
    // The upper bound of 65536 keeps the narrowing cast to int lossless.
    const int width = static_cast<int>(ParseInt(Required(args, "width"), 1, 65536, "--width"));
    const int height = static_cast<int>(ParseInt(Required(args, "height"), 1, 65536, "--height"));
    const int N = static_cast<int>(ParseInt(Required(args, "N"), 0, 20, "--N"));
    const int Nt = static_cast<int>(ParseInt(Required(args, "Nt"), 0, 100, "--Nt"));
    // The default goes in as text, so it passes through the same parser and range check as a typed
    // value.
    const int levels = static_cast<int>(ParseInt(args.Value("levels").value_or("4"), 0, 1000, "--levels"));
    lifting::LiftContext lift(&ctx.host);
    // Trackbar values (positions 0 ... 20, divided by 10).
    lift.tuning.filterStart = static_cast<float>(ParseDouble(args.Value("filter-start").value_or("1"), 0, 2, "--filter-start"));
    // The range 0 to 2 is positions 0 to 20 after the division: position 15 is given here as 1.5.
    lift.tuning.filterSpacing = static_cast<float>(ParseDouble(args.Value("filter-spacing").value_or("1"), 0, 2, "--filter-spacing"));
    lift.tuning.filterValue = static_cast<float>(ParseDouble(args.Value("filter-value").value_or("1"), 0, 2, "--filter-value"));
    // Options are all read before this call, so a new one must be fetched above it.
    args.Finish();

    // Both calls work on the same context with the same arguments, and the output below is read
    // from that context, so the tuning has to be set by now.
    lifting::GetDual(lift, width, height, N, Nt, false, levels);
    lifting::GetReal(lift, width, height, N, Nt, false, levels);

    Json filter = Json::Array();
    for (int i = 0; i < lift.filterLength; ++i) filter.Push(Json(lift.filter[i]));
    // The counts are worked out separately for width and height, so a picture that is not square
    // can have different ones.
    const int levelsX = lifting::LiftLevelCount(width, N, Nt, levels);
    const int levelsY = lifting::LiftLevelCount(height, N, Nt, levels);
    ctx.out.Set("filter_vector", std::move(filter));
    ctx.out.Set("levels_x", levelsX);
    ctx.out.Set("levels_y", levelsY);
    ctx.out.Set("row_coef", Rows(lift.rowCoef, lift.rowCoefRows, lift.rowCoefCols));
    ctx.out.Set("col_coef", Rows(lift.colCoef, lift.colCoefRows, lift.colCoefCols));

    // The JSON array was moved away above, so the text line reads the filter from the context
    // again.
    std::ostringstream text;
    text << "filter vector:";
    for (int i = 0; i < lift.filterLength; ++i) text << ' ' << FormatFloat9(lift.filter[i]);
    ctx.Print(text.str());
    ctx.Print("levels: " + std::to_string(levelsX) + " along X, " + std::to_string(levelsY) + " along Y");
    ctx.Print("row_coef: " + std::to_string(lift.rowCoefRows) + " x " + std::to_string(lift.rowCoefCols) +
              ", col_coef: " + std::to_string(lift.colCoefRows) + " x " + std::to_string(lift.colCoefCols) +
              " (use --json for the weights)");
    return 0;
}

// The limits and defaults in this text repeat those in Run by hand; change both together.
Register reg({"coefficients", "the lifting filter vector and update weights for an image size",
              "coefficients --width W --height H --N n --Nt n [--levels L] [--filter-start S1]\n"
              "       [--filter-spacing S2] [--filter-value S3] [--json]\n"
              "GetDual then GetReal for that size (levels default 4, S1..S3 0 ... 2, default 1).\n"
              "JSON: filter_vector, levels_x, levels_y, row_coef and col_coef (rows, coarsest level first).",
              Run});

} // namespace
} // namespace dornakell::cli
