/*
 * Runs the image commands on a window's picture, its undo picture and its region, all reached
 * through references. A typical command saves the undo copy, asks for its values through a
 * callback, checks the answer, changes the picture in place and returns the kind of redraw needed.
 * The copy has to precede the change, or undo would bring back the altered picture. Colour changes
 * may be limited to the region, while crop and resize fit the region to the new size and hide it.
 */
#include "ops/ImageCommands.h"

#include <algorithm>

#include "ops/CImageFilter.h"
#include "ops/Geometry.h"
#include "session/Texts.h"

namespace dornakell::ops {

// The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when its
// bounds are reversed. With W = 100 a coordinate of 200 becomes 99; with W = 0 everything becomes
// 0.
TrackerRect ClampToPicture(TrackerRect r, int W, int H) {
    auto cx = [&](int v) { return std::clamp(v, 0, std::max(W - 1, 0)); };
    auto cy = [&](int v) { return std::clamp(v, 0, std::max(H - 1, 0)); };
    return {cx(r.left), cy(r.top), cx(r.right), cy(r.bottom)};
}

// Left and top stay at least 40 pixels from the far edge where the picture allows it. For W2 =
// 120, left 150 and right 200 become 80 and 119; for W2 = 30, left 10 becomes 0 and right 29.
void AdjustTrackerToSize(TrackerRect& r, int W2, int H2) {
    r.right = std::min(r.right, W2 - 1);
    r.bottom = std::min(r.bottom, H2 - 1);
    r.left = std::max(std::min(r.left, W2 - 40), 0);
    r.top = std::max(std::min(r.top, H2 - 40), 0);
}

// The corners are inclusive, hence W - 1 and H - 1 for the whole picture.
TrackerRect ColourRegion(const RegionOfInterest& roi, int W, int H) {
    if (!roi.shown) return {0, 0, W - 1, H - 1};
    return ClampToPicture(roi.rect, W, H);
}

// The struct comes by value but holds references, so the window's own undo picture is overwritten.
// There is one level of undo: each call replaces the copy before it.
void TakeUndoCopy(ImageWindowRef w) { w.undo.CopyFrom(w.image); }

Refresh CropCommand(ImageWindowRef w) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    // Clamps a copy; the stored tracker is changed only after the crop. The rectangle is used
    // whether or not the region is shown.
    const TrackerRect r = ClampToPicture(w.roi.rect, w.image.Width(), w.image.Height());
    Crop(w.image, r.left, r.top, r.right, r.bottom);
    // Width and height are read again here because the tracker must fit the cropped picture, not
    // the old one.
    AdjustTrackerToSize(w.roi.rect, w.image.Width(), w.image.Height());
    w.roi.shown = false;
    return Refresh::Refit;
}

Refresh ResizeCommand(ImageWindowRef w, const std::function<std::optional<ResizeValues>(const ResizeValues&)>& ask) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    const std::optional<ResizeValues> v = ask(ResizeValues{w.image.Width(), w.image.Height()});
    // A true result from ValidateResize means refusal, so the picture and tracker stay as they
    // were.
    if (!v || ValidateResize(*v)) return Refresh::Nothing;
    ResizeTo(w.image, v->m_nNewWidth, v->m_nNewHeight);
    AdjustTrackerToSize(w.roi.rect, w.image.Width(), w.image.Height());
    w.roi.shown = false;
    return Refresh::Refit;
}

Refresh FlipHorizontalCommand(ImageWindowRef w) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    FlipHorizontal(w.image);
    return Refresh::Repaint;
}

Refresh FlipVerticalCommand(ImageWindowRef w) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    FlipVertical(w.image);
    return Refresh::Repaint;
}

Refresh RotateCommand(ImageWindowRef w, const std::function<std::optional<int>(int)>& ask) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    const std::optional<int> choice = ask(0);
    // The callback may return any number, so the range is checked before it is turned into
    // degrees.
    if (!choice || *choice < 0 || *choice > 2) return Refresh::Nothing;
    const int degrees = RotateDegrees(*choice);
    Rotate(w.image, degrees);
    // A half turn keeps width and height, so the frame still fits and a repaint is enough.
    return degrees == 180 ? Refresh::Repaint : Refresh::Refit;
}

