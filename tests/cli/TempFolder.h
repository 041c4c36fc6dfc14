#pragma once
// A private folder for one command-line test, removed with all it holds
// (its permissions given back first, for tests that make it read-only).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace dktest {

struct TempFolder {
    std::string dir;
    // A new folder named prefix-XXXXXX under the temp directory.
    explicit TempFolder(const std::string& prefix) {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(t.data())) dir = t;
    }
    ~TempFolder() {
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes to the file name in the folder; its path.
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(P(name), std::ios::binary) << bytes;
        return P(name);
    }
    std::string P(const std::string& name) const { return dir + "/" + name; }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace dktest
