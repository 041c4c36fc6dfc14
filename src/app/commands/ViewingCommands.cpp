// Menu "&Widok": zoom and fit, smooth drawing, and the window/level of deep
// pictures. The numbers are the core's (view/Zoom.h, view/Levels.h).
#include "CmdTarget.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "dialogs/LevelDlg.h"

#include <QMdiArea>

namespace {

namespace vw = dornakell::view;

// The null test comes first, so callers may use Image() freely once this holds.
bool HasPicture(const CDornakellView& v) { return v.Image() && v.Image()->HasImage(); }
// The window commands need single-channel values that match the picture pixel for pixel in size.
// HasPicture is asked first because the size comparison dereferences Image().
bool HasValues(const CDornakellView& v) {
    return HasPicture(v) && v.m_values && !v.m_values->IsColour() && v.m_values->width == v.Image()->Width() &&
           v.m_values->height == v.Image()->Height();
}

const ViewCommandRegistrar fit(
    cmd::ZoomFit, [](CDornakellView& v) { v.ZoomToFit(); },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasPicture(v)); });
const ViewCommandRegistrar actual(
    cmd::ZoomActual, [](CDornakellView& v) { v.SetZoom(1.0); },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasPicture(v)); });
// The item greys out once the zoom reaches the top step; zooming out mirrors this at the lowest
// step.
const ViewCommandRegistrar zoomIn(
    cmd::ZoomIn, [](CDornakellView& v) { v.SetZoom(vw::ZoomOfStep(vw::StepAbove(v.Zoom()))); },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasPicture(v) && v.Zoom() < vw::ZoomOfStep(vw::kMaxZoomStep)); });
const ViewCommandRegistrar zoomOut(
    cmd::ZoomOut, [](CDornakellView& v) { v.SetZoom(vw::ZoomOfStep(vw::StepBelow(v.Zoom()))); },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasPicture(v) && v.Zoom() > vw::ZoomOfStep(vw::kMinZoomStep)); });
const ViewCommandRegistrar smooth(
    cmd::SmoothDrawing,
    [](CDornakellView& v) {
        v.m_bSmooth = !v.m_bSmooth;
        // Only the drawing changes, so a repaint of the viewport is enough and the picture stays
        // as it is.
        v.viewport()->update();
    },
    [](CDornakellView& v, CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(v.m_bSmooth);
    });

const ViewCommandRegistrar levelDialog(
    cmd::LevelDialog,
    [](CDornakellView& v) {
        // Tested here as well as in the update handler, because the lines below dereference
        // m_values.
        if (!HasValues(v)) return;
        LevelSettings s;
        s.presets = vw::FileWindows(*v.m_values);
        // Either computation may yield nothing. The full range then falls back to a default window
        // and the automatic one to s.full, so s.full must be set first.
        s.full = vw::FullRangeWindow(*v.m_values).value_or(vw::LevelWindow{});
        s.automatic = vw::AutoWindow(*v.m_values).value_or(s.full);
        // The window already applied wins, then the file's first preset, then the full range. With
        // no level set and two presets, the dialog opens on the first.
        s.window = v.m_level ? *v.m_level : !s.presets.empty() ? s.presets.front() : s.full;
        // Cancel leaves the view's level alone, since the dialog works on the local s.
        if (!v.Prompter().RunDialog(dlg::LevelWindow, s)) return;
        v.ApplyLevel(s.window);
    },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasValues(v)); });
const ViewCommandRegistrar levelFull(
    cmd::LevelFullRange,
    [](CDornakellView& v) {
        if (!HasValues(v)) return;
        // Without a computed window the present level stays.
        if (const auto w = vw::FullRangeWindow(*v.m_values)) v.ApplyLevel(*w);
    },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasValues(v)); });
const ViewCommandRegistrar levelAuto(
    cmd::LevelAuto,
    [](CDornakellView& v) {
        if (!HasValues(v)) return;
        if (const auto w = vw::AutoWindow(*v.m_values)) v.ApplyLevel(*w);
    },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(HasValues(v)); });

} // namespace
