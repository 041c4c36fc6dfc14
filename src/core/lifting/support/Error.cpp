// Error, Box, IsNearZero, LogBase and OpenFile of the lifting library.
#include "lifting/support/Error.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "session/FatalError.h"
#include "session/Host.h"
#include "session/Texts.h"

namespace dornakell::lifting {

namespace {

// Formats the library's messages, writes them to standard error and, for fatal ones, throws them
// as FatalError. Error picks a text by its code, fills in the caller's arguments through VFormat
// and lets the mode decide whether it returns or throws. Callers rely on a fatal call not coming
// back, as OpenFile does, whose result is therefore not null. A few small numeric helpers and a
// message box wrapper stand beside this.
std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves args intact for a
    // second pass.
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // vsnprintf reports the length without the terminator: a text of 600 characters needs 601
    // bytes here, and the last is cut off again below.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

// The message texts; codes 19 and 25 are assembled separately.
const char* const kMessages[26] = {
    "Parameter is missing from command line.\n",
    "Invalid answer. Try again!",
    "%s should be %s than %d.\n",
    "%s should be %s than %g.\n",
    "%s should be between %d and %d.\n",
    "%s should be between %g and %g.\n",
    "%s is not an even number.\n",
    "Denominator near zero. Expect garbage.\n",
    "Singular matrix found.\n",
    "Lifting matrix hasn't yet been created.\nRun GetDual() to initialize it.",
    "Filter vector hasn't yet been created.\nRun GetDual() to initialize it.",
    "Fatal error. Cannot recover from this.\n",
    "malloc failure.\n",
    "calloc failure.\n",
    "realloc failure.\n",
    "Error allocating memory for vector.\n",
    "Error allocating memory for matrix.\n",
    "Error allocating memory for image.\n",
    "Error opening file '%s'.\n",
    "\"%s\" directory does not exist.\n",
    "Error reading data file.\n",
    "Error writing data file.\n",
    "File '%s' is not in recognized format.\n",
    "File '%s' is not in a readable format.\n",
    "Invalid format or type not read yet.\n",
    nullptr,
};

// For these codes Error adds the system's text for errno.
bool WritesSystemText(int code) { return (code >= 12 && code <= 21) || code == 25; }

void Emit(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The text a fatal error carries: what was written, without its leading line feed.
std::string Carried(const std::string& written) {
    return !written.empty() && written[0] == '\n' ? written.substr(1) : written;
}

} // namespace

void Error(const char* where, int code, int mode, ...) {
    // Saved first, because the formatting below may change errno.
    const int savedErrno = errno;
    const std::string name = Format("%s()", where ? where : "");
    std::string text = "\n" + name + ": ";
    // Guards the index into kMessages. An unknown code throws even when the caller asked for a
    // warning.
    if (code < 0 || code > 25) {
        text += "Invalid error code!\n";
        Emit(text);
        throw FatalError(4, Carried(text));
    }
    const std::string system = name + ": " + std::strerror(savedErrno) + "\n";
    va_list args;
    va_start(args, mode);
    switch (code) {
    case 19: {
        // Fetched once and used twice, as reading the next argument would move past it.
        const char* dir = va_arg(args, const char*);
        text += Format(kMessages[19], dir) + system +
                Format("Execute 'mkdir %s' in current directory\n", dir) +
                "and put all your data files in there.\n";
        break;
    }
    case 25: {
        // Code 25 has no text of its own: the caller's first extra argument is the format, and the
        // ones after it fill it in.
        const char* format = va_arg(args, const char*);
        text += VFormat(format ? format : "", args);
        break;
    }
    default:
        text += VFormat(kMessages[code], args);
        break;
    }
    va_end(args);
    // Code 19 already has the system text in the middle of its message.
    if (WritesSystemText(code) && code != 19) text += system;
    Emit(text);
    // The text has been written by now, so a fatal error shows on standard error as well as in the
    // exception.
    if (mode == kErrorWarning) return;
    if (mode == kErrorFatal) throw FatalError(code, Carried(text));
    // Any other mode is itself an error. The nested call writes the text of code 11, and the catch
    // joins both texts into one exception with that code.
    Emit("Invalid return type!");
    try {
        Error("Error", 11, kErrorFatal);
    } catch (const FatalError& e) {
        throw FatalError(e.Code(), Carried(text) + "Invalid return type!\n" + e.what());
    }
}

void Box(Host* host, const char* text) {
    if (host) host->ShowMessage(text, texts::AppCaption(), MessageIcon::None);
}

bool IsNearZero(double x) {
    const double eps = static_cast<double>(6.0e-16f);
    // The limit is about 6e-14 on either side: 1e-14 counts as zero, 1e-13 does not, and neither
    // does NaN.
    return -100.0 * eps < x && x < 100.0 * eps;
}

double LogBase(float a, float b) {
    // The quotient of two natural logarithms: a = 8 and b = 2 give about 3.
    const long double q = std::log(static_cast<long double>(a)) / std::log(static_cast<long double>(b));
    return static_cast<double>(q);
}

FILE* OpenFile(const char* name, const char* mode) {
    FILE* f = name ? std::fopen(name, mode) : nullptr;
    // A null name is handled like a file that cannot be opened.
    if (!f) Error("OpenFile", 18, kErrorFatal, name ? name : "");
    return f;
}

} // namespace dornakell::lifting
