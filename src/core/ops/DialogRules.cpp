/*
 * Checks what is typed into the resize fields and picks the starting state of the colour depth
 * dialog, without touching any window.
 */
#include "ops/DialogRules.h"

#include <cerrno>
#include <cstdlib>

#include "session/Texts.h"

namespace dornakell::ops {

std::optional<int> ParseResizeField(const std::string& text, std::string* error) {
    // Leading and trailing blanks are accepted, as the framework's exchange does.
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    const std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    errno = 0;
    char* end = nullptr;
    const long long v = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12a" and "1 2" leave end short of
    // the terminator and are refused, while "+12" passes. A number too long for long long sets
    // errno, which is why it is cleared before the call.
    if (t.empty() || *end != '\0' || errno == ERANGE || v < kResizeMin || v > kResizeMax) {
        if (error) *error = texts::RangeInt(kResizeMin, kResizeMax);
        return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<std::string> ValidateResize(const ResizeValues& v) {
    if (v.m_nNewWidth < kResizeMin || v.m_nNewWidth > kResizeMax || v.m_nNewHeight < kResizeMin ||
        v.m_nNewHeight > kResizeMax)
        return texts::RangeInt(kResizeMin, kResizeMax);
    return std::nullopt;
}

std::optional<DepthDialogSetup> DepthDialogFor(int bits) {
    switch (bits) {
    // No button stands for 4 bits, so none is disabled.
    case 4: return DepthDialogSetup{-1, 0};
    case 8: return DepthDialogSetup{0, 2};
    case 16: return DepthDialogSetup{1, 2};
    case 24: return DepthDialogSetup{2, 1};
    case 32: return DepthDialogSetup{3, 2};
    default: return std::nullopt;
    }
}

} // namespace dornakell::ops
