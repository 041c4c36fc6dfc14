// The DICOM reader: recognition, stored values in every transfer syntax,
// the header facts, and the refusal of bad files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/dicom/DicomFixtures.h"
#include "dicom/DicomFile.h"
#include "session/Threads.h"

using namespace dornakell::dicom;
using dktest::dicom::Fixture;
using dktest::dicom::kH;
using dktest::dicom::kW;
using dktest::dicom::Pattern;

namespace {

// One row per file. bits serves twice: it is compared with the header's stored bits and it sets
// the span of Pattern, so a reader that gets the depth wrong fails on both. tolerance is the
// largest absolute difference allowed for a single sample.
struct ValuesCase {
    const char* file;
    int bits;
    bool isSigned;
    int tolerance;     // 0: lossless
};

class StoredValues : public ::testing::TestWithParam<ValuesCase> {};

// The expected picture is computed, not stored: each sample is compared with Pattern for the same
// column and row. For 12 unsigned bits, (1, 1) gives 977 + 4099 + 0 = 5076, modulo 4096 = 980; the
// signed form subtracts 2048 and gives -1068.
TEST_P(StoredValues, MatchThePatternExactly)
{
    const ValuesCase c = GetParam();
    const ReadResult r = ReadDicom(Fixture(c.file));
    ASSERT_TRUE(r.ok) << r.error;
    const DeepPicture& p = r.picture;
    ASSERT_EQ(p.width, kW);
    ASSERT_EQ(p.height, kH);
    EXPECT_EQ(p.header.bitsStored, c.bits);
    EXPECT_EQ(p.header.isSigned, c.isSigned);
    // maxval follows from the bit count alone, 4095 for 12 bits and 65535 for 16, and the signed
    // files are held to the same rule although their values run from minus half the span.
    EXPECT_EQ(p.header.maxval, (1u << c.bits) - 1);
    // Fatal, because the loop below indexes all 1200 samples. It also fixes that a multiframe file
    // yields one frame's worth of samples, which are compared with frame 0 of the pattern.
    ASSERT_EQ(p.samples.size(), size_t(kW * kH));
    int wrong = 0, worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Samples lie row by row without padding, so (x, y) is at y * kW + x. Value gives the
            // number with its sign, which the signed rows need to match negative pattern values.
            const int d = std::abs(p.Value(size_t(y * kW + x)) - Pattern(c.bits, c.isSigned, x, y));
            worst = std::max(worst, d);
            // wrong is only incremented when the tolerance is exceeded, as && stops before it
            // otherwise. The first three bad pixels are printed with their positions and the rest
            // stay quiet; worst still covers the whole picture.
            if (d > c.tolerance && wrong++ < 3)
                ADD_FAILURE() << c.file << " (" << x << ", " << y << "): " << p.Value(size_t(y * kW + x))
                              << " != " << Pattern(c.bits, c.isSigned, x, y);
        }
    EXPECT_LE(worst, c.tolerance) << c.file;
}

// The same 12-bit pattern comes back from many encodings, so a failure in one row points at that
// syntax or encoder rather than at the shared code. The near-lossless JPEG-LS row is the one
// allowed an error, of at most 2.
INSTANTIATE_TEST_SUITE_P(EverySyntax, StoredValues, ::testing::Values(
    ValuesCase{"u12_explicit_le.dcm", 12, false, 0},
    ValuesCase{"u12_implicit_le.dcm", 12, false, 0},
    ValuesCase{"u12_explicit_be.dcm", 12, false, 0},
    ValuesCase{"u12_deflated.dcm", 12, false, 0},
    ValuesCase{"u12_jpeg_ll14sv1_gdcm.dcm", 12, false, 0},
    ValuesCase{"u12_jpeg_ll14sv1_dcmtk.dcm", 12, false, 0},
    ValuesCase{"u12_jpeg_ll14_dcmtk.dcm", 12, false, 0},
    ValuesCase{"u12_jpegls_gdcm.dcm", 12, false, 0},
    ValuesCase{"u12_jpegls_dcmtk.dcm", 12, false, 0},
    ValuesCase{"u12_jpegls_near_dcmtk.dcm", 12, false, 2},
    ValuesCase{"u12_j2k_gdcm.dcm", 12, false, 0},
    ValuesCase{"u12_rle_gdcm.dcm", 12, false, 0},
    ValuesCase{"u12_rle_dcmtk.dcm", 12, false, 0},
    ValuesCase{"u12_highbits.dcm", 12, false, 0},
    ValuesCase{"u12_j2k_header16.dcm", 12, false, 0},
    ValuesCase{"u16_explicit_le.dcm", 16, false, 0},
    ValuesCase{"s16_explicit_le.dcm", 16, true, 0},
    ValuesCase{"s16_j2k_gdcm.dcm", 16, true, 0},
    ValuesCase{"s16_jpegls_gdcm.dcm", 16, true, 0},
    ValuesCase{"s12_explicit_le.dcm", 12, true, 0},
    ValuesCase{"s12_rle_dcmtk.dcm", 12, true, 0},
    ValuesCase{"u10_explicit_le.dcm", 10, false, 0},
    ValuesCase{"u8_explicit_le.dcm", 8, false, 0},
    ValuesCase{"u8_jpeg_ll14sv1_gdcm.dcm", 8, false, 0},
    ValuesCase{"multiframe_u12.dcm", 12, false, 0},
    ValuesCase{"multiframe_u12_j2k.dcm", 12, false, 0}));

