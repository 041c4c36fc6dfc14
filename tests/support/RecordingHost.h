#pragma once
// The tests' Host: it records every call, for assertions on the texts, their
// captions and icons, and their order.
#include <string>
#include <vector>

#include "session/Host.h"

namespace dktest {

struct Message {
    std::string text, caption;
    dornakell::MessageIcon icon;
};

class RecordingHost : public dornakell::Host {
public:
    void ShowMessage(const std::string& text, const std::string& caption, dornakell::MessageIcon icon) override {
        messages.push_back({text, caption, icon});
    }
    void OpenResult(const std::string& path) override { opened.push_back(path); }
    void SetProgress(int v) override { progress.push_back(v); }
    void RefreshDialog() override { ++refreshes; }
    void ConsoleOut(const std::string& t) override { console += t; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (auto& m : messages) t.push_back(m.text);
        return t;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> c;
        for (auto& m : messages) c.push_back(m.caption);
        return c;
    }
    // Whether a message said exactly text, or began with prefix.
    bool Said(const std::string& text) const {
        for (auto& m : messages)
            if (m.text == text) return true;
        return false;
    }
    bool SaidPrefix(const std::string& prefix) const {
        for (auto& m : messages)
            if (m.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Every message text, for a failed assertion's explanation.
    std::string All() const {
        std::string all = "messages:";
        for (auto& m : messages) all += " [" + m.text + "]";
        return all;
    }
    std::vector<Message> messages;
    std::vector<std::string> opened;
    std::vector<int> progress;
    int refreshes = 0;
    std::string console;
};

} // namespace dktest
