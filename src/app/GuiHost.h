#pragma once
// The core's Host for the desktop program: messages go to the prompter
// (application-modal, arrow cursor over the wait cursor), result files open
// as new image windows that take the focus, and the progress bar and dialog
// refresh go to whoever drives the run (the parameter dialog installs them).
#include "session/Host.h"

#include <functional>

class CDornakellApp;

class CGuiHost : public dornakell::Host {
public:
    explicit CGuiHost(CDornakellApp& app) : m_app(app) {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     dornakell::MessageIcon icon) override;
    void OpenResult(const std::string& path) override;
    void SetProgress(int value) override;
    void RefreshDialog() override;
    void ConsoleOut(const std::string& text) override;

    std::function<void(int)> onProgress;
    std::function<void()> onRefresh;

private:
    CDornakellApp& m_app;
};
