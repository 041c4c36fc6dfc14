#pragma once
// Texts typed for β ("Współczynnik beta (kier. X)", edit 1100; `lift
// --beta-x`) and the one result both the dialog and the command line give:
// the value stored, or the framework's message for a refused text.
#include <string>
#include <vector>

#include "session/Texts.h"

namespace dktest {

struct BetaText {
    const char* text;
    bool accepted;
    float value;          // when accepted
    std::string message;  // when refused
};

inline std::vector<BetaText> BetaTexts() {
    using namespace dornakell::texts;
    return {
        {"1.5", true, 1.5f, ""},
        {" 1.5 ", true, 1.5f, ""},         // blanks around the number are ignored
        {"10.0000001", true, 10.0f, ""},   // compared as the float it is stored as
        {"-0", true, -0.0f, ""},
        {"-10", true, -10.0f, ""},
        {"abc", false, 0, NotANumber()},
        {"", false, 0, NotANumber()},
        {"1e400", false, 0, NotANumber()},  // beyond every float
        {"1.5x", false, 0, NotANumber()},
        {"10.5", false, 0, RangeDouble(-10, 10)},
        {"-10.001", false, 0, RangeDouble(-10, 10)},
    };
}

} // namespace dktest
