/*
 * Checks how finished planes become results: rounding to grey bytes, writing bitmaps, naming and
 * numbering files, combining pictures, measuring quality, choosing a window and dumping
 * coefficients. Two tests compare a fast path with a plain one, byte by byte, over awkward values,
 * widths and thread counts. Files are written to the temp directory, read back with Slurp and
 * removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/LiftingAnalysis.h"
#include "analysis/Results.h"
#include "session/SafeFile.h"
#include "session/TempDir.h"
#include "session/Threads.h"

using namespace dornakell;
using namespace dornakell::analysis;

namespace {
// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty vector,
// which then fails the comparison.
std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
} // namespace

// The two arrays pair up by index. Halves round up, values outside the range go to the nearest
// end, infinities included, and NaN becomes 0.
TEST(Results, ToGrayBytes) {
    const float in[] = {254.5f, 0.49f, -3, 300, 255, 0, 127.5f, std::nanf(""), -INFINITY, INFINITY, 254.49f};
    const uint8_t out[] = {255, 0, 0, 255, 255, 0, 128, 0, 0, 255, 254};
    auto b = ToGrayBytes(in, 11, 1);
    ASSERT_EQ(b.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(b[i], out[i]) << in[i];
}

TEST(Results, ToGrayBytesFastFormMatchesTheRule) {
    // Every special value at every position of a block of sixteen and in the tail.
    std::vector<float> in;
    const float specials[] = {254.5f, 254.49998f, 0.5f, 0.49999997f, -0.0f, -1e-30f, 255.0f, 255.00002f,
                              1e30f, -1e30f, std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, 127.5f, 3.99f};
    // Groups of 17 move each value on by one place in blocks of sixteen, so 37 groups take it
    // through all sixteen places more than twice.
    for (int k = 0; k < 37; ++k) {
        for (float v : specials) in.push_back(v);
        in.push_back(1.0f);  // 17 per group: each value visits every lane
    }
    // Ordinary values from -50 to just under 300, which cross both ends of the grey range.
    for (int k = 0; k < 5000; ++k) in.push_back(static_cast<float>((k * 7919) % 70000) / 200.0f - 50.0f);
    auto b = ToGrayBytes(in.data(), static_cast<int>(in.size()), 1);
    for (size_t i = 0; i < in.size(); ++i) {
        const float v = in[i];
        // The sum is taken in float: 0.49999997f + 0.5f rounds to 1.0f, so that value becomes 1,
        // not 0. The fast form must do the same.
        const uint8_t ref = v > 255 ? 255 : (v < 0 || std::isnan(v)) ? 0 : static_cast<uint8_t>(std::trunc(v + 0.5f));
        ASSERT_EQ(b[i], ref) << i << " " << v;
    }
}

// A result written from its plane row by row is the file of its bytes:
// padded rows (widths not a multiple of 4), values outside 0 ... 255 and
// NaN, several 1 MB pieces, one thread and four, and a part left unfinished
// for the caller to finish.
TEST(Results, ResultWrittenFromThePlaneIsTheFileOfItsBytes) {
    // Rows are padded to a multiple of 4, so 1001 takes 1004 bytes and 3 takes 4, while 16 needs
    // none. 1004 * 2100 and 4100 * 300 are both more than one megabyte.
    struct Shape { int w, h; } shapes[] = {{1001, 2100}, {3, 5}, {16, 1}, {4097, 300}};
    for (const Shape& sh : shapes) {
        std::vector<float> plane(static_cast<size_t>(sh.w) * sh.h);
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = i % 97 == 0 ? std::nanf("") : static_cast<float>((i * 7919) % 70000) / 200.0f - 50.0f;
        const std::string want = TempDir::File("from-bytes.bmp");
        // This file, made from the finished bytes, is the reference for all four combinations of
        // threads and finishing.
        ASSERT_TRUE(WriteGrayBitmap(want, ToGrayBytes(plane.data(), sh.w, sh.h).data(), sh.w, sh.h));
        for (int threads : {1, 4})
            for (bool finishHere : {true, false}) {
                dornakell::ScopedThreadCount count(threads);
                const std::string got = TempDir::File("from-plane.bmp");
                safefile::AtomicFile f;
                ASSERT_TRUE(WriteGrayResultUncommitted(f, got, plane.data(), sh.w, sh.h, finishHere));
                // The writer leaves the file uncommitted, so Commit must come before it is read
                // back. With finishHere false, the part left over must be complete after this call
                // as well.
                ASSERT_TRUE(f.Commit());
                EXPECT_EQ(Slurp(got), Slurp(want)) << sh.w << "x" << sh.h << " " << threads << " " << finishHere;
                // Removed after each pass so the next comparison cannot read an older file.
                std::remove(got.c_str());
            }
        std::remove(want.c_str());
    }
}

TEST(Results, NamesAndCounters) {
    EXPECT_EQ(ResultFileName(ResultKind::Forward, 0), "Obraz po Transformacie 0.sxx");
    EXPECT_EQ(ResultFileName(ResultKind::Inverse, 0), "Obraz po Transformacie Odwrotnej 0.syy");
    EXPECT_EQ(ResultFileName(ResultKind::Or, 2), "Obraz po operacji OR obr.We z Otrzymanym 2.syy");
    EXPECT_EQ(ResultFileName(ResultKind::And, 1), "Obraz po operacji AND obr.We z Otrzymanym 1.syy");
    AppState app;
    // The counter comes back by reference, so the increment changes the field in app.
    ResultCounter(app, ResultKind::Or)++;
    ResultCounter(app, ResultKind::And)++;
    EXPECT_EQ(app.arithmeticResultCounter, 2);  // shared by OR and AND
    EXPECT_EQ(app.forwardResultCounter, 0);
}

TEST(Results, OrAnd) {
    std::vector<uint8_t> a = {0x0F, 0xFF, 0x00}, b = {0xF0, 0x0F, 0x00};
    EXPECT_EQ(ImageArithmetic(a, b, ArithOp::Or), (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));
    EXPECT_EQ(ImageArithmetic(a, b, ArithOp::And), (std::vector<uint8_t>{0x00, 0x0F, 0x00}));
}

// Four errors of 1 and a single error of 2 both give 4 / 4 = 1, and 10 * log10(255 * 255 / 1) is
// about 48.13. No error at all gives a text instead of a division by zero.
TEST(Results, Quality) {
    std::vector<float> in = {10, 20, 30, 40};
    std::vector<float> same = in, off = {11, 19, 31, 39}, off2 = {12, 20, 30, 40};
    struct Case { const std::vector<float>* rec; float mse; const char* psnr; } cases[] = {
        {&same, 0, "Nieskończone dB"}, {&off, 1, "48.130804 dB"}, {&off2, 1, "48.130804 dB"}};
    for (const Case& c : cases) {
        Quality q = ComputeQuality(c.rec->data(), in.data(), 2, 2);
        EXPECT_EQ(q.mse, c.mse);
        EXPECT_EQ(q.psnrText, c.psnr);
    }
}

// The result is true only when the picture went into the given window. A wrong size, a cleared
// flag or a null window each open the file instead, and the single put shows that none of them
// changed the window.
TEST(Results, ShowResultFallsBackToANewWindow) {
    struct Window : ResultWindow {
        int w = 0, h = 0, puts = 0;
        bool PutResultInPlace(const std::vector<uint8_t>&, int width, int height) override {
            if (width != w || height != h) return false;
            ++puts;
            return true;
        }
    } win;
    win.w = 4;
    win.h = 4;
    NullHost nh;
    struct Opens : NullHost { std::vector<std::string> o; void OpenResult(const std::string& p) override { o.push_back(p); } } host;
    std::vector<uint8_t> px(16);
    EXPECT_TRUE(ShowResult(host, &win, "a", px, 4, 4, true));
    EXPECT_FALSE(ShowResult(host, &win, "b", px, 4, 3, true));    // not the picture's size
    EXPECT_FALSE(ShowResult(host, &win, "c", px, 4, 4, false));
    EXPECT_FALSE(ShowResult(host, nullptr, "d", px, 4, 4, true));
    EXPECT_EQ(win.puts, 1);
    EXPECT_EQ(host.o, (std::vector<std::string>{"b", "c", "d"}));
}

TEST(Results, InPlaceDump) {
    const float p[] = {1, 2, 3, 4};
    const std::string path = TempDir::File("in_place_test.m");
    ASSERT_TRUE(WriteInPlaceDump(p, 2, 2, path));
    auto b = Slurp(path);
    std::remove(path.c_str());
    EXPECT_EQ(std::string(b.begin(), b.end()), " 1.0000, 2.0000;\n 3.0000, 4.0000;\n");
    const float one[] = {-12.34567f};
    ASSERT_TRUE(WriteInPlaceDump(one, 1, 1, path));
    b = Slurp(path);
    std::remove(path.c_str());
    EXPECT_EQ(std::string(b.begin(), b.end()), " -12.3457;\n");
}
