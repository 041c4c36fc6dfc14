#pragma once
// Small helpers of the absurd-size tests: a host that records what it was
// asked to show, and a scratch file that removes itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/Host.h"

namespace dktest {

struct RecordingHost : dornakell::Host {
    std::vector<std::string> messages;   // every ShowMessage text, in order
    std::vector<std::string> console;
    void ShowMessage(const std::string& text, const std::string&, dornakell::MessageIcon) override
    {
        messages.push_back(text);
    }
    void OpenResult(const std::string&) override {}
    void SetProgress(int) override {}
    void RefreshDialog() override {}
    void ConsoleOut(const std::string& text) override { console.push_back(text); }

    bool Said(const std::string& text) const
    {
        for (const auto& m : messages)
            if (m == text)
                return true;
        return false;
    }
    bool SaidPrefix(const std::string& prefix) const
    {
        for (const auto& m : messages)
            if (m.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all = "messages:";
        for (const auto& m : messages)
            all += " [" + m + "]";
        return all;
    }
};

// A file in a fresh folder under the system temporary directory.
struct ScratchFile {
    std::filesystem::path dir;
    std::string path;
    ScratchFile(const std::string& name, const std::string& bytes)
    {
        std::string templ = (std::filesystem::temp_directory_path() / "dk-absurd-XXXXXX").string();
        dir = ::mkdtemp(templ.data()) ? std::filesystem::path(templ) : std::filesystem::temp_directory_path();
        path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
};

} // namespace dktest
