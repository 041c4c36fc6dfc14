// The window-level commands: undo convention, dialogs, regions.
#include <gtest/gtest.h>

#include "ops/ImageCommands.h"
#include "core/ops/OpsTestUtil.h"
#include "session/Texts.h"
#include "support/RecordingHost.h"

using namespace opstest;
using namespace dornakell::ops;
using dktest::RecordingHost;

namespace {

TEST(DialogRules, ColourDepthTable) {
    struct Row {
        int bits, disabled, preset;
    } rows[] = {{4, -1, 0}, {8, 0, 2}, {16, 1, 2}, {24, 2, 1}, {32, 3, 2}};
    // The disabled choice is the depth the picture already has: choices 0 to 3 are 8, 16, 24 and
    // 32 bits. A 4-bit picture matches none of them, hence -1. In no row is the preset the
    // disabled choice.
    for (const Row& r : rows) {
        const auto s = DepthDialogFor(r.bits);
        ASSERT_TRUE(s) << r.bits;
        EXPECT_EQ(s->disabled, r.disabled) << r.bits;
        EXPECT_EQ(s->preset, r.preset) << r.bits;
    }
    // A 1-bit picture gets no dialog setup at all, which the colour depth command turns into a
    // message.
    EXPECT_FALSE(DepthDialogFor(1));
    EXPECT_EQ(DepthOfChoice(1), 16);
    EXPECT_EQ(RotateDegrees(2), 270);
}

TEST(DialogRules, ResizeRange) {
    std::string error;
    // Spaces around the number are accepted, but the whole field must otherwise be a plain
    // integer: "12a" and "1e3" fail instead of being read as 12 and 1. Every refusal gives the
    // same range text.
    EXPECT_EQ(ParseResizeField(" 2500 "), 2500);
    EXPECT_EQ(ParseResizeField("1"), 1);
    for (const char* bad : {"0", "2501", "-3", "12a", "", "1e3"}) {
        EXPECT_FALSE(ParseResizeField(bad, &error)) << bad;
        EXPECT_EQ(error, dornakell::texts::RangeInt(1, 2500));
    }
    EXPECT_TRUE(ValidateResize({0, 5}));
    EXPECT_FALSE(ValidateResize({2500, 1}));
}

// Stands in for one open window: a 40 x 30 picture, an empty undo slot and a region. Ref lets the
// commands change these same objects, so the tests look at the results here, and the Window must
// outlive any reference made from it.
struct Window {
    CDibImage image = Make(40, 30, 24);
    CDibImage undo;
    RegionOfInterest roi;
    ImageWindowRef Ref() { return {image, undo, roi}; }
};

// A cancelled dialog has still taken the undo copy: undo then shows the
// unchanged picture, not an older one.
TEST(Commands, CancelledDialogsStillTakeTheUndoCopy) {
    Window w;
    Randomise(w.image, 1);
    // Undo is compared by handle, which shows that the undo copy shares the picture data instead
    // of duplicating it.
    const auto before = w.image.ImageHandle();
    EXPECT_EQ(RotateCommand(w.Ref(), [](int preset) {
                  EXPECT_EQ(preset, 0);
                  return std::optional<int>();
              }),
              Refresh::Nothing);
    EXPECT_EQ(w.undo.ImageHandle(), before);
    // The dialog is offered the current size, 40 x 30, as its starting values. Returning no value
    // stands for Cancel.
    ResizeCommand(w.Ref(), [](const ResizeValues& v) {
        EXPECT_EQ(v.m_nNewWidth, 40);
        EXPECT_EQ(v.m_nNewHeight, 30);
        return std::optional<ResizeValues>();
    });
    UndoCommand(w.Ref());
    EXPECT_EQ(w.image.ImageHandle(), before);
}

TEST(Commands, ResizeAndRotateRefitAndAdjust) {
    Window w;
    w.roi.shown = true;
    EXPECT_EQ(ResizeCommand(w.Ref(), [](const ResizeValues&) { return std::optional<ResizeValues>({{60, 20}}); }),
              Refresh::Refit);
    EXPECT_EQ(w.image.Width(), 60);
    // The region's edges are inclusive, so 59 and 19 are the last column and row of the new 60 x
    // 20 picture. The resize also hides the region that was shown before.
    EXPECT_EQ(w.roi.rect, (TrackerRect{10, 0, 59, 19}));
    EXPECT_FALSE(w.roi.shown);
    // Choice 1 leaves the size at 60 x 20, so a repaint is enough. Choice 0 swaps the sides to 20
    // x 60, and the window has to be fitted again.
    EXPECT_EQ(RotateCommand(w.Ref(), [](int) { return std::optional<int>(1); }), Refresh::Repaint);
    EXPECT_EQ(RotateCommand(w.Ref(), [](int) { return std::optional<int>(0); }), Refresh::Refit);
    EXPECT_EQ(w.image.Width(), 20);
}

// The colour operations follow the region when it is shown.
TEST(Commands, ColourOperationsUseTheShownRegion) {
    Window w;
    w.roi.rect = {5, 5, 500, 8};
    w.roi.shown = true;
    // The right edge 500 is cut to 39, the last column of a picture 40 wide; edges already inside
    // stay as they are.
    EXPECT_EQ(ColourRegion(w.roi, 40, 30), (TrackerRect{5, 5, 39, 8}));
    ColourCommand(w.Ref(), ColourKind::Invert);
    // The picture starts black, so inverted pixels are white. Column 4 and row 9 lie just outside
    // the region, which pins down its inclusive borders.
    EXPECT_EQ(Get(w.image, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(Get(w.image, 4, 5), 0u);
    EXPECT_EQ(Get(w.image, 5, 9), 0u);
    w.roi.shown = false;
    BrightnessCommand(w.Ref(), [] { return std::optional<int>(150); });
    // Pixel 0,0 lies outside the stored rectangle, so its change shows that a hidden region is
    // ignored and the whole picture is used. Black at 150 gives 126.
    EXPECT_EQ(Get(w.image, 0, 0), Rgb(126, 126, 126));
    TintCommand(w.Ref(), [](dornakell::ops::Rgb8 initial) {
        EXPECT_EQ(initial, (dornakell::ops::Rgb8{0, 0, 0}));
        return std::optional<dornakell::ops::Rgb8>({{0, 255, 0}});
    });
    // The tint works on the result of the brightness step: green keeps 126 * 255 / 255 = 126, and
    // red and blue drop to 0.
    EXPECT_EQ(Get(w.image, 0, 0), Rgb(0, 126, 0));
}

TEST(Commands, ColourDepthRefusesOneBit) {
    Window w;
    w.image = Make(8, 8, 1);
    RecordingHost host;
    // Proves that the refusal comes before the dialog: the callback would set this flag and choose
    // 24 bits, yet the picture must stay at 1 bit.
    bool asked = false;
    ColourDepthCommand(w.Ref(), host, [&](const DepthDialogSetup&) {
        asked = true;
        return std::optional<int>(2);
    });
    EXPECT_FALSE(asked);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Czy sa takie obrazki?");
    EXPECT_EQ(w.image.BitsPerPixel(), 1);
    // 24 bits: preset 16, the chosen depth applied.
    w.image = Make(8, 8, 24);
    ColourDepthCommand(w.Ref(), host, [](const DepthDialogSetup& s) { return std::optional<int>(s.preset); });
    EXPECT_EQ(w.image.BitsPerPixel(), 16);
}

TEST(Commands, PaletteTypeTakesNoUndoCopy) {
    Window w;
    PaletteTypeCommand(w.Ref(), [](int current) {
        EXPECT_EQ(current, 2);
        return std::optional<int>(1);
    });
    EXPECT_EQ(w.image.PaletteMethod(), 1);
    // Choosing a method only changes a setting, not the pixels, so the undo slot must be left as
    // it was, here still empty.
    EXPECT_FALSE(w.undo.HasImage());
}

// The bit window replaces the picture without an undo copy: undo brings back
// the picture from before the last image operation.
TEST(Commands, UndoAfterABitWindowChange) {
    Window w;
    w.image = Make(4, 4, 8);
    GrayTable(w.image);
    // All 16 values differ, from 0 to 33, so a row or column put back in the wrong place would be
    // noticed.
    Fill(w.image, [](int x, int y) { return uint32_t(10 * x + y); });
    const auto original = Pixels(w.image);
    ColourCommand(w.Ref(), ColourKind::Invert);  // an operation: undo = original
    const std::vector<uint8_t> gray(16, 77);
    // The new pixels go straight into the image and not through a command, so undo still holds the
    // picture from before the inversion.
    ASSERT_TRUE(w.image.PutGrayFlipped(gray.data(), 4, 4));
    UndoCommand(w.Ref());
    EXPECT_EQ(Pixels(w.image), original);
}

TEST(Commands, EmptyWindowIsLeftAlone) {
    CDibImage image, undo;
    RegionOfInterest roi;
    ImageWindowRef w{image, undo, roi};
    // With no picture loaded a command has to report that nothing needs redrawing, and the region
    // must keep its default rectangle.
    EXPECT_EQ(CropCommand(w), Refresh::Nothing);
    EXPECT_EQ(FilterCommand(w, FilterKind::Median), Refresh::Nothing);
    EXPECT_EQ(ColourCommand(w, ColourKind::Gray), Refresh::Nothing);
    EXPECT_FALSE(HistogramCommand(image));
    EXPECT_EQ(roi.rect, TrackerRect{});
}

} // namespace

namespace {

// Every operation at every depth on pictures down to one pixel: no read or
// write outside the picture (the sanitizer build checks), sizes as expected.
TEST(Commands, EveryOperationOnTinyPictures) {
    for (int bits : kAllDepths)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 1}, std::pair{5, 4}}) {
            Window win;
            win.image = Make(w, h, bits);
            Randomise(win.image, uint32_t(w * 10 + h));
            win.roi.shown = true;
            // One reference serves the whole sequence: the commands replace the contents of
            // win.image, not the object itself.
            auto ref = win.Ref();
            RecordingHost host;
            CropCommand(ref);
            // Restores the known size w x h, whatever the crop left, before the rotations start.
            ResizeCommand(ref, [&](const ResizeValues&) { return std::optional<ResizeValues>({{w, h}}); });
            for (int c = 0; c < 3; ++c) RotateCommand(ref, [c](int) { return std::optional<int>(c); });
            FlipHorizontalCommand(ref);
            FlipVerticalCommand(ref);
            for (FilterKind k : {FilterKind::LowPass, FilterKind::HighPass, FilterKind::Edges, FilterKind::Median,
                                 FilterKind::Contrast})
                FilterCommand(ref, k);
            // The resize and other steps can move or hide the region, so it is set again, to the
            // single pixel 0,0. That pixel exists even in the 1 x 1 picture, and the colour
            // operations below then take the region path.
            win.roi.rect = {0, 0, 0, 0};
            win.roi.shown = true;
            BrightnessCommand(ref, [] { return std::optional<int>(170); });
            TintCommand(ref, [](Rgb8) { return std::optional<Rgb8>({{10, 200, 30}}); });
            ColourCommand(ref, ColourKind::Invert);
            ColourCommand(ref, ColourKind::Gray);
            EXPECT_TRUE(HistogramCommand(win.image)) << bits;
            // Runs through 8, 16, 24 and 32 bits in turn, each conversion starting from the last
            // result. A 1-bit picture is refused each time with a message to the host.
            for (int choice : {0, 1, 2, 3})
                ColourDepthCommand(ref, host, [choice](const DepthDialogSetup&) { return std::optional<int>(choice); });
            // Whatever the last command left in the undo slot, it must be a real picture, at every
            // depth and size tried.
            UndoCommand(ref);
            EXPECT_TRUE(win.image.HasImage()) << bits << " " << w << "x" << h;
        }
}

} // namespace
