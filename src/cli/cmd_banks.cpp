// "banks": the 42 filter banks of the classical transform with all four
// filters as the transform uses them.
#include <iostream>

#include "Cli.h"
#include "classic/FilterTable.h"

namespace dornakell::cli {
namespace {

Json FilterJson(const FirFilter& f) {
    Json j = Json::Object();
    j.Set("first", f.first);
    Json taps = Json::Array();
    for (float t : f.taps) taps.Push(Json(t));
    j.Set("taps", std::move(taps));
    return j;
}

int Run(Args& args, Context& ctx) {
    args.Finish();
    Json list = Json::Array();
    for (const auto& e : FilterTable::Get().Entries()) {
        Json j = Json::Object();
        j.Set("number", e.number);
        j.Set("list_text", e.listText);
        j.Set("description", e.description);
        j.Set("kind", e.bank.kind);
        j.Set("analysis_low", FilterJson(e.bank.analysisLow));
        j.Set("analysis_high", FilterJson(e.bank.analysisHigh));
        j.Set("synthesis_low", FilterJson(e.bank.synthesisLow));
        j.Set("synthesis_high", FilterJson(e.bank.synthesisHigh));
        list.Push(std::move(j));
        ctx.Print(std::to_string(e.number) + "\t" + e.listText + "\t" + e.description);
    }
    ctx.out = std::move(list);  // the contract asks for a bare list
    return 0;
}

Register reg({"banks", "list the 42 filter banks of the classical transform", "banks [--json]", Run});

} // namespace
} // namespace dornakell::cli
