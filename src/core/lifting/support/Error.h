#pragma once
// The lifting library's numbered error routine and its small helpers. Error
// writes its text to standard error; a fatal one (mode 1) then throws
// dornakell::FatalError carrying the code instead of ending the process.
#include <cstdio>

namespace dornakell {
class Host;
}

namespace dornakell::lifting {

inline constexpr int kErrorWarning = 0;
inline constexpr int kErrorFatal = 1;

// Error(where, code, mode, arguments of the code's message...). Mode 0 returns;
// mode 1 throws FatalError(code, text written); any other mode writes
// "Invalid return type!" and ends as Error("Error", 11, 1). A code outside
// 0 ... 25 throws FatalError(4). Code 25 takes a format and its arguments.
void Error(const char* where, int code, int mode, ...);

// The library's message box: text under the application's caption, no icon
// (nothing without a host).
void Box(Host* host, const char* text);

// True for -100*eps < x < 100*eps, eps the float nearest 6.0e-16.
bool IsNearZero(double x);
// ln(a)/ln(b) in long double, rounded to double (so a power of two gives an
// exact integer).
double LogBase(float a, float b);
// fopen, or Error("OpenFile", 18, 1, name).
FILE* OpenFile(const char* name, const char* mode);

} // namespace dornakell::lifting
