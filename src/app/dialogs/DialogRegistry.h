#pragma once
// The program's modal dialogs, by resource id, for CQtPrompter::RunDialogAny.
// A dialog's own file registers how to run it with its settings struct:
//
//   // src/app/dialogs/ResizeDlg.cpp
//   namespace {
//   const DialogRegistrar reg(dlg::Resize, RunModal<CResizeDlg, ResizeSettings>);
//   }
//
// RunModal needs the dialog class to be constructible from a parent widget and
// to offer  void Load(const Settings&)  (settings -> controls, on opening) and
//  Settings Save() const  (controls -> settings, after a validated "OK").

#include <QDialog>
#include <QWidget>
#include <any>
#include <functional>

class CPrompter;

// The prompter a dialog uses for its own messages (range validation and the
// like), so tests that drive a dialog directly are answered too. The
// application sets it at start-up; null until then.
CPrompter* DialogPrompter();
void SetDialogPrompter(CPrompter* prompter);

using DialogRunner = std::function<bool(QWidget* parent, std::any& settings)>;

void RegisterDialog(int dialogId, DialogRunner runner);
// The registered runner, or nullptr.
const DialogRunner* FindDialog(int dialogId);

struct DialogRegistrar {
    DialogRegistrar(int dialogId, DialogRunner runner) { RegisterDialog(dialogId, std::move(runner)); }
};

template <class Dialog, class Settings>
bool RunModal(QWidget* parent, std::any& settings) {
    auto* s = std::any_cast<Settings>(&settings);
    if (!s) return false;
    Dialog d(parent);
    d.Load(*s);
    if (d.exec() != QDialog::Accepted) return false;
    *s = d.Save();
    return true;
}
