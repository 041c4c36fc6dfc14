/*
 * Judges paths by their last three characters alone, with no dot needed, so "draw" passes
 * EndsInRaw.
 */
#include "session/PathNames.h"

#include <cctype>

#include "session/TempDir.h"

namespace dornakell {

bool EndsInRaw(const std::string& s) {
    if (s.size() < 3) return false;
    const char* e = s.c_str() + s.size() - 3;
    // The cast keeps tolower defined for negative char values.
    return std::tolower(static_cast<unsigned char>(e[0])) == 'r' &&
           std::tolower(static_cast<unsigned char>(e[1])) == 'a' &&
           std::tolower(static_cast<unsigned char>(e[2])) == 'w';
}

bool IsResultPath(const std::string& s) {
    if (s.size() < 3) return false;
    const char* e = s.c_str() + s.size() - 3;
    auto xy = [](char c) { return c == 'x' || c == 'y'; };
    return e[0] == 's' && xy(e[1]) && xy(e[2]);
}

std::string InFolder(const std::string& dir, const std::string& name) {
    if (dir.empty()) return TempDir::File(name);
    // A folder that already ends in a slash gets no second one.
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

} // namespace dornakell
