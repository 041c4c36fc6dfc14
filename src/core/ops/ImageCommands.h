#pragma once
// The image-menu commands of an image window as the view runs them, without
// the window: the undo convention, the region of interest, the dialogs
// (asked through callbacks, so that a cancelled dialog behaves as on the
// screen) and what the window must do afterwards. The desktop program's
// view and the command line call these; the view keeps the images and the
// tracker, these rules decide what happens to them.
//
// Every command but "Utwórz palet&e", "&Undo" and "&Histogram" first makes
// the undo copy (also when its dialog is then cancelled). A window without
// a picture is left alone by every command.
#include <functional>
#include <optional>

#include "ops/ColourOps.h"
#include "ops/DialogRules.h"
#include "ops/Histogram.h"
#include "raster/CDibImage.h"
#include "session/Host.h"

namespace dornakell::ops {

// The region-of-interest tracker's rectangle, in picture pixels.
struct TrackerRect {
    int left = 10;
    int top = 10;
    int right = 200;
    int bottom = 100;
    friend bool operator==(const TrackerRect&, const TrackerRect&) = default;
};

// The tracker and the "&Pokaz obszar zainteresowania" flag (m_bShowRegion).
struct RegionOfInterest {
    TrackerRect rect;
    bool shown = false;
};

// Left and right into 0 ... W - 1, top and bottom into 0 ... H - 1.
TrackerRect ClampToPicture(TrackerRect r, int W, int H);
// After a crop or resize to W' x H': right = min(right, W' - 1), bottom =
// min(bottom, H' - 1), left = max(min(left, W' - 40), 0), top likewise.
void AdjustTrackerToSize(TrackerRect& r, int W2, int H2);
// The region of the colour operations: the tracker clamped to the picture
// when shown, else the whole picture.
TrackerRect ColourRegion(const RegionOfInterest& roi, int W, int H);

// What the window does after a command.
enum class Refresh {
    Nothing,       // nothing to show
    Repaint,       // invalidate without erasing, update at once
    RepaintErase,  // invalidate with erasing, update at once
    Refit,         // FitFrameToImage (the size may have changed)
};

// One image window's images and region.
struct ImageWindowRef {
    CDibImage& image;
    CDibImage& undo;
    RegionOfInterest& roi;
};

// Commands the view routes here. The ask... callbacks show a dialog and
// return its fields after "OK", nullopt for "Cancel".
enum class FilterKind { LowPass, HighPass, Edges, Median, Contrast };
enum class ColourKind { Gray, Invert };

void TakeUndoCopy(ImageWindowRef w);
Refresh CropCommand(ImageWindowRef w);
Refresh ResizeCommand(ImageWindowRef w, const std::function<std::optional<ResizeValues>(const ResizeValues&)>& ask);
Refresh FlipHorizontalCommand(ImageWindowRef w);
Refresh FlipVerticalCommand(ImageWindowRef w);
// ask gets the preselected choice (0) and returns m_nAngleChoice.
Refresh RotateCommand(ImageWindowRef w, const std::function<std::optional<int>(int)>& ask);
// The current image becomes a copy of the undo copy (the two are not
// swapped: a second undo shows the same picture); the frame is not refitted.
Refresh UndoCommand(ImageWindowRef w);
Refresh FilterCommand(ImageWindowRef w, FilterKind kind);
// 1-bit picture: "Czy sa takie obrazki?" (stop icon) and nothing else.
Refresh ColourDepthCommand(ImageWindowRef w, Host& host,
                           const std::function<std::optional<int>(const DepthDialogSetup&)>& ask);
// Sets the palette-creation method (no undo copy); ask gets the current one.
Refresh PaletteTypeCommand(ImageWindowRef w, const std::function<std::optional<int>(int)>& ask);
// ask runs the value slider captioned "Set Brightness" and returns m_nValue.
Refresh BrightnessCommand(ImageWindowRef w, const std::function<std::optional<int>()>& ask);
// ask runs the colour dialog with the given initial colour (black).
Refresh TintCommand(ImageWindowRef w, const std::function<std::optional<Rgb8>(Rgb8)>& ask);
Refresh ColourCommand(ImageWindowRef w, ColourKind kind);
// The histogram block the dialog shows, or nullopt without a picture.
std::optional<HistogramBlock> HistogramCommand(const CDibImage& image);

} // namespace dornakell::ops
