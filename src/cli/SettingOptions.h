#pragma once
// The parameter dialog's settings as options of `lift` and `classic`: one
// loop over the settings table reads them, and every value goes through the
// dialog's own text exchanger, so the command line accepts and refuses the
// same texts with the same message (a refusal is wrong usage, exit 2).
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "settings/ParametersSettings.h"

namespace dornakell::cli {

// How "--x" and "--no-x" on one line are taken.
enum class PairRule { Exclusive, LastWins };

// The settings options found on a command line, by row of the table: the
// value text, "1"/"0" for a flag or pair, the choice's index as text.
struct SettingOptions {
    settings::CliCommand command;
    std::vector<std::optional<std::string>> given;
    // The option of a member, or nullopt when it was not given.
    const std::optional<std::string>& Of(const char* member) const;
    // The index of a Choice row's chosen value, or -1 when not given.
    int ChoiceOf(const char* member) const;
};

// Consumes the command's settings options from args. Choices and pairs are
// checked here; values are checked when they are stored.
SettingOptions ReadSettingOptions(Args& args, settings::CliCommand command, PairRule pairs);

// Stores every given option into s through the exchanger, in table order,
// except the members named in later (the caller stores those itself, e.g.
// after a click that changes them). A refused value throws UsageError with
// the option, the text, the exchanger's message and the allowed range.
void StoreSettingOptions(settings::ParametersSettings& s, const SettingOptions& o,
                         const std::vector<std::string>& later = {});
// Stores one member's option (if given) the same way.
void StoreSettingOption(settings::ParametersSettings& s, const SettingOptions& o, const char* member);

} // namespace dornakell::cli
