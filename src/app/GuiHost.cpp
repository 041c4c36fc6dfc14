#include "GuiHost.h"

#include "DornakellApp.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <cstdio>

void CGuiHost::ShowMessage(const std::string& text, const std::string& caption,
                           dornakell::MessageIcon icon) {
    m_app.Prompter().MessageBox(text, caption, icon, MsgButtons::Ok);
}

void CGuiHost::OpenResult(const std::string& path) {
    // Never the window of an earlier result of the same name: the file just written.
    m_app.OpenNewDocument(path, {}, path);
}

void CGuiHost::SetProgress(int value) {
    if (onProgress) onProgress(value);
}

void CGuiHost::RefreshDialog() {
    if (onRefresh) onRefresh();
}

void CGuiHost::ConsoleOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
