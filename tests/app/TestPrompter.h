#pragma once
// A prompter for tests: records every question and answers from queues.
// Empty queues answer OK to message boxes and Cancel to everything else.
#include "Prompter.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTestPrompter : public CPrompter {
public:
    struct Call {
        std::string kind;  // "message", "open", "save", "color", "dialog"
        int dialogId = 0;
        std::string text, caption, filter;
        dornakell::MessageIcon icon = dornakell::MessageIcon::None;
        int filterIndex = 0;  // the index the dialog was opened with
    };
    struct FileAnswer {
        std::string path;
        int filterIndex;
    };

    std::vector<Call> calls;
    std::deque<MsgResult> messageAnswers;
    std::deque<std::optional<FileAnswer>> fileAnswers;  // nullopt: Cancel
    std::deque<std::optional<PromptColor>> colorAnswers;
    std::deque<std::function<bool(std::any&)>> dialogAnswers;

    // Answer the next program dialog: edit its settings struct and return true
    // for OK, false for Cancel.
    template <class Settings>
    void AnswerDialog(std::function<bool(Settings&)> answer) {
        dialogAnswers.push_back([answer](std::any& box) {
            auto* s = std::any_cast<Settings>(&box);
            return s && answer(*s);
        });
    }
    void AnswerFile(const std::string& path, int filterIndex) { fileAnswers.push_back(FileAnswer{path, filterIndex}); }

    std::vector<Call> CallsOf(const std::string& kind) const;
    std::vector<std::string> Messages() const;

    MsgResult MessageBox(const std::string& text, const std::string& caption,
                         dornakell::MessageIcon icon, MsgButtons buttons) override;
    bool OpenFileName(const std::string& filter, int& filterIndex, std::string& path) override;
    bool SaveFileName(const std::string& filter, int& filterIndex, std::string& path) override;
    bool ChooseColor(PromptColor& colour) override;
    bool RunDialogAny(int dialogId, std::any& settings) override;

private:
    bool File(const char* kind, const std::string& filter, int& filterIndex, std::string& path);
};
