// The W, TXT and PNM readers, as a table of small files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LiftTestUtil.h"
#include "lifting/files/Readers.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Threads.h"

using namespace dornakell::lifting;
using dornakell::FatalError;

namespace {

// Gives the raw bytes of the values, as the W formats store their samples. The length is passed to
// append because the bytes may contain zeros: 1.5f is stored as 00 00 C0 3F and would otherwise
// end at once.
std::string Floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        unsigned char b[4];
        std::memcpy(b, &v, 4);  // this machine is little-endian, as the format
        out.append(reinterpret_cast<char*>(b), 4);
    }
    return out;
}

// One file and what the reader should make of it. In the table, type 2 stands for the PNM family,
// 4 for TXT and 5 for W; kind 0 is colour with three planes, 1 is grey and 2 is a bitmap. A result
// of 0 means refused, and the sizes are then not compared.
struct ReadCase {
    const char* name;
    std::string bytes;
    int type;
    int result;
    int width, height, kind, format, planeCount;
    std::vector<float> plane0;   // expected samples of plane 0 (when read)
    std::string stderrHas;       // a text the reader must write ("" = none expected)
};

} // namespace

TEST(LiftReaders, Table) {
    // Samples end up in 0 to 255 in different ways. With a maximum of 1023 the low two bits are
    // dropped, so 512 gives 128 and 3 gives 0; with 15 they are scaled up, so 3 gives 3 * 17 = 51.
    // Raw 16-bit samples keep their second byte, so 34 12 reads as 18. P4 rows start on a new
    // byte, so 10 pixels take two. A short PGM or W3 file is filled with 0, a short TXT file with
    // its last value.
    const ReadCase cases[] = {
        {"p5_16bit", std::string("P5\n2 1\n65535\n") + "\x34\x12\xff\x80", 2, 1, 2, 1, 1, 1, 1, {18, 128}, ""},
        {"p5_8bit", std::string("P5 3 1 255 ") + std::string("\x00\x7f\xff", 3), 2, 1, 3, 1, 1, 1, 1, {0, 127, 255}, ""},
        {"p2_1023", "P2\n2 2\n1023\n1023 4\n512 3\n", 2, 1, 2, 2, 1, 2, 1, {255, 1, 128, 0}, ""},
        {"p3_15", "P3\n2 1\n15\n15 1 0  3 6 9\n", 2, 1, 2, 1, 0, 2, 3, {255, 51}, ""},
        {"p4_w10", std::string("P4\n10 2\n") + "\xA5\xC0\x01\x40", 2, 1, 10, 2, 2, 1, 1,
         {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, ""},
        {"p1", "P1\n# a bitmap\n3 2\n1 0 1\n0,1,1\n", 2, 1, 3, 2, 2, 2, 1, {1, 0, 1, 0, 1, 1}, ""},
        {"p5_truncated", std::string("P5\n2 2\n255\n") + "\x09", 2, 1, 2, 2, 1, 1, 1, {9, 0, 0, 0},
         "loadpgm(): File appears to be truncated.\n"},
        {"p2_maxval0", "P2\n2 2\n0\n1 2 3 4\n", 2, 0, 0, 0, 0, 0, 0, {}, "LoadPBM(): Garbage characters in header.\n"},
        {"p2_garbage_data", "P2\n2 1\n255\n1 x2\n", 2, 0, 0, 0, 0, 0, 0, {}, "Garbage characters in image data."},
        {"bad_magic", "Q5\n2 2\n255\n", 2, 0, 0, 0, 0, 0, 0, {}, "LoadPBM(): Invalid magic number.\n"},
        {"w1_layout", "W1\n2 1 2\n" + std::string("\x03\x07\x02\x09", 4) + Floats({1.5f, -2.25f}), 5, 1, 2, 1, 1, 6,
         1, {1.5f, -2.25f}, ""},
        {"w3", "W3 1 2 " + Floats({3.0f, 4.0f}), 5, 1, 1, 2, 1, 7, 1, {3, 4}, ""},
        {"w2_colour", "W2 1 1 1 " + std::string("\x01\x05", 2) + Floats({1, 2, 3}), 5, 1, 1, 1, 0, 6, 3, {1}, ""},
        {"w3_truncated", "W3 2 1 " + Floats({3.0f}), 5, 1, 2, 1, 1, 7, 1, {3, 0},
         "loadwgm(): File appears to be truncated.\n"},
        {"w1_no_pairs", "W1 2 1 0 ", 5, 0, 0, 0, 0, 0, 0, {}, "LoadWTF(): Garbage characters in header.\n"},
        {"txt_short", "TXT\n4 2\n0\n1 2 3 4 5 6\n", 4, 1, 4, 2, 1, 4, 1, {1, 2, 3, 4, 5, 6, 6, 6}, ""},
        {"txt_comment", "TXT\n# made by hand\n2 1\n7\n0.5 -1.25\n", 4, 1, 2, 1, 1, 4, 1, {0.5f, -1.25f}, ""},
        {"txt_bad_sample", "TXT\n2 1\n0\n1 abc\n", 4, 0, 0, 0, 0, 0, 0, {}, "LoadTXT(): Error reading data file.\n"},
        {"txt_eof_in_comments", "TXT\n# only a comment", 4, 0, 0, 0, 0, 0, 0, {}, "Premature end-of-file!\n"},
        {"gif", "GIF89a....", 1, 0, 0, 0, 0, 0, 0, {}, ""},
        {"bmp", "BM........", 3, 0, 0, 0, 0, 0, 0, {}, ""},
    };
    for (const ReadCase& c : cases) {
        const dktest::Scratch fileFolder;
        const std::string file = fileFolder.Write(c.name, c.bytes);
        LiftImage img;
        // The capture has to end before the checks, so that their own failure output is not
        // swallowed and the text can be shown with them.
        testing::internal::CaptureStderr();
        const int result = ReadFile(file.c_str(), c.type, &img);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.name << "\n" << err;
        if (!c.stderrHas.empty()) {
            EXPECT_NE(err.find(c.stderrHas), std::string::npos) << c.name << "\n" << err;
        }
        if (result == 1) {
            EXPECT_EQ(img.width, c.width) << c.name;
            EXPECT_EQ(img.height, c.height) << c.name;
            EXPECT_EQ(img.kind, c.kind) << c.name;
            EXPECT_EQ(img.format, c.format) << c.name;
            EXPECT_EQ(img.planeCount, c.planeCount) << c.name;
            ASSERT_NE(img.planes[0], nullptr) << c.name;
            // The rows of a plane lie one after the other in memory, so the first row pointer
            // reaches all width * height samples.
            std::vector<float> got(img.planes[0][0], img.planes[0][0] + c.width * c.height);
            EXPECT_EQ(got, c.plane0) << c.name;
        } else {
            // A refusal may come after the header or some of the data was read, yet the record
            // must be handed back without planes or comments.
            EXPECT_EQ(img.planes[0], nullptr) << c.name;
            EXPECT_EQ(img.comments, nullptr) << c.name;
        }
        // Runs for refused files too, so releasing a record that was never filled has to work.
        FreeLiftImage(&img);
    }
}

TEST(LiftReaders, DetailsOfTheRecord) {
    const std::string pgmBytes = std::string("P5\n# scanned 1998\n#tight\n3 2\n255\n") + "abcdef";
    const dktest::Scratch pgmFolder;
    const std::string pgm = pgmFolder.Write("detail.pgm", pgmBytes);
    LiftImage img;
    ASSERT_EQ(ReadFile(pgm.c_str(), 2, &img), 1);
    ASSERT_NE(img.comments, nullptr);
    // The # and one following space are removed and each comment line ends in a newline, so "#
    // scanned 1998" and "#tight" come out in the same form.
    EXPECT_STREQ(img.comments, "scanned 1998\ntight\n");
    // The count in the text is the size of the whole file, header included.
    EXPECT_STREQ(img.formatText, ("PGM, raw format.  (" + std::to_string(pgmBytes.size()) + " bytes)").c_str());
    EXPECT_STREQ(img.sizeText, "3x2 PGM.");
    EXPECT_EQ(img.bits, 8);
    // Row 1, column 2 is the last of the 3 x 2 samples and so the last byte, which also shows that
    // the index order is plane, row, column.
    EXPECT_EQ(img.planes[0][1][2], static_cast<float>('f'));
    FreeLiftImage(&img);

    const dktest::Scratch w1Folder;

    // The third header number counts pairs of bytes, each a run length and a value. 03 07 02 09
    // means three times 7 and two times 9, so the layout has 5 entries. The file is 9 + 4 + 8 = 21
    // bytes long.
    const std::string w1 = w1Folder.Write("detail.w1", "W1\n2 1 2\n" + std::string("\x03\x07\x02\x09", 4) + Floats({1, 2}));
    ASSERT_EQ(ReadFile(w1.c_str(), 5, &img), 1);
    ASSERT_EQ(img.layoutLength, 5);
    EXPECT_EQ(std::vector<int>(img.layout, img.layout + 5), (std::vector<int>{7, 7, 7, 9, 9}));
    EXPECT_STREQ(img.formatText, "WGM, packets format.  (21 bytes)");
    EXPECT_STREQ(img.sizeText, "2x1 WGM.");
    FreeLiftImage(&img);

    const dktest::Scratch w2Folder;

    // A colour file carries one set of samples per plane, so a single pixel needs three floats
    // after its one pair, and they go to planes 0, 1 and 2 in that order.
    const std::string w2 = w2Folder.Write("detail.w2", "W2 1 1 1 " + std::string("\x01\x05", 2) + Floats({1, 2, 3}));
    ASSERT_EQ(ReadFile(w2.c_str(), 5, &img), 1);
    EXPECT_EQ(img.planes[1][0][0], 2.0f);
    EXPECT_EQ(img.planes[2][0][0], 3.0f);
    EXPECT_EQ(img.bits, 24);
    FreeLiftImage(&img);

    const dktest::Scratch ppmFolder;

    // With a maximum of 15 a step is worth 255 / 15 = 17, hence 255, 17 and 0 in the three planes.
    const std::string ppm = ppmFolder.Write("detail.ppm", "P3\n1 1\n15\n15 1 0\n");
    ASSERT_EQ(ReadFile(ppm.c_str(), 2, &img), 1);
    EXPECT_EQ(img.planes[0][0][0], 255.0f);
    EXPECT_EQ(img.planes[1][0][0], 17.0f);
    EXPECT_EQ(img.planes[2][0][0], 0.0f);
    EXPECT_STREQ(img.sizeText, "1x1 PPM.");
    FreeLiftImage(&img);

    const dktest::Scratch txtFolder;

    const std::string txt = txtFolder.Write("detail.txt", "TXT\n2 1\n0\n1 2\n");
    ASSERT_EQ(ReadFile(txt.c_str(), 4, &img), 1);
    // Unlike the PGM, PPM and WGM texts, this one has no full stop at the end.
    EXPECT_STREQ(img.sizeText, "2x1 TXT");
    EXPECT_STREQ(img.formatText, "TXT, ascii format.  (14 bytes)");
    FreeLiftImage(&img);
}

TEST(LiftReaders, FatalCases) {
    struct Case { const char* name; std::string bytes; int type; int code; };
    // The codes tell the causes apart: 17 for memory that cannot be had, 2 for a size of zero, 24
    // for a type that ReadFile does not know. The first file asks for 10^10 samples but holds two
    // bytes.
    const Case cases[] = {
        {"huge.pgm", "P5\n100000 100000\n255\nxx", 2, 17},  // larger than memory allows
        {"zero.pgm", "P5\n0 5\n255\n", 2, 2},                // IMG_InitMem refuses a zero size
        {"type7", "P5 1 1 255 x", 7, 24},
    };
    const int before = LiveBlocks(ProcessHeap());
    // No FreeLiftImage follows a fatal read. The reader has to give back what it took before it
    // throws, which the null plane and the block count at the end check.
    for (const Case& c : cases) {
        const dktest::Scratch fileFolder;
        const std::string file = fileFolder.Write(c.name, c.bytes);
        LiftImage img;
        int code = -1;
        testing::internal::CaptureStderr();
        try {
            ReadFile(file.c_str(), c.type, &img);
        } catch (const FatalError& e) {
            code = e.Code();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(img.planes[0], nullptr) << c.name;
    }
    LiftImage img;
    int code = -1;
    testing::internal::CaptureStderr();
    try {
        // A file that cannot be opened is fatal as well, with a code of its own and the path in
        // the message, and not a result of 0.
        ReadFile("/nonexistent/x.pgm", 2, &img);
    } catch (const FatalError& e) {
        code = e.Code();
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error opening file '/nonexistent/x.pgm'.\n"),
              std::string::npos);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(LiveBlocks(ProcessHeap()), before);
}

TEST(LiftReaders, SetOutputType) {
    struct Case { const char* ext; int inputType; bool wavelet; int format; int kind; };
    // A known extension decides the format, and for pbm, pgm and ppm the kind as well. Without one
    // the input type decides: 2 gives format 1, 4 gives 4, 5 gives 6. The names gif and bmp also
    // fall back on the input type, so gif with a TXT input gives 4.
    const Case cases[] = {
        {"pbm", 2, false, 1, 2}, {"pgm", 5, false, 1, 1}, {"ppm", 2, false, 1, 0}, {"txt", 2, false, 4, 9},
        {"wgm", 2, true, 7, 9},  {"wpm", 2, false, 6, 9}, {"", 1, false, 0, 9},    {"", 2, false, 1, 9},
        {"", 3, false, 3, 9},    {"", 4, false, 4, 9},    {"", 5, false, 6, 9},    {"gif", 4, false, 4, 9},
        {"bmp", 5, false, 6, 9},
    };
    for (const Case& c : cases) {
        LiftImage img;
        // 9 is a marker outside the kinds the readers give; where the table expects 9, the call
        // must have left the kind alone.
        img.kind = 9;
        testing::internal::CaptureStderr();
        SetOutputType(c.ext, c.inputType, &img, c.wavelet);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(img.format, c.format) << c.ext << c.inputType;
        EXPECT_EQ(img.kind, c.kind) << c.ext << c.inputType;
        if (std::string(c.ext) == "gif") {
            EXPECT_NE(err.find("GIF not supported yet. Using same type as input file.\n"), std::string::npos);
        }
    }
    LiftImage img;
    testing::internal::CaptureStderr();
    // With no extension and an input type that has no output format there is nothing to fall back
    // on, so the call throws.
    EXPECT_THROW(SetOutputType("", 6, &img, false), FatalError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SetOutputType(): Invalid format or type not read yet.\n"),
              std::string::npos);
}

// Every prefix of a few valid files, and single corrupted bytes: a clear
// outcome each time (read, refused, or a fatal code), nothing left behind.
TEST(LiftReaders, TruncatedAndCorruptedFilesAreSafe) {
    const std::pair<std::string, int> files[] = {
        {std::string("P5\n# c\n4 3\n65535\n") + std::string(24, '\x7f'), 2},
        {"P3\n2 2\n15\n1 2 3 4 5 6 7 8 9 10 11 12\n", 2},
        {std::string("P4\n10 2\n") + "\xA5\xC0\x01\x40", 2},
        {"W1\n2 1 2\n" + std::string("\x03\x07\x02\x09", 4) + Floats({1.5f, -2.25f}), 5},
        {"W4 1 1 " + Floats({1, 2, 3}), 5},
        {"TXT\n# x\n2 2\n0\n1 2 3 4\n", 4},
    };
    const int before = LiveBlocks(ProcessHeap());
    // Counts the variants that were still read, so that the test cannot pass by having every one
    // refused.
    int reads = 0;
    for (const auto& [bytes, type] : files) {
        std::vector<std::string> variants;
        // The bound is inclusive: n = 0 is an empty file and n = size the complete one.
        for (size_t n = 0; n <= bytes.size(); ++n) variants.push_back(bytes.substr(0, n));
        // Each byte in turn is replaced by a character that means something to a header parser: an
        // end of string, a comment, a larger number, a minus sign, a separator. The TXT file of 22
        // bytes gives 23 prefixes and 22 * 5 = 110 changed copies.
        for (size_t i = 0; i < bytes.size(); ++i)
            for (char c : {'\0', '#', '9', '-', ' '}) {
                std::string v = bytes;
                v[i] = c;
                variants.push_back(v);
            }
        for (const std::string& v : variants) {
            const dktest::Scratch fileFolder;
            const std::string file = fileFolder.Write("variant", v);
            LiftImage img;
            testing::internal::CaptureStderr();
            try {
                if (ReadFile(file.c_str(), type, &img) == 1) {
                    ++reads;
                    ASSERT_NE(img.planes[0], nullptr);
                }
            } catch (const FatalError& e) {
                // Damaged headers may still end in a fatal error, for instance a size turned to 0
                // (code 2) or grown beyond memory (code 17). Any code outside this list is a
                // failure.
                EXPECT_TRUE(e.Code() == 2 || e.Code() == 17 || e.Code() == 13) << e.Code();
            }
            testing::internal::GetCapturedStderr();
            // Called after every outcome, read, refused or thrown, because the block count below
            // covers all the variants together.
            FreeLiftImage(&img);
        }
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(LiveBlocks(ProcessHeap()), before);
}

// The type code comes from the first ten bytes only.
TEST(LiftReaders, DetectFileTypeFromTheFirstTenBytes) {
    // The digit counts as well as the letter: P6 and W4 are known, P7 and W5 give 0. At least ten
    // bytes are needed, so "P5 1 1 255" is recognised while the nine bytes of "P5 1 1 25" are not.
    struct Case { const char* name; std::string bytes; int type; } cases[] = {
        {"t_gif87", "GIF87a0123", 1}, {"t_gif89", "GIF89a0123", 1}, {"t_p1", "P1 01234567", 2},
        {"t_p6", "P6 01234567", 2},   {"t_p7", "P7 01234567", 0},   {"t_bm", "BM0123456789", 3},
        {"t_txt", "TXT0123456", 4},   {"t_w1", "W10123456789", 5},  {"t_w4", "W4xxxxxxxx", 5},
        {"t_w5", "W5xxxxxxxx", 0},    {"t_short", "P5 1 1 255", 2}, {"t_nine", "P5 1 1 25", 0},
    };
    for (const Case& c : cases) {
        const dktest::Scratch fFolder;
        const std::string f = fFolder.Write(c.name, c.bytes);
        EXPECT_EQ(DetectFileType(f.c_str()), c.type) << c.name;
    }
    // A missing name has its own answer, -1, apart from the 0 of a file that is not recognised.
    EXPECT_EQ(DetectFileType(nullptr), -1);
}

namespace {

// Two real pairs and the room of two float samples, 12 bytes in all. Read entirely as pairs they
// are six: 3 times 7, 2 times 9, and four runs of length 0.
const std::string kLayoutAndSamples = std::string("\x03\x07\x02\x09", 4) + std::string(8, '\0');

// What the reader makes of a W1 file of 2 x 1 samples with the given pair count.
struct WResult {
    int ok;
    int layoutLength;
    std::vector<int> layout;
    std::vector<float> plane;
};

// The pair count is passed as text and goes into the header as it is, so it need not agree with
// the data that follows.
WResult ReadW1(const std::string& pairs) {
    const dktest::Scratch fileFolder;
    const std::string file = fileFolder.Write("packets_" + pairs + ".w1", "W1\n2 1 " + pairs + "\n" + kLayoutAndSamples);
    LiftImage image;
    WResult r{};
    r.ok = ReadFile(file.c_str(), 5, &image);
    // Layout and samples are copied out before the image is freed; the result owns its data and
    // can be compared later. The null checks leave the vectors empty if the read was refused.
    r.layoutLength = image.layoutLength;
    if (image.layout) r.layout.assign(image.layout, image.layout + image.layoutLength);
    if (image.planes[0]) r.plane.assign(image.planes[0][0], image.planes[0][0] + 2);
    FreeLiftImage(&image);
    return r;
}

} // namespace

// A pair count beyond the file reads the whole rest of the file as pairs
// (zero runs add nothing) and leaves the samples at 0, whatever the count.
TEST(LiftReaders, PacketPairsBeyondTheFileReadTheRestAsPairs) {
    const WResult exact = ReadW1("6");      // the 6 pairs the file holds
    // The count itself fits a 32-bit int, but its size in bytes does not: 2 * 2000000000 is
    // 4000000000, above 2147483647. The result must still be that of the six pairs.
    const WResult huge = ReadW1("2000000000");
    EXPECT_EQ(exact.ok, 1);
    EXPECT_EQ(exact.layoutLength, 5);
    EXPECT_EQ(exact.layout, (std::vector<int>{7, 7, 7, 9, 9}));
    EXPECT_EQ(exact.plane, (std::vector<float>{0, 0}));
    EXPECT_EQ(huge.ok, exact.ok);
    EXPECT_EQ(huge.layout, exact.layout);
    EXPECT_EQ(huge.plane, exact.plane);
}

// The count alone never sizes an allocation: the read works with a few
// hundred megabytes of data segment (the count asks for 4 GB of pairs).
TEST(LiftReaders, PacketPairsDoNotSizeAllocations) {
#if defined(__SANITIZE_ADDRESS__)
    // Skipped and not failed, since under that tool the limit would stop the process for reasons
    // unrelated to the reader.
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a data-segment limit";
#else
    // The file is written before the limit is set, so that only the read has to manage with it.
    const dktest::Scratch fileFolder;
    const std::string file = fileFolder.Write("packets_limit.w1", "W1\n2 1 2000000000\n" + kLayoutAndSamples);
    // The block runs in a child process, because a lowered hard limit would otherwise stay in
    // force for the tests that follow. 512 << 20 is 512 MiB. The child reports through its exit
    // code, 0 for a successful read and 3 for anything else.
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(512) << 20;
            setrlimit(RLIMIT_DATA, &limit);
            LiftImage image;
            int ok = 0;
            try {
                ok = ReadFile(file.c_str(), 5, &image);
            } catch (...) {
                // Whatever is thrown, a failed allocation included, is turned into a result other
                // than 1 and so into exit code 3.
                ok = -1;
            }
            std::_Exit(ok == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// A raw PGM larger than one piece of the threaded read, cut short in its
// third piece: every sample the file holds, zeros after it and the warning,
// the same for any thread count.
TEST(LiftReaders, LargeTruncatedPgmReadsWhatIsThereOnAnyThreadCount) {
    const int w = 601, h = 400;
    // The header promises 601 * 400 = 240400 samples. 150001 is 249 * 601 + 352, so the data stops
    // in the middle of row 249 and not at a row boundary.
    const size_t there = 150001;
    std::string bytes = "P5\n601 400\n255\n";
    // i * 7 alone would repeat after 251 samples. Adding the row number shifts the pattern from
    // row to row, so a piece put in the wrong place is noticed. The values stay within 0 to 250,
    // and with a maximum of 255 they are read back unchanged.
    for (size_t i = 0; i < there; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 601) % 251));
    const dktest::Scratch folder;
    const std::string file = folder.Write("cut.pgm", bytes);
    for (int threads : {1, 4}) {
        dornakell::ScopedThreadCount count(threads);
        LiftImage img;
        testing::internal::CaptureStderr();
        ASSERT_EQ(ReadFile(file.c_str(), 2, &img), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("loadpgm(): File appears to be truncated."), std::string::npos) << err;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        const float* p = img.planes[0][0];
        // Differences are counted and reported once; a check per sample could print up to 240400
        // failures.
        size_t wrong = 0;
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            // From sample 150001 on the plane must hold zeros, whichever thread was responsible
            // for that part.
            const float expect = i < there ? static_cast<float>((i * 7 + i / 601) % 251) : 0.0f;
            if (p[i] != expect) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << threads << " threads";
        FreeLiftImage(&img);
    }
}
