// Command 32771: show and use the region of interest. The small circle at
// 10,40-30,60 is the visible sign that the region is on; the region itself is
// never drawn.
#include "CmdTarget.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "ViewCommands.h"

namespace {

const ViewCommandRegistrar showRegion(
    cmd::ShowRegion,
    [](CDornakellView& v) {
        if (!v.m_bHasTracker) return;
        v.m_bShowRegion = !v.m_bShowRegion;
        v.Repaint();
    },
    [](CDornakellView& v, CCmdUI& ui) {
        ui.Enable(v.m_bHasTracker);
        ui.SetCheck(v.m_bHasTracker && v.m_bShowRegion);
    });

} // namespace