TEST(DicomReader, LossyJpeg2000GivesWhatGdcmconvDecodes)
{
    const ReadResult r = ReadDicom(Fixture("u12_j2k_lossy_gdcm.dcm"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.picture.header.transferSyntax, "1.2.840.10008.1.2.4.91");
    // The values GDCM's own gdcmconv --raw decodes the stream to (16 bits:
    // the lossy stream overshoots 4095 at its brightest), clipped to 12 bits
    // rather than masked (4096 must not become black).
    const ReadResult raw = ReadDicom(Fixture("u12_j2k_lossy_decoded.dcm"));
    ASSERT_TRUE(raw.ok) << raw.error;
    EXPECT_EQ(raw.picture.header.transferSyntax, "1.2.840.10008.1.2.1");
    ASSERT_EQ(raw.picture.header.bitsStored, 16);
    // Must hold before the loop, which uses one index for both pictures.
    ASSERT_EQ(r.picture.samples.size(), raw.picture.samples.size());
    int over = 0;
    for (size_t i = 0; i < raw.picture.samples.size(); ++i) {
        over += raw.picture.samples[i] > 4095;
        // The 16-bit reference is clipped here the way the reader is expected to clip: 4100 must
        // arrive as 4095, where a mask with 4095 would turn it into 4.
        ASSERT_EQ(r.picture.samples[i], std::min<uint16_t>(raw.picture.samples[i], 4095)) << i;
    }
    // Without a sample above 4095 the comparison would also pass with masking, so the test demands
    // at least one.
    EXPECT_GT(over, 0) << "the fixture no longer overshoots: the clipping is untested";
}

// Grey JPEG 2000 frames are decoded by Grok on one thread (openjpeg where
// Grok refuses them) and by openjpeg on several; the default on one and on
// four threads, each of the two decoders alone and GDCM's codec (the route
// every other syntax takes) must give the very same values, header facts
// included: frames of
// many tiles whose edge tiles are partial, a codestream spread over
// fragments, damaged code-block data, 8, 12 and 16 bits, signed, lossy, a
// codestream deeper than its header, the first of several frames.
struct RouteCase {
    // Width and height are part of the row because the tiled pictures are larger than the kW x kH
    // ones. With bits 0 the pattern check is skipped and the GDCM result is the only reference for
    // the samples.
    const char* file;
    int width, height;
    int bits;          // the pattern's (lossless), or 0: lossy
    bool isSigned;
};

class Jpeg2000Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Jpeg2000Routes, GrokAndOpenJpegGiveTheValuesGdcmGives)
{
    const RouteCase c = GetParam();
    // Decoded once, before any thread count is set, and used as the reference for all six ways
    // below. If this read fails there is nothing to compare with, so the test stops.
    const ReadResult gdcm = ReadDicom(Fixture(c.file), J2kRoute::Gdcm);
    ASSERT_TRUE(gdcm.ok) << gdcm.error;
    struct Way {
        J2kRoute route;
        int threads;
    };
    // Default appears with one and with four threads because the count decides which decoder it
    // picks. The named routes run with both counts too, so a result that depends on the number of
    // threads shows up for either decoder.
    for (const Way way : {Way{J2kRoute::Default, 1}, Way{J2kRoute::Default, 4}, Way{J2kRoute::Grok, 1},
                          Way{J2kRoute::Grok, 4}, Way{J2kRoute::OpenJpeg, 1}, Way{J2kRoute::OpenJpeg, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.file << ", route " << int(way.route) << ", " << way.threads
                                          << " threads");
        // Has to be a named object that lives to the end of the loop body: a temporary would be
        // gone before ReadDicom runs.
        const dornakell::ScopedThreadCount threads(way.threads);
        const ReadResult ours = ReadDicom(Fixture(c.file), way.route);
        ASSERT_TRUE(ours.ok) << ours.error;
        const DeepPicture& p = ours.picture;
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        EXPECT_EQ(p.width, gdcm.picture.width);
        EXPECT_EQ(p.height, gdcm.picture.height);
        EXPECT_EQ(p.header.bitsStored, gdcm.picture.header.bitsStored);
        // The depth found in the codestream must agree between decoders as well, not just the
        // depth in the header; the two differ for u12_j2k_header16.dcm.
        EXPECT_EQ(p.header.codestreamBits, gdcm.picture.header.codestreamBits);
        EXPECT_EQ(p.header.isSigned, c.isSigned);
        ASSERT_EQ(p.samples.size(), size_t(c.width) * size_t(c.height));
        // Exact for lossy and damaged files too: no tolerance is granted between decoders, as they
        // must be interchangeable.
        ASSERT_TRUE(p.samples == gdcm.picture.samples);
        // Lossy and damaged streams no longer hold the pattern's values, so for them the
        // comparison with GDCM above is the whole check.
        if (c.bits == 0) continue;
        // Agreement between decoders would not reveal an error they share, so lossless files are
        // also held to the computed pattern. The first wrong pixel ends the test, including the
        // ways not yet tried.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(p.Value(size_t(y) * size_t(c.width) + size_t(x)), Pattern(c.bits, c.isSigned, x, y))
                    << "(" << x << ", " << y << ")";
    }
}

// A JPEG 2000 stream cut short is refused by each decoder, not decoded in
// part (Grok decodes what there is of a truncated tile and only warns).
TEST(DicomReader, CutJpeg2000StreamIsRefusedByEveryRoute)
{
    const dornakell::ScopedThreadCount one(1);   // the default route is Grok's
    for (const char* file : {"bad/j2k_stream_cut.dcm", "bad/j2k_stream_cut_ended.dcm"})
        for (const J2kRoute route : {J2kRoute::Default, J2kRoute::Grok, J2kRoute::OpenJpeg, J2kRoute::Gdcm}) {
            const ReadResult r = ReadDicom(Fixture(file), route);
            EXPECT_FALSE(r.ok) << file << ", route " << int(route);
            // The refusal has to come from the JPEG 2000 stage. A file rejected earlier, for
            // example for its header, would also give ok == false but would not exercise the
            // decoders.
            EXPECT_NE(r.error.find("JPEG 2000"), std::string::npos) << r.error;
            EXPECT_TRUE(r.picture.samples.empty());
        }
}

// Both values must follow the script: they are the expected size and also the row length used to
// index the samples.
constexpr int kTiledW = 203, kTiledH = 157;   // make_fixtures.py: TILED_W, TILED_H

// The same tiled picture comes whole, spread over fragments and damaged. The damaged and lossy
// rows carry bits 0, which turns off the pattern check but not the checks of size and sign.
INSTANTIATE_TEST_SUITE_P(Fixtures, Jpeg2000Routes, ::testing::Values(
    RouteCase{"u12_j2k_tiled.dcm", kTiledW, kTiledH, 12, false},
    RouteCase{"u12_j2k_tiled_fragments.dcm", kTiledW, kTiledH, 12, false},
    RouteCase{"u12_j2k_tiled_damaged.dcm", kTiledW, kTiledH, 0, false},
    RouteCase{"u8_j2k_tiled.dcm", kTiledW, kTiledH, 8, false},
    RouteCase{"s16_j2k_tiled_lossy.dcm", kTiledW, kTiledH, 0, true},
    RouteCase{"u12_j2k_gdcm.dcm", kW, kH, 12, false},
    RouteCase{"u12_j2k_lossy_gdcm.dcm", kW, kH, 0, false},
    RouteCase{"u12_j2k_header16.dcm", kW, kH, 12, false},
    RouteCase{"s16_j2k_gdcm.dcm", kW, kH, 16, true},
    RouteCase{"multiframe_u12_j2k.dcm", kW, kH, 12, false}));

// Only the two depths are checked here: 12 from the header stays the picture's depth, while 16 is
// reported separately. The masked samples themselves are compared in the tables above, where this
// file is listed with 12 bits.
TEST(DicomReader, CodestreamDeeperThanTheHeaderIsMaskedToTheHeader)
{
    const ReadResult r = ReadDicom(Fixture("u12_j2k_header16.dcm"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.picture.header.bitsStored, 12);
    EXPECT_EQ(r.picture.header.codestreamBits, 16);
}

TEST(DicomReader, HeaderFactsAndNothingOfThePatient)
{
    const ReadResult r = ReadDicom(Fixture("voi_linear.dcm"));
    ASSERT_TRUE(r.ok) << r.error;
    const DeepHeader& h = r.picture.header;
    EXPECT_EQ(h.transferSyntax, "1.2.840.10008.1.2.1");
    EXPECT_EQ(h.bitsAllocated, 16);
    EXPECT_EQ(h.highBit, 11);
    EXPECT_EQ(h.photometric, "MONOCHROME2");
    EXPECT_EQ(h.laterality, "L");
    EXPECT_EQ(h.view, "CC");
    EXPECT_EQ(h.presentationIntent, "FOR PRESENTATION");
    EXPECT_EQ(h.manufacturer, "Synthetic Detector Co");
    // Fatal because the optional is dereferenced next. The two spacings differ, 0.07 and 0.065, so
    // swapping them would be noticed.
    ASSERT_TRUE(h.pixelSpacing.has_value());
    EXPECT_DOUBLE_EQ((*h.pixelSpacing)[0], 0.07);
    EXPECT_DOUBLE_EQ((*h.pixelSpacing)[1], 0.065);
    // Two windows must exist before windows[1] is read; their order in the list matters, since the
    // second must be the narrow one.
    ASSERT_EQ(h.windows.size(), 2u);
    EXPECT_DOUBLE_EQ(h.windows[0].center, 1800);
    EXPECT_DOUBLE_EQ(h.windows[1].width, 501);
    EXPECT_EQ(h.windows[1].explanation, "NARROW");
    // An absent padding value must stay an empty optional, since 0 would be a legitimate pixel
    // value.
    EXPECT_FALSE(h.paddingValue.has_value());
    // A substring search, so the name is also found when it is only part of a longer text. A new
    // text field in the header is not covered until its address is added to this list.
    for (const std::string* s : {&h.laterality, &h.view, &h.manufacturer, &h.presentationIntent,
                                 &h.windows[0].explanation, &h.windows[1].explanation})
        EXPECT_EQ(s->find("Kowalska"), std::string::npos);
}

TEST(DicomReader, FunctionsLutsAndPaddingAreRead)
{
    const ReadResult sig = ReadDicom(Fixture("voi_sigmoid.dcm"));
    ASSERT_TRUE(sig.ok) << sig.error;
    EXPECT_EQ(sig.picture.header.voiLutFunction, "SIGMOID");
    const ReadResult lut = ReadDicom(Fixture("voi_lut_seq.dcm"));
    ASSERT_TRUE(lut.ok) << lut.error;
    ASSERT_EQ(lut.picture.header.voiLuts.size(), 1u);
    EXPECT_EQ(lut.picture.header.voiLuts[0].firstMapped, 500);
    EXPECT_EQ(lut.picture.header.voiLuts[0].bits, 10);
    // A 10-bit table with 1024 entries that ends at 1023, the highest 10-bit value; checking the
    // last entry shows that the data was read to its end.
    EXPECT_EQ(lut.picture.header.voiLuts[0].data.size(), 1024u);
    EXPECT_EQ(lut.picture.header.voiLuts[0].data.back(), 1023);
    const ReadResult pad = ReadDicom(Fixture("padding_value.dcm"));
    ASSERT_TRUE(pad.ok) << pad.error;
    // Compares the optional directly with a number: an empty one is unequal to 4095 and fails
    // without being dereferenced.
    EXPECT_EQ(pad.picture.header.paddingValue, 4095);
    const ReadResult m1 = ReadDicom(Fixture("mono1_window.dcm"));
    ASSERT_TRUE(m1.ok) << m1.error;
    EXPECT_EQ(m1.picture.header.photometric, "MONOCHROME1");
    const ReadResult mf = ReadDicom(Fixture("multiframe_u12_j2k.dcm"));
    ASSERT_TRUE(mf.ok) << mf.error;
    EXPECT_EQ(mf.picture.header.frames, 3);
}

TEST(DicomReader, ColourOpensAsRgb)
{
    for (const char* name : {"rgb_explicit_le.dcm", "rgb_rle_gdcm.dcm", "ybr_jpeg_baseline_dcmtk.dcm"}) {
        const ReadResult r = ReadDicom(Fixture(name));
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(r.picture.IsColour());
        ASSERT_EQ(r.picture.rgb.size(), size_t(kW * kH * 3));
        // The file name selects the tolerance, so a lossy colour fixture needs "jpeg" in its name.
        // The uncompressed and RLE files must match to the byte.
        const int tol = std::string(name).find("jpeg") != std::string::npos ? 40 : 0;
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* px = &r.picture.rgb[size_t(y * kW + x) * 3];
                // The three channels follow x, y and x + y, so swapped channels or axes show up.
                // At this size the modulo never takes effect: the largest values are 39 * 6 = 234,
                // 29 * 8 = 232 and 68 * 3 = 204.
                const int want[3] = {(x * 6) % 256, (y * 8) % 256, ((x + y) * 3) % 256};
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(px[c] - want[c]));
            }
        EXPECT_LE(worst, tol) << name;
    }
}

