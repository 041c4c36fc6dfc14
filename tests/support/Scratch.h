#pragma once
// A scratch folder of files written by a test, made private (mkdtemp) and
// removed with everything in it at the end, even when a test made it
// unwritable.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dktest {

class Scratch {
public:
    // A new folder named prefix-XXXXXX under the temporary directory.
    explicit Scratch(const std::string& prefix = "dktest") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) m_dir = buf.data();
    }
    ~Scratch() {
        std::error_code ec;
        if (!m_dir.empty()) {
            std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string p = Path(name);
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_dir;
};

} // namespace dktest
