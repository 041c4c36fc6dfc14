#pragma once
// Where the described libraries would end the process, the core throws this
// instead: the run is abandoned, the program and its windows stay. The text
// has already been written to standard error where the library does so.
#include <stdexcept>
#include <string>

namespace dornakell {

class FatalError : public std::runtime_error {
public:
    // shown: the text has already been shown to the user in a message box,
    // so whoever catches this must not show it a second time.
    FatalError(int code, const std::string& text, bool shown = false)
        : std::runtime_error(text), m_code(code), m_shown(shown) {}
    int Code() const noexcept { return m_code; }
    bool Shown() const noexcept { return m_shown; }
private:
    int m_code;
    bool m_shown;
};

} // namespace dornakell
