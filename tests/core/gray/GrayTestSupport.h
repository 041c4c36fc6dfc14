#pragma once
// Helpers shared by the gray and document tests: a Host that records what it
// was asked to show, and a scratch folder of files written by the test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/Host.h"

namespace dktest {

struct ShownMessage {
    std::string text, caption;
    dornakell::MessageIcon icon;
};

class RecordingHost : public dornakell::Host {
public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     dornakell::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
    }
    void OpenResult(const std::string& path) override { opened.push_back(path); }
    void SetProgress(int) override {}
    void RefreshDialog() override {}
    void ConsoleOut(const std::string& text) override { console += text; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& s : shown) t.push_back(s.text);
        return t;
    }
    std::vector<ShownMessage> shown;
    std::vector<std::string> opened;
    std::string console;
};

class Scratch {
public:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dktest-XXXXXX").string();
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

// The MIAS mammograms next to the repository, or "" when absent.
inline std::string MiasFile(const std::string& name) {
    std::string p = std::string(DK_SHARED_DATA) + "/mias/" + name;
    return std::filesystem::exists(p) ? p : std::string();
}

} // namespace dktest
