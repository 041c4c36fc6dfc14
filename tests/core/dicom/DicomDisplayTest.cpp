// The display step against DCMTK's dcmj2pnm renderings of the same files
// (tests/fixtures/dicom/oracle, made by make_fixtures.py), within 1.
#include <gtest/gtest.h>

#include <cmath>

#include "core/dicom/DicomFixtures.h"
#include "dicom/DicomFile.h"
#include "dicom/Voi.h"

using namespace dornakell::dicom;
using dktest::dicom::Fixture;
using dktest::dicom::kH;
using dktest::dicom::kW;

namespace {

// One rendering to compare: the DICOM file, the reference picture's name without folder or
// extension, and the window to apply. A width of 0 leaves the choice to the voi number, which
// counts from 1.
struct OracleCase {
    const char* file;
    const char* oracle;
    int voi;
    double center, width;    // width > 0: an explicit window
};

class Oracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(Oracle, WithinOneOfDcmtk)
{
    const OracleCase c = GetParam();
    const ReadResult r = ReadDicom(Fixture(c.file));
    ASSERT_TRUE(r.ok) << r.error;
    VoiChoice choice;
    choice.index = c.voi;
    // Only the last case of the list below takes this path, with centre 1000 and width 700 in
    // place of a window from the file.
    if (c.width > 0) choice.window = VoiWindow{c.center, c.width, ""};
    const Shown shown = RenderShown(r.picture, choice);
    ASSERT_TRUE(shown.ok) << shown.error;
    int w = 0, h = 0;
    const std::vector<uint8_t> want =
        dktest::dicom::ReadPgm8(Fixture(std::string("oracle/") + c.oracle + ".pgm"), &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // Fatal because the loop below indexes both pictures by the reference's size.
    ASSERT_EQ(shown.gray.size(), want.size());
    // worst is the largest difference at any one pixel, so a single pixel off by 2 fails the test.
    // spread is the brightest reference value.
    int worst = 0, spread = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        worst = std::max(worst, std::abs(int(shown.gray[i]) - int(want[i])));
        spread = std::max(spread, int(want[i]));
    }
    EXPECT_LE(worst, 1) << c.oracle;
    // Guards against an empty proof: if the reference were black, a renderer that returned only
    // black would pass the check above.
    EXPECT_GT(spread, 100) << "the oracle picture is too flat to prove anything";
}

INSTANTIATE_TEST_SUITE_P(Dcmj2pnm, Oracle, ::testing::Values(
    OracleCase{"voi_linear.dcm", "voi_linear_w1", 1, 0, 0},
    OracleCase{"voi_linear.dcm", "voi_linear_w2", 2, 0, 0},
    OracleCase{"voi_linear_exact.dcm", "voi_linear_exact", 1, 0, 0},
    OracleCase{"voi_sigmoid.dcm", "voi_sigmoid", 1, 0, 0},
    OracleCase{"voi_rescale.dcm", "voi_rescale", 1, 0, 0},
    OracleCase{"voi_none.dcm", "voi_none", 1, 0, 0},
    OracleCase{"voi_lut_seq.dcm", "voi_lut_seq", 1, 0, 0},
    OracleCase{"mono1_window.dcm", "mono1_window", 1, 0, 0},
    OracleCase{"mono1_none.dcm", "mono1_none", 1, 0, 0},
    OracleCase{"u12_explicit_le.dcm", "explicit_window", 1, 1000, 700}));

TEST(Display, WindowFunctionsFollowTheirDefinitions)
{
    // LINEAR: c = 100, w = 11 -> 0 at or below 94.5, 255 above 105.5.
    EXPECT_EQ(ApplyWindow(94.5, 100, 11, VoiFunction::Linear), 0.0);
    EXPECT_EQ(ApplyWindow(105.6, 100, 11, VoiFunction::Linear), 255.0);
    // The ramp is centred on c - 0.5 = 99.5 and is w - 1 = 10 wide, so it runs from 94.5 to 104.5
    // and this input lies exactly halfway.
    EXPECT_DOUBLE_EQ(ApplyWindow(99.5, 100, 11, VoiFunction::Linear), 127.5);
    // The exact form is centred on c itself and spans the full width, here 95 to 105, so the
    // midpoint moves to 100.
    EXPECT_DOUBLE_EQ(ApplyWindow(100, 100, 10, VoiFunction::LinearExact), 127.5);
    EXPECT_EQ(ApplyWindow(95, 100, 10, VoiFunction::LinearExact), 0.0);
    EXPECT_DOUBLE_EQ(ApplyWindow(100, 100, 10, VoiFunction::Sigmoid), 127.5);
    // The exponent is -4 (x - c) / w = -4 * 5 / 10 = -2.
    EXPECT_NEAR(ApplyWindow(105, 100, 10, VoiFunction::Sigmoid), 255.0 / (1 + std::exp(-2.0)), 1e-12);
    // A width below 1 is a threshold, never a division by zero.
    EXPECT_EQ(ApplyWindow(100, 100, 0, VoiFunction::Linear), 255.0);
    EXPECT_EQ(ApplyWindow(99, 100, 0, VoiFunction::Linear), 0.0);
    EXPECT_TRUE(std::isfinite(ApplyWindow(99, 100, 0, VoiFunction::Sigmoid)));
}

TEST(Display, PaddingIsBlackAndChoicesAreChecked)
{
    const ReadResult r = ReadDicom(Fixture("padding_value.dcm"));
    ASSERT_TRUE(r.ok) << r.error;
    const Shown s = RenderShown(r.picture);
    ASSERT_TRUE(s.ok);
    // The first four rows of this fixture hold the padding and must come out black.
    for (int i = 0; i < 4 * kW; ++i) ASSERT_EQ(s.gray[size_t(i)], 0) << i;
    int bright = 0;
    for (size_t i = 4 * kW; i < s.gray.size(); ++i) bright = std::max(bright, int(s.gray[i]));
    // The remaining rows must still reach bright values; otherwise an all-black rendering would
    // satisfy the loop above.
    EXPECT_GT(bright, 200);

    VoiChoice third;
    // The file offers two windows, so a third is an error whose text must state how many there
    // are, not a silent fallback to another window.
    third.index = 3;
    const ReadResult two = ReadDicom(Fixture("voi_linear.dcm"));
    const Shown bad = RenderShown(two.picture, third);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("2 windows"), std::string::npos) << bad.error;
}

TEST(Display, MinMaxOfAFlatPictureIsBlackNotADivisionByZero)
{
    DeepPicture p;
    p.width = 3;
    p.height = 1;
    p.header.bitsStored = 12;
    p.header.maxval = 4095;
    // All samples are equal and the header names no window, so the smallest and largest values are
    // both 7 and the range to stretch is 0. The picture must come out black instead of dividing by
    // that range.
    p.samples = {7, 7, 7};
    const Shown s = RenderShown(p);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.gray, (std::vector<uint8_t>{0, 0, 0}));
}

} // namespace
