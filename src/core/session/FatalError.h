#pragma once
// Where the described libraries would end the process, the core throws this
// instead: the run is abandoned, the program and its windows stay. The text
// has already been written to standard error where the library does so.
#include <stdexcept>
#include <string>

namespace dornakell {

class FatalError : public std::runtime_error {
public:
    FatalError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int Code() const noexcept { return m_code; }
private:
    int m_code;
};

} // namespace dornakell
