/*
 * Builds the Polish messages that carry a number, path or reason, joining fixed text around
 * arguments it does not check.
 */
#include "session/Texts.h"

#include <cstdio>

namespace dornakell::texts {

std::string RangeInt(long long lo, long long hi) {
    return "Wprowadź liczbę całkowitą z zakresu od " + std::to_string(lo) + " do " +
           std::to_string(hi) + ".";
}

std::string RangeDouble(double lo, double hi) {
    char buf[160];
    // %g keeps six significant digits, so a limit of 1234567 shows as 1.23457e+06; each number
    // takes at most 13 characters, well within buf.
    std::snprintf(buf, sizeof buf, "Wprowadź liczbę z zakresu od %g do %g.", lo, hi);
    return buf;
}

std::string MaxChars(int n) {
    return "Wprowadź nie więcej niż " + std::to_string(n) + " znaków.";
}

std::string CannotOpen(const std::string& path) {
    return "Nie można otworzyć dokumentu " + path + ".";
}

std::string CannotOpenBecause(const std::string& path, const std::string& reason) {
    // The full stop is added here, so reason should come without one.
    return "Nie można otworzyć dokumentu " + path + ": " + reason + ".";
}

std::string CannotWrite(const std::string& path) {
    return "Nie można zapisać pliku " + path + ".";
}

std::string OutOfMemory() { return "Za mało pamięci."; }

} // namespace dornakell::texts
