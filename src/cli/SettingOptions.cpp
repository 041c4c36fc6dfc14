/*
 * Carries settings options from the command line to the settings in two steps. Reading walks the
 * table once and keeps each option found as text at its row's index; storing walks the same rows
 * and hands that text to the exchanger. Choice rows stop half way: they are checked and kept as an
 * index, which the caller fetches with ChoiceOf.
 */
#include "SettingOptions.h"

#include <algorithm>
#include <sstream>

namespace dornakell::cli {

using namespace dornakell::settings;

namespace {

std::vector<std::string> Split(const char* choices) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(choices);
    while (std::getline(in, item, '|')) out.push_back(item);
    return out;
}

// "hard, soft, semisoft or garrote".
std::string ChoiceList(const std::vector<std::string>& c) {
    std::string out;
    for (size_t i = 0; i < c.size(); ++i) {
        // Two items give "a or b", three give "a, b or c".
        if (i) out += i + 1 == c.size() ? " or " : ", ";
        out += c[i];
    }
    return out;
}

// Both forms of a pair in the order given on the line (consumed).
std::optional<bool> Pair(Args& args, const std::string& name, PairRule rule) {
    std::optional<bool> v;
    bool yes = false, no = false;
    for (const auto& a : args.Raw()) {
        if (a == "--" + name) { v = true; yes = true; }
        else if (a == "--no-" + name) { v = false; no = true; }
    }
    // Both spellings are taken whichever came last, so "--x --no-x" under LastWins yields false
    // and consumes both.
    args.Flag(name);
    args.Flag("no-" + name);
    if (yes && no && rule == PairRule::Exclusive)
        throw UsageError("--" + name + " and --no-" + name + " exclude each other");
    return v;
}

void Store(ParametersSettings& s, const Setting& r, const std::string& name, const std::string& text) {
    double lo = 0, hi = 0;
    // lo and hi count only when this is true; otherwise the exchanger judges the text without a
    // range.
    const bool ranged = OptionRange(r, lo, hi);
    const auto error = ranged ? ExchangeText(s, r, text, lo, hi) : ExchangeText(s, r, text);
    if (!error) return;
    std::ostringstream m;
    m << "--" << name << ": " << text << ": " << *error;
    if (ranged)
        m << " (expected " << (r.kind == Kind::Int ? "an integer" : "a number") << " from " << lo << " to " << hi
          << ")";
    throw UsageError(m.str());
}

} // namespace

const std::optional<std::string>& SettingOptions::Of(const char* member) const {
    // The lookup is dereferenced unchecked, so member must name a row of the table.
    return given[SettingIndex(*FindSetting(member))];
}

int SettingOptions::ChoiceOf(const char* member) const {
    const auto& v = Of(member);
    // Only for Choice rows, whose text is an index written by ReadSettingOptions; another row's
    // text need not be a number.
    return v ? std::stoi(*v) : -1;
}

SettingOptions ReadSettingOptions(Args& args, CliCommand command, PairRule pairs) {
    SettingOptions o{command, std::vector<std::optional<std::string>>(SettingCount())};
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        const char* name = OptionName(r, command);
        if (!name) continue;
        switch (r.option) {
        case Option::None: break;
        case Option::Value: o.given[k] = args.Value(name); break;
        case Option::Flag:
            // An absent flag stays nullopt rather than "0", so storing leaves the setting as it
            // was.
            if (args.Flag(name)) o.given[k] = std::string(1, '1');
            break;
        case Option::Pair:
            if (auto v = Pair(args, name, pairs)) o.given[k] = std::string(1, *v ? '1' : '0');
            break;
        case Option::Choice:
            if (auto v = args.Value(name)) {
                const auto choices = Split(r.choices);
                const auto it = std::find(choices.begin(), choices.end(), *v);
                if (it == choices.end())
                    throw UsageError("--" + std::string(name) + ": " + *v + ": expected " + ChoiceList(choices));
                // With choices "hard|soft|garrote", "soft" is kept as "1".
                o.given[k] = std::to_string(it - choices.begin());
            }
            break;
        }
    }
    return o;
}

void StoreSettingOption(ParametersSettings& s, const SettingOptions& o, const char* member) {
    const Setting& r = *FindSetting(member);
    const auto& v = o.given[SettingIndex(r)];
    // A given value implies that OptionName was not null for this command, since reading skips
    // unnamed rows.
    if (v && r.kind != Kind::Choice) Store(s, r, OptionName(r, o.command), *v);
}

void StoreSettingOptions(ParametersSettings& s, const SettingOptions& o, const std::vector<std::string>& later) {
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        if (std::find(later.begin(), later.end(), r.member) != later.end()) continue;
        StoreSettingOption(s, o, r.member);
    }
}

} // namespace dornakell::cli
