// The other deep sources and writers: 16-bit PGM (Netpbm byte order),
// 16-bit RAW, the analyses' plane and the values written back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/dicom/DicomFixtures.h"
#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"

using namespace dornakell::dicom;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder named after the process id, so test processes running side by
// side do not share files. Removal in TearDown also happens after a fatal assertion.
class DeepFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("dk-deep-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string p = (dir / name).string();
        // Binary mode keeps bytes such as 0x0A unchanged. The temporary stream is destroyed at the
        // end of this statement, so the file is flushed and closed before its path is handed to a
        // reader.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir;
};

TEST_F(DeepFiles, PgmSixteenBitIsMostSignificantByteFirst)
{
    // 3 x 2, maxval 4095, a comment in the header.
    std::string px;
    // 1 and 256 are each other's byte-swapped form, so a reader using the wrong byte order would
    // exchange them.
    const uint16_t v[6] = {0, 1, 256, 4095, 0x0A0B, 4000};
    for (uint16_t x : v) { px += char(x >> 8); px += char(x & 0xFF); }
    const DeepRead r = ReadDeepPgm(Write("a.pgm", "P5\n# scanner\n3 2\n4095\n" + px));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.picture.width, 3);
    EXPECT_EQ(r.picture.header.maxval, 4095u);
    // The bit depth follows from maxval: 4095 is 2^12 - 1, hence 12.
    EXPECT_EQ(r.picture.header.bitsStored, 12);
    EXPECT_EQ(r.picture.samples, (std::vector<uint16_t>{0, 1, 256, 4095, 0x0A0B, 4000}));
    // The same header on one line, separated by spaces and without a comment, must give the same
    // maxval.
    EXPECT_EQ(PgmMaxval(Write("b.pgm", "P5 3 2 4095\n" + px)), 4095);
}

TEST_F(DeepFiles, PgmThatIsNotDeepOrIsShortIsRefused)
{
    // A maxval of 255 means one byte per sample, so the deep reader must decline the file even
    // though its 4 pixels are complete.
    EXPECT_FALSE(ReadDeepPgm(Write("e.pgm", "P5\n2 2\n255\nabcd")).ok);
    // 20 x 20 samples need 800 bytes and only 100 follow the header. Unlike the RAW reader, which
    // fills up with zeros, this must fail and hand back no samples at all.
    const DeepRead shortFile = ReadDeepPgm(Write("s.pgm", "P5\n20 20\n1023\n" + std::string(100, '\1')));
    EXPECT_FALSE(shortFile.ok);
    EXPECT_NE(shortFile.error.find("more than the file holds"), std::string::npos) << shortFile.error;
    EXPECT_TRUE(shortFile.picture.samples.empty());
    // The header claims almost 20 GB of pixels with none behind it. The sample count also exceeds
    // 32 bits, so the size check has to hold for products that large.
    EXPECT_FALSE(ReadDeepPgm(Write("h.pgm", "P5\n99999 99999\n65535\n")).ok);
    EXPECT_FALSE(ReadDeepPgm((dir / "none.pgm").string()).ok);
}

TEST_F(DeepFiles, Raw16IsLittleEndianAndAShortFileGivesZeros)
{
    // Five bytes for a picture that needs eight: the third sample gets only its low byte, 0x0005,
    // and the fourth gets nothing and stays 0.
    const DeepRead r = ReadRaw16(Write("s.raw", std::string("\x01\x02\x03\x04\x05", 5)), 2, 2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.picture.samples, (std::vector<uint16_t>{0x0201, 0x0403, 0x0005, 0}));
    // RAW data carries no header, so the full 16-bit range is taken as the maximum.
    EXPECT_EQ(r.picture.header.maxval, 65535u);
}

TEST_F(DeepFiles, AnalysisPlaneIsTheValueScaledInDouble)
{
    DeepPicture p;
    p.width = 4;
    p.height = 1;
    p.header.bitsStored = 12;
    p.header.maxval = 4095;
    p.samples = {0, 1, 2048, 4095};
    std::vector<float> plane = AnalysisPlane(p);
    // Each value is multiplied by 255 / 4095 and rounded to float once at the end: 1 gives about
    // 0.0623 and 2048 about 127.53.
    EXPECT_EQ(plane, (std::vector<float>{0.0f, float(255.0 / 4095.0), float(2048 * 255.0 / 4095.0), 255.0f}));
    p.header.photometric = "MONOCHROME1";     // dense tissue bright, as on screen
    plane = AnalysisPlane(p);
    EXPECT_EQ(plane.front(), 255.0f);
    EXPECT_EQ(plane.back(), 0.0f);
    p.header.photometric = "MONOCHROME2";
    p.header.isSigned = true;                 // -2048 ... 2047 enters as 0 ... 4095
    // As 12-bit two's complement, 0x800 is -2048 and 0x7FF is 2047, the two ends of the range, so
    // they must land exactly on 0 and 255.
    p.samples = {0x800, 0x7FF};
    plane = AnalysisPlane(p);
    EXPECT_EQ(plane, (std::vector<float>{0.0f, 255.0f}));
}

