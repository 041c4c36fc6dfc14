// "histogram": the four histograms as the histogram dialog holds them.
#include <cctype>

#include "Cli.h"
#include "CliCommon.h"
#include "document/Window.h"
#include "ops/Histogram.h"

namespace dornakell::cli {
namespace {

// Opens a picture through the same window helper as the convert command, has its four histograms
// computed into one block, and puts each out twice, as a JSON array and as a printed line of the
// same numbers.
int Run(Args& args, Context& ctx) {
    const document::RawParams raw = RawOptions(args);
    auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 1) throw UsageError("expected IN");
    auto w = OpenOrFail(pos[0], raw, ctx);
    ops::HistogramBlock block;
    if (!ops::ComputeHistogram(w->image, block)) throw Failure(pos[0] + ": not a picture the codec layer can read");
    // The tab index links the name and the data: kHistogramTabs[t] must name what block.Tab(t)
    // holds.
    for (int t = 0; t < 4; ++t) {
        std::string key = ops::kHistogramTabs[t];
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned char.
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        const auto& a = block.Tab(t);
        ctx.out.Set(key, Json::ArrayOf(std::vector<int32_t>(a.begin(), a.end())));
        std::string line = key;
        line += ':';
        for (int32_t v : a) {
            line += ' ';
            line += std::to_string(v);
        }
        ctx.Print(line);
    }
    return 0;
}

Register reg({"histogram", "the gray, red, green and blue histograms of a picture (bar heights)",
              "histogram IN [--raw-size W,H] [--raw-bits 8|16] [--json]\n"
              "  IN is opened as `convert` does; the histograms are those the \"&Histogram\"\n"
              "  dialog shows: bin 0 cleared, every count scaled to 0..255 by the largest of\n"
              "  all four.",
              Run});

} // namespace
} // namespace dornakell::cli
