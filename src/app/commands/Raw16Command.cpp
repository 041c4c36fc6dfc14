// Command 32790 "Obraz r&aw 16bit": the "Raw 16bits" dialog of a window made
// from a 16-bit RAW scan.
#include "CommandIds.h"
#include "DornakellView.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "dialogs/Raw16Dlg.h"
#include "ops/BitWindow.h"
#include "session/AppState.h"

namespace {

const ViewCommandRegistrar raw16(cmd::Raw16, [](CDornakellView& v) {
    // Every window holding values has the bit window; a RAW window without
    // them follows the program's rule (the last RAW opened decides).
    const bool raw = dornakell::ops::IsRawBitmapPath(v.m_strDocPath);
    if (!raw && !v.m_values) return;
    if (raw && v.State().bRaw16 != 1) {
        v.Prompter().MessageBox(dornakell::ops::NotRaw16Text(), dornakell::ops::NotRaw16Caption(),
                                dornakell::MessageIcon::Stop);
        return;
    }
    v.Owned<CRaw16Dlg>().ShowForCommand();
});

} // namespace
