#pragma once
// Text-file helpers of the evaluation: bounded reading, atomic writing and
// the number and string forms of its JSON.
#include <string>

namespace dornakell::evaluation {

// Truth and candidate files larger than this are refused before reading.
inline constexpr long long kMaxEvaluationFileBytes = 1LL << 30;

// The whole of a regular file, at most maxBytes. False with *error (why)
// for a missing, special, unreadable or too large file.
bool ReadTextFile(const std::string& path, long long maxBytes, std::string& out, std::string* error);
// The first (at most) n bytes of a regular file; empty when it cannot be read.
std::string ReadTextHead(const std::string& path, size_t n);
// Writes text to path through a temporary file beside it and a rename.
bool WriteTextAtomically(const std::string& path, const std::string& text, std::string* error);

// 9 significant digits ("%.9g"); "null" for a value that is not finite.
std::string Number9(double v);
// A JSON string literal.
std::string JsonString(const std::string& s);

} // namespace dornakell::evaluation