TEST(DicomReader, RecognisedByContentWhateverTheName)
{
    // The process id keeps test processes that run at the same time out of each other's folder,
    // which is removed whole at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("dk-dicom-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto plain = dir / "IM000001";
    std::filesystem::copy_file(Fixture("u12_jpegls_gdcm.dcm"), plain, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(LooksLikeDicom(plain.string()));
    EXPECT_TRUE(ReadDicom(plain.string()).ok);
    EXPECT_FALSE(LooksLikeDicom(std::string(DK_SOURCE_DIR) + "/samples/mammo512.pgm"));
    // A missing file must simply answer no; recognition reports no error of its own.
    EXPECT_FALSE(LooksLikeDicom((dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

struct BadCase {
    const char* file;
    const char* says;    // a part of the message
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, ClearMessageAndNoPicture)
{
    const BadCase c = GetParam();
    const ReadResult r = ReadDicom(Fixture(c.file));
    EXPECT_FALSE(r.ok);
    // The message must name the file, and only its last component is looked for: "bad/j2k_cut.dcm"
    // is searched as "j2k_cut.dcm".
    EXPECT_NE(r.error.find(std::filesystem::path(c.file).filename().string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // Both stores are checked, the gray samples and the colour bytes, so that a caller who ignores
    // ok finds no half-read picture in either.
    EXPECT_TRUE(r.picture.samples.empty());
    EXPECT_TRUE(r.picture.rgb.empty());
}

// Each text ties a file to the reason it is refused for, so a row also fails when the file is
// rejected by a different check. Rewording a message in the reader means changing its row here.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::Values(
    BadCase{"bad/truncated_header.dcm", "damaged: the file meta information"},
    BadCase{"bad/truncated_pixels.dcm", "cut short"},
    BadCase{"bad/pixels_short.dcm", "the header promises"},
    BadCase{"bad/rows_absurd.dcm", "more than the file can hold"},
    BadCase{"bad/bits_allocated_zero.dcm", "BitsAllocated 0"},
    BadCase{"bad/bits_stored_beyond.dcm", "BitsStored 17"},
    BadCase{"bad/j2k_cut.dcm", "damaged: a compressed fragment runs past"},
    BadCase{"bad/j2k_stream_cut.dcm", "JPEG 2000"},
    BadCase{"bad/j2k_stream_cut_ended.dcm", "JPEG 2000"},
    BadCase{"bad/garbage_after_dicm.dcm", "DICOM file"},
    BadCase{"bad/dicm_only.dcm", "transfer syntax"},
    BadCase{"bad/unsupported_mpeg2.dcm", "1.2.840.10008.1.2.4.100"},
    BadCase{"make_fixtures.py", "not a DICOM file"},
    BadCase{"no_such_file.dcm", "cannot be opened"}));

} // namespace
