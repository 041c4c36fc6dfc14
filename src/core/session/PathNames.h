#pragma once
// Name tests the two analyses share: which paths are RAW scans, which are
// result windows, and where their files go.
#include <string>

namespace dornakell {

// The last three characters are r, a, w, each in either case.
bool EndsInRaw(const std::string& path);
// A result file's ending: "s", then "x" or "y" twice (lower case only).
bool IsResultPath(const std::string& path);
// dir + "/" + name, or the private temporary folder's file when dir is "".
std::string InFolder(const std::string& dir, const std::string& name);

} // namespace dornakell