Refresh UndoCommand(ImageWindowRef w) {
    w.image.CopyFrom(w.undo);
    return Refresh::RepaintErase;
}

Refresh FilterCommand(ImageWindowRef w, FilterKind kind) {
    TakeUndoCopy(w);
    if (!w.image.HasImage()) return Refresh::Nothing;
    CImageFilter f(&w.image);
    switch (kind) {
    case FilterKind::LowPass: f.Convolve3x3(-1, -1, -1, -1, &kLowPassKernel); break;
    case FilterKind::HighPass: f.Convolve3x3(-1, -1, -1, -1, &kHighPassKernel); break;
    case FilterKind::Edges: f.HighlightEdges(); break;
    case FilterKind::Median: f.Median3x3(); break;
    case FilterKind::Contrast: f.StretchContrast(); break;
    }
    return Refresh::RepaintErase;
}

Refresh ColourDepthCommand(ImageWindowRef w, Host& host,
                           const std::function<std::optional<int>(const DepthDialogSetup&)>& ask) {
    if (!w.image.HasImage()) return Refresh::Nothing;
    TakeUndoCopy(w);
    const std::optional<DepthDialogSetup> setup = DepthDialogFor(w.image.BitsPerPixel());
    if (!setup) {
        host.ShowMessage(kNoSuchPicturesText, texts::AppCaption(), MessageIcon::Stop);
        return Refresh::Nothing;
    }
    const std::optional<int> choice = ask(*setup);
    // The choice the dialog disables is refused here too, whatever the callback returns. Cancelled
    // and refused answers still repaint.
    if (!choice || *choice < 0 || *choice > 3 || *choice == setup->disabled) return Refresh::Repaint;
    ChangeDepth(w.image, DepthOfChoice(*choice));
    return Refresh::Repaint;
}

Refresh PaletteTypeCommand(ImageWindowRef w, const std::function<std::optional<int>(int)>& ask) {
    if (!w.image.HasImage()) return Refresh::Nothing;
    const std::optional<int> m = ask(w.image.PaletteMethod());
    // Only the stored method changes, not the pixels, so there is nothing to undo or redraw.
    if (m && *m >= 0 && *m <= 2) w.image.SetPaletteMethod(*m);
    return Refresh::Nothing;
}

Refresh BrightnessCommand(ImageWindowRef w, const std::function<std::optional<int>()>& ask) {
    if (!w.image.HasImage()) return Refresh::Nothing;
    TakeUndoCopy(w);
    const std::optional<int> b = ask();
    if (!b) return Refresh::Repaint;
    // The region is worked out after the dialog closes, from the tracker and size as they are
    // then.
    const TrackerRect r = ColourRegion(w.roi, w.image.Width(), w.image.Height());
    ChangeBrightness(w.image, *b, r.left, r.top, r.right, r.bottom);
    return Refresh::Repaint;
}

Refresh TintCommand(ImageWindowRef w, const std::function<std::optional<Rgb8>(Rgb8)>& ask) {
    if (!w.image.HasImage()) return Refresh::Nothing;
    TakeUndoCopy(w);
    const std::optional<Rgb8> c = ask(Rgb8{0, 0, 0});
    if (!c) return Refresh::Repaint;
    const TrackerRect r = ColourRegion(w.roi, w.image.Width(), w.image.Height());
    Tint(w.image, *c, r.left, r.top, r.right, r.bottom);
    return Refresh::Repaint;
}

Refresh ColourCommand(ImageWindowRef w, ColourKind kind) {
    if (!w.image.HasImage()) return Refresh::Nothing;
    TakeUndoCopy(w);
    // Gray takes the whole picture even when a region is shown; only inversion keeps to the
    // region.
    if (kind == ColourKind::Gray) {
        MakeGray(w.image);
    } else {
        const TrackerRect r = ColourRegion(w.roi, w.image.Width(), w.image.Height());
        Invert(w.image, r.left, r.top, r.right, r.bottom);
    }
    return Refresh::Repaint;
}

std::optional<HistogramBlock> HistogramCommand(const CDibImage& image) {
    HistogramBlock b;
    if (!ComputeHistogram(image, b)) return std::nullopt;
    return b;
}

} // namespace dornakell::ops
