#pragma once
// Every question the program asks the user goes through a CPrompter: message
// boxes, the file-open and file-save dialogs, the colour dialog, and each of
// the program's own modal dialogs. The desktop program uses CQtPrompter; the
// tests use a prompter that records each call and answers from a queue, so no
// test ever waits in a modal loop.
//
// Modal program dialogs are run by resource id with a plain settings struct:
//
//   ResizeSettings s{...};                      // what the dialog starts with
//   if (!prompter.RunDialog(dlg::Resize, s))    // false: cancelled
//       return;
//   use(s);                                     // what the user confirmed
//
// RunDialog wraps the struct in a std::any for the one virtual RunDialogAny;
// the implementation must hand back a value of the same type. In the desktop
// program the dialog behind an id is registered from its own file under
// src/app/dialogs/ (see dialogs/DialogRegistry.h); a test answers with a
// function that edits the struct (see tests/app/TestPrompter.h).

#include "session/Host.h"

#include <any>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct PromptColor {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const PromptColor&) const = default;
};

class CPrompter {
public:
    virtual ~CPrompter() = default;

    // A modal message box, application-modal, arrow cursor over any wait cursor.
    virtual MsgResult MessageBox(const std::string& text, const std::string& caption,
                                 dornakell::MessageIcon icon,
                                 MsgButtons buttons = MsgButtons::Ok) = 0;

    // File dialogs. filter is in the framework's form
    // "Text(*.EXT)|*.EXT|Text2(*.EX2)|*.EX2||"; filterIndex is 1-based, in
    // (preselected filter) and out (the filter chosen). path receives the full
    // path. Return false on Cancel (then nothing is changed).
    virtual bool OpenFileName(const std::string& filter, int& filterIndex, std::string& path) = 0;
    virtual bool SaveFileName(const std::string& filter, int& filterIndex, std::string& path) = 0;

    // The colour dialog, starting at colour; false on Cancel.
    virtual bool ChooseColor(PromptColor& colour) = 0;

    // Runs modal dialog dialogId with settings (a std::any holding the dialog's
    // settings struct). On OK the struct is replaced and true returned.
    virtual bool RunDialogAny(int dialogId, std::any& settings) = 0;

    template <class Settings>
    bool RunDialog(int dialogId, Settings& settings) {
        std::any box = settings;
        if (!RunDialogAny(dialogId, box)) return false;
        if (auto* out = std::any_cast<Settings>(&box)) {
            settings = *out;
            return true;
        }
        return false;  // an implementation answered with the wrong type
    }
};

// The (label, pattern) pairs of a framework filter string, in order.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);
