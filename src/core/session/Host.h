#pragma once
// The one interface through which the analyses and image commands talk to
// whoever drives them: the desktop program, the command line, or a test.
#include <string>

namespace dornakell {

enum class MessageIcon { None, Information, Warning, Stop, Question };

class Host {
public:
    virtual ~Host() = default;
    // A modal message box with an OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // Opens a result file as a new document (window) and gives it the focus.
    virtual void OpenResult(const std::string& path) = 0;
    // The parameter dialog's progress bar (0..100 unless a Part says otherwise).
    virtual void SetProgress(int value) = 0;
    // Moves the settings back into the dialog's controls.
    virtual void RefreshDialog() = 0;
    // Text the described steps write to standard output (console notices).
    virtual void ConsoleOut(const std::string& text) = 0;
};

// A Host that does nothing: for callers that only want the numbers.
class NullHost : public Host {
public:
    void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
    void OpenResult(const std::string&) override {}
    void SetProgress(int) override {}
    void RefreshDialog() override {}
    void ConsoleOut(const std::string&) override {}
};

} // namespace dornakell
