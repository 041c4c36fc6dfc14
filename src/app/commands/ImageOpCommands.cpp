// The image-menu commands of the view: geometry, filters, colour operations
// and the histogram. The rules (undo copy, region, dialogs' presets, what to
// repaint) are the core's ops::...Command functions; these handlers connect
// them to the view's images, its region tracker, its prompter and its frame.
#include "CommandIds.h"
#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "dialogs/ImageOpSettings.h"
#include "document/SaveAs.h"
#include "ops/ImageCommands.h"

#include <optional>

namespace {

using namespace dornakell;

// The view's tracker rectangle in the framework's form (right and bottom
// exclusive) is the region the commands use; crop and resize write it back.
struct Region {
    CDornakellView& v;
    ops::RegionOfInterest roi;
    explicit Region(CDornakellView& view) : v(view) {
        // QRect's right() and bottom() are inclusive, hence the + 1: left 10 and width 5 give
        // right() 14 and an exclusive 15. An empty QRect (0, 0, -1, -1) becomes 0, 0, 0, 0 and
        // converts back unchanged.
        const QRect& r = v.m_rcRegion;
        roi.rect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        roi.shown = v.m_bShowRegion;
    }
    // Writes back even when the command changed nothing. Callers must let the Region go out of
    // scope before they repaint, or the view would still draw with the old rectangle.
    ~Region() {
        v.m_rcRegion = QRect(QPoint(roi.rect.left, roi.rect.top), QPoint(roi.rect.right - 1, roi.rect.bottom - 1));
        v.m_bShowRegion = roi.shown;
    }
};

void Show(CDornakellView& v, ops::Refresh r) {
    switch (r) {
    case ops::Refresh::Nothing: break;
    case ops::Refresh::Repaint:
    case ops::Refresh::RepaintErase: v.Repaint(); break;
    case ops::Refresh::Refit:
        // The size may have changed here, so the frame is fitted as well; the two plain repaint
        // kinds are treated alike.
        v.Repaint();
        v.FitFrameToImage();
        break;
    }
}

// Runs a core command on the view's images with its region.
template <class F>
void Run(CDornakellView& v, F command) {
    // The reference passed to the command is built by dereferencing both pictures, so a view
    // lacking either one is left alone.
    if (!v.Image() || !v.UndoImage()) return;
    ops::Refresh r;
    {
        // The scope makes the region's destructor update the view before Show repaints it.
        Region region(v);
        r = command(ops::ImageWindowRef{*v.Image(), *v.UndoImage(), region.roi});
    }
    // The changed picture is no longer the values' picture: they stay with
    // the undo copy.
    if (r != ops::Refresh::Nothing) {
        // One step of values is kept, like the picture. After a first flip they sit in
        // m_undoValues; a second flip moves the now empty m_values over them, so a single undo no
        // longer brings them back.
        v.m_undoValues = std::move(v.m_values);
        v.m_values = nullptr;
    }
    Show(v, r);
}

template <class F>
void RunWaiting(CDornakellView& v, F command) {
    // Declared before Run, so the cursor lasts through the repaint too. It suits commands without
    // a dialog, which would otherwise open under the wait cursor.
    CWaitCursor wait;
    Run(v, command);
}

const ViewCommandRegistrar crop(cmd::Crop, [](CDornakellView& v) {
    // Without a tracker there is nothing to cut: the undo copy is taken and the picture stays as
    // it is.
    if (!v.m_bHasTracker) {
        v.TakeUndoCopy();
        return;
    }
    Run(v, [](ops::ImageWindowRef w) { return ops::CropCommand(w); });
});

const ViewCommandRegistrar resize(cmd::Resize, [](CDornakellView& v) {
    Run(v, [&v](ops::ImageWindowRef w) {
        // The core supplies the preset and calls back for the answer; the dialog edits a copy, and
        // an empty optional tells the core that the user cancelled.
        return ops::ResizeCommand(w, [&v](const ops::ResizeValues& preset) -> std::optional<ops::ResizeValues> {
            ops::ResizeValues s = preset;
            if (!v.Prompter().RunDialog(dlg::Resize, s)) return std::nullopt;
            return s;
        });
    });
});

const ViewCommandRegistrar flipH(cmd::FlipHorizontal, [](CDornakellView& v) {
    RunWaiting(v, [](ops::ImageWindowRef w) { return ops::FlipHorizontalCommand(w); });
});

const ViewCommandRegistrar flipV(cmd::FlipVertical, [](CDornakellView& v) {
    RunWaiting(v, [](ops::ImageWindowRef w) { return ops::FlipVerticalCommand(w); });
});

const ViewCommandRegistrar rotate(cmd::Rotate, [](CDornakellView& v) {
    Run(v, [&v](ops::ImageWindowRef w) {
        return ops::RotateCommand(w, [&v](int preset) -> std::optional<int> {
            RotateSettings s{preset};
            if (!v.Prompter().RunDialog(dlg::Rotate, s)) return std::nullopt;
            return s.m_nAngleChoice;
        });
    });
});

// Does not go through Run, which would move the values to the undo side and clear them. Swapping
// both sides lets a second undo exchange them again.
const ViewCommandRegistrar undo(cmd::Undo, [](CDornakellView& v) {
    CWaitCursor wait;
    if (!v.Image() || !v.UndoImage()) return;
    ops::Refresh r;
    {
        Region region(v);
        r = ops::UndoCommand(ops::ImageWindowRef{*v.Image(), *v.UndoImage(), region.roi});
    }
    // Undo brings the picture back, and with it the values.
    if (r != ops::Refresh::Nothing) std::swap(v.m_values, v.m_undoValues);
    Show(v, r);
});

void Filter(int id, ops::FilterKind kind) {
    // The kind is captured by value because the stored handler is called long after Filter has
    // returned.
    RegisterViewCommand(id, [kind](CDornakellView& v) {
        RunWaiting(v, [kind](ops::ImageWindowRef w) { return ops::FilterCommand(w, kind); });
    });
}

// The variable exists so that its initialiser registers the five filters at start-up, as the
// static registrars do for the other commands.
const bool filters = [] {
    Filter(cmd::LowPass, ops::FilterKind::LowPass);
    Filter(cmd::HighPass, ops::FilterKind::HighPass);
    Filter(cmd::EdgeDetect, ops::FilterKind::Edges);
    Filter(cmd::Median, ops::FilterKind::Median);
    Filter(cmd::ContrastEqualize, ops::FilterKind::Contrast);
    return true;
}();

// The wait cursor from the dialog's "OK" to the end of the command.
using LateWait = std::optional<CWaitCursor>;

const ViewCommandRegistrar depth(cmd::ColorDepth, [](CDornakellView& v) {
    // Lives outside Run so that the cursor lasts until the repaint is done. It stays empty while
    // the dialog is open and after a cancel, so neither shows the wait cursor.
    LateWait wait;
    Run(v, [&](ops::ImageWindowRef w) {
        return ops::ColourDepthCommand(w, v.Host(), [&](const ops::DepthDialogSetup& setup) -> std::optional<int> {
            // The setup is passed along with its preset, which becomes the initial choice.
            ColorDepthSettings s{setup, setup.preset};
            if (!v.Prompter().RunDialog(dlg::ColorDepth, s)) return std::nullopt;
            wait.emplace();
            return s.m_nChoice;
        });
    });
});

const ViewCommandRegistrar palette(cmd::CreatePalette, [](CDornakellView& v) {
    Run(v, [&v](ops::ImageWindowRef w) {
        return ops::PaletteTypeCommand(w, [&v](int current) -> std::optional<int> {
            PaletteTypeSettings s{current};
            if (!v.Prompter().RunDialog(dlg::PaletteType, s)) return std::nullopt;
            return s.m_nType;
        });
    });
});

const ViewCommandRegistrar brightness(cmd::Brightness, [](CDornakellView& v) {
    LateWait wait;
    Run(v, [&](ops::ImageWindowRef w) {
        return ops::BrightnessCommand(w, [&]() -> std::optional<int> {
            document::ValueSlider s;
            // The caption is all that is set here, so the slider opens at the default value of
            // ValueSlider, not at one derived from the picture.
            s.m_szCaption = ops::kBrightnessCaption;
            if (!v.Prompter().RunDialog(dlg::ValueSlider, s)) return std::nullopt;
            wait.emplace();
            return s.m_nValue;
        });
    });
});

const ViewCommandRegistrar tint(cmd::Colorize, [](CDornakellView& v) {
    LateWait wait;
    Run(v, [&](ops::ImageWindowRef w) {
        return ops::TintCommand(w, [&](ops::Rgb8 initial) -> std::optional<ops::Rgb8> {
            // The prompter has its own colour type: the initial tint goes in through c, and the
            // chosen one is read back from the same variable.
            PromptColor c{initial.red, initial.green, initial.blue};
            if (!v.Prompter().ChooseColor(c)) return std::nullopt;
            wait.emplace();
            return ops::Rgb8{c.r, c.g, c.b};
        });
    });
});

const ViewCommandRegistrar gray(cmd::MakeGray, [](CDornakellView& v) {
    RunWaiting(v, [](ops::ImageWindowRef w) { return ops::ColourCommand(w, ops::ColourKind::Gray); });
});

const ViewCommandRegistrar invert(cmd::InvertColors, [](CDornakellView& v) {
    RunWaiting(v, [](ops::ImageWindowRef w) { return ops::ColourCommand(w, ops::ColourKind::Invert); });
});

// Reads the picture without changing it, so it bypasses Run: no undo picture is needed, the values
// stay and nothing is repainted.
const ViewCommandRegistrar histogram(cmd::Histogram, [](CDornakellView& v) {
    if (!v.Image()) return;
    std::optional<ops::HistogramBlock> block;
    {
        // The cursor covers the counting and is gone before the dialog opens.
        CWaitCursor wait;
        block = ops::HistogramCommand(*v.Image());
    }
    if (!block) return;
    HistogramSettings s{*block, 0};
    // The result is ignored, since closing the dialog either way leaves nothing to apply.
    v.Prompter().RunDialog(dlg::Histogram, s);
});

} // namespace
