#pragma once
// The framework's own texts (range validation, documents, files), kept in one
// table so the desktop program and the command line say the same thing.
#include <string>

namespace dornakell::texts {

// "Please enter an integer between LO and HI." in the program's language.
std::string RangeInt(long long lo, long long hi);
// The same for a real number.
std::string RangeDouble(double lo, double hi);
// A field that must hold an integer, or a number, holds something else.
inline const char* NotAnInteger() { return "Wprowadź liczbę całkowitą."; }
inline const char* NotANumber() { return "Wprowadź liczbę."; }
// At most n characters in an edit field.
std::string MaxChars(int n);
// A document (file) that cannot be opened.
std::string CannotOpen(const std::string& path);
// The same with the reason the reader gave ("Nie można otworzyć dokumentu
// PATH: REASON.").
std::string CannotOpenBecause(const std::string& path, const std::string& reason);
// A file that could not be written.
std::string CannotWrite(const std::string& path);
// Not enough memory for a picture of that size.
std::string OutOfMemory();
// An analysis was asked of a window that is not the active one.
inline const char* NotInFocus() { return "Obraz badany musi być w ognisku"; }
// The application's own caption for message boxes.
inline const char* AppCaption() { return "Dornakell"; }

} // namespace dornakell::texts
