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
    if (!dornakell::ops::IsRawBitmapPath(v.m_strDocPath)) return;
    if (v.State().bRaw16 != 1) {
        v.Prompter().MessageBox(dornakell::ops::NotRaw16Text(), dornakell::ops::NotRaw16Caption(),
                                dornakell::MessageIcon::Stop);
        return;
    }
    v.Owned<CRaw16Dlg>().ShowForCommand();
});

} // namespace
