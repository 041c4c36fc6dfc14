#pragma once
// The prompter of the desktop program: Qt's message box, Qt's own
// (non-native) file and colour dialogs, and the registered program dialogs.
#include "Prompter.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;

// Sets up Qt's own file dialog as the framework's: the filters of a framework
// filter string (files listed whatever the case of their extension), the
// preselected 1-based filter index, open or save.
void ConfigureFileDialog(QFileDialog& dialog, bool save, const std::string& filter, int filterIndex);

class CQtPrompter : public CPrompter {
public:
    explicit CQtPrompter(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }

    MsgResult MessageBox(const std::string& text, const std::string& caption,
                         dornakell::MessageIcon icon, MsgButtons buttons) override;
    bool OpenFileName(const std::string& filter, int& filterIndex, std::string& path) override;
    bool SaveFileName(const std::string& filter, int& filterIndex, std::string& path) override;
    bool ChooseColor(PromptColor& colour) override;
    bool RunDialogAny(int dialogId, std::any& settings) override;

private:
    bool FileDialog(bool save, const std::string& filter, int& filterIndex, std::string& path);
    QWidget* Owner() const;
    QPointer<QWidget> m_owner;
};