// A large picture's plane comes from a table of every sample's value: it
// must be the per-sample value bit for bit, for every 16-bit sample (bits
// above the stored ones too) and every header that changes the value.
TEST_F(DeepFiles, LargePlaneIsThePerSampleValueForEverySample)
{
    struct Case {
        int bits;
        bool isSigned;
        const char* photometric;
    };
    for (const Case c : {Case{12, false, "MONOCHROME2"}, Case{12, true, "MONOCHROME2"}, Case{16, true, "MONOCHROME1"},
                         Case{16, false, "MONOCHROME2"}, Case{10, false, "MONOCHROME1"}, Case{8, true, "MONOCHROME1"}}) {
        DeepPicture p;
        // Two rows of 65543 make 131086 samples, more than there are 16-bit patterns, so the
        // picture is large and can hold every one of them.
        p.width = 65536 + 7;
        p.height = 2;
        p.header.bitsStored = c.bits;
        p.header.maxval = uint32_t((1u << c.bits) - 1);
        p.header.isSigned = c.isSigned;
        p.header.photometric = c.photometric;
        p.samples.resize(size_t(p.width) * 2);
        // The multiplier is odd, so the low 16 bits run through all 65536 patterns once in the
        // first 65536 samples. The added i >> 16 shifts the next block by one, so it does not
        // simply repeat the first.
        for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = uint16_t(i * 40503u + (i >> 16));
        const std::vector<float> plane = AnalysisPlane(p);
        ASSERT_EQ(plane.size(), p.samples.size());
        // The expected value is worked out sample by sample from AnalysisValue with the same
        // double scale, and compared without tolerance.
        const double scale = 255.0 / double(p.header.maxval);
        for (size_t i = 0; i < p.samples.size(); ++i)
            ASSERT_EQ(plane[i], float(double(p.AnalysisValue(i)) * scale))
                << c.bits << " bits, sample " << p.samples[i] << " at " << i;
    }
}

TEST_F(DeepFiles, ValuesRoundTripThroughPgmAndTiff)
{
    const ReadResult d = ReadDicom(dktest::dicom::Fixture("u12_j2k_gdcm.dcm"));
    ASSERT_TRUE(d.ok) << d.error;
    const std::string pgm = (dir / "v.pgm").string();
    ASSERT_TRUE(WriteValuesPgm(d.picture, pgm));
    const DeepRead back = ReadDeepPgm(pgm);
    ASSERT_TRUE(back.ok) << back.error;
    // The maximum must come from the stored bits and not from the largest sample present, or the
    // scale would change on reading back.
    EXPECT_EQ(back.picture.header.maxval, 4095u);
    EXPECT_EQ(back.picture.samples, d.picture.samples);

    const std::string tif = (dir / "v.tif").string();
    ASSERT_TRUE(WriteValuesTiff(d.picture, tif));
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // Starting from zero means that a tag missing from the file shows up as a mismatch below.
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    // The defaulted call supplies 1 when the file leaves this tag out, which TIFF allows for
    // single-channel pictures.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    EXPECT_EQ(w, uint32_t(dktest::dicom::kW));
    EXPECT_EQ(h, uint32_t(dktest::dicom::kH));
    EXPECT_EQ(bps, 16);
    EXPECT_EQ(spp, 1);
    std::vector<uint16_t> row(w), all;
    for (uint32_t y = 0; y < h; ++y) {
        // libtiff returns 1 for a row it could read and -1 on error, so a damaged row stops the
        // test here.
        ASSERT_EQ(TIFFReadScanline(t, row.data(), y), 1);
        all.insert(all.end(), row.begin(), row.end());
    }
    TIFFClose(t);
    EXPECT_EQ(all, d.picture.samples);

    // Signed values are written moved up into 0 ... maxval.
    const ReadResult s = ReadDicom(dktest::dicom::Fixture("s12_explicit_le.dcm"));
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(WriteValuesPgm(s.picture, pgm));
    const DeepRead sb = ReadDeepPgm(pgm);
    ASSERT_TRUE(sb.ok);
    // For 12 signed bits the shift is 2048: a value of -2048 is written as 0 and 2047 as 4095.
    // Subtracting it again must give back the original value.
    for (size_t i = 0; i < sb.picture.samples.size(); ++i)
        ASSERT_EQ(int(sb.picture.samples[i]) - 2048, s.picture.Value(i));
    // The parent folders do not exist, and the writer must report that by returning false.
    EXPECT_FALSE(WriteValuesPgm(s.picture, (dir / "no/such/folder.pgm").string()));
}

} // namespace
