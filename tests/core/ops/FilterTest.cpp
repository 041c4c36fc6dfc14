// The neighbourhood filters and contrast equalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ops/CImageFilter.h"
#include "ops/ColourKernels.h"
#include "ops/Nearest.h"
#include "session/Threads.h"
#include "core/ops/OpsTestUtil.h"

using namespace opstest;
using namespace dornakell::ops;

namespace {

int L(const px::Rgb& c) { return px::Brightness(c.r, c.g, c.b); }

// ---- Plain reference forms, one pixel at a time as described --------------

px::Rgb RefRead(const CDibImage& img, int x, int y) { return Colour(img, x, y); }

void RefWrite(CDibImage& img, const CDibImage& src, int x, int y, px::Rgb c) {
    switch (img.BitsPerPixel()) {
    case 8: Set(img, x, y, uint32_t(CDibImage::NearestPaletteIndex(c.r, c.g, c.b, src.LockPixels() + 54, 256))); break;
    case 16: Set(img, x, y, px::To555(c)); break;
    default: Set(img, x, y, Rgb(c.r, c.g, c.b));
    }
}

// Neighbourhood P0 ... P8: row below, row, row above; left to right.
std::array<px::Rgb, 9> Hood(const CDibImage& img, int x, int y) {
    std::array<px::Rgb, 9> p;
    int k = 0;
    for (int dy : {1, 0, -1})
        for (int dx : {-1, 0, 1}) p[size_t(k++)] = RefRead(img, x + dx, y + dy);
    return p;
}

CDibImage RefConvolve(const CDibImage& src, const Kernel3x3& k) {
    CDibImage out = src;
    for (int y = 2; y <= src.Height() - 2; ++y)
        for (int x = 2; x <= src.Width() - 2; ++x) {
            const auto p = Hood(src, x, y);
            unsigned S = 0;
            for (int i = 0; i < 9; ++i) S += k.weights[i] * unsigned(L(p[size_t(i)]));
            const unsigned F = S / k.divisor, Lc = unsigned(L(p[4]));
            auto comp = [&](int v) { return int(std::min(Lc == 0 ? F / 2 : unsigned(v) * F / Lc, 255u)); };
            RefWrite(out, src, x, y, {comp(p[4].r), comp(p[4].g), comp(p[4].b)});
        }
    return out;
}

CDibImage RefEdges(const CDibImage& src) {
    CDibImage out = src;
    for (int y = 2; y <= src.Height() - 2; ++y)
        for (int x = 2; x <= src.Width() - 2; ++x) {
            const auto p = Hood(src, x, y);
            int b[9];
            for (int i = 0; i < 9; ++i) b[i] = L(p[size_t(i)]);
            const int d1 = std::abs((b[1] + b[2] + b[5]) / 3 - (b[3] + b[6] + b[7]) / 3);
            const int d2 = std::abs((b[2] + b[5] + b[8]) / 3 - (b[0] + b[3] + b[6]) / 3);
            const int d3 = std::abs((b[0] + b[1] + b[3]) / 3 - (b[5] + b[7] + b[8]) / 3);
            const int d4 = std::abs((b[0] + b[1] + b[2]) / 3 - (b[6] + b[7] + b[8]) / 3);
            if (std::max({d1, d2, d3, d4}) <= 20) continue;
            auto c = [](int v) { return std::min(v * 12 / 10, 255); };
            RefWrite(out, src, x, y, {c(p[4].r), c(p[4].g), c(p[4].b)});
        }
    return out;
}

CDibImage RefMedian(const CDibImage& src) {
    CDibImage out = src;
    for (int y = 2; y <= src.Height() - 2; ++y)
        for (int x = 2; x <= src.Width() - 2; ++x) {
            // Stable insertion sort of the positions by brightness.
            std::array<int, 9> order{};
            int n = 0;
            for (int i = 0; i < 9; ++i) {
                const int dx = i % 3 - 1, dy = 1 - i / 3;
                const int li = L(RefRead(src, x + dx, y + dy));
                int at = n;
                for (int j = 0; j < n; ++j) {
                    const int o = order[size_t(j)];
                    if (L(RefRead(src, x + o % 3 - 1, y + 1 - o / 3)) > li) { at = j; break; }
                }
                for (int j = n; j > at; --j) order[size_t(j)] = order[size_t(j - 1)];
                order[size_t(at)] = i;
                ++n;
            }
            const int m = order[4];
            const int sx = x + m % 3 - 1, sy = y + 1 - m / 3;
            if (src.BitsPerPixel() == 8) RefWrite(out, src, x, y, RefRead(src, sx, sy));
            else Set(out, x, y, Get(src, sx, sy));
        }
    return out;
}

class FilterDepth : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, FilterDepth, ::testing::Values(8, 16, 24, 32));

// Every kernel, the median and the edges of the whole picture against their
// plain forms.
void ExpectWholeFiltersMatchThePlainForms(const CDibImage& src, const Kernel3x3 (&kernels)[5], const std::string& at) {
    for (const Kernel3x3& k : kernels) {
        CDibImage img = src;
        ASSERT_TRUE(CImageFilter(&img).Convolve3x3(-1, -1, -1, -1, &k));
        EXPECT_EQ(img.ImageHandle(), RefConvolve(src, k).ImageHandle()) << "convolve " << k.divisor << " " << at;
    }
    CDibImage m = src, e = src;
    ASSERT_TRUE(CImageFilter(&m).Median3x3());
    EXPECT_EQ(m.ImageHandle(), RefMedian(src).ImageHandle()) << "median " << at;
    ASSERT_TRUE(CImageFilter(&e).HighlightEdges());
    EXPECT_EQ(e.ImageHandle(), RefEdges(src).ImageHandle()) << "edges " << at;
}

// The fast forms (rows on several threads, tables instead of divisions,
// the exchange-network median) give the plain forms' results bit for bit.
TEST_P(FilterDepth, FastFormsMatchThePlainForms) {
    for (uint32_t seed : {1u, 2u}) {
        CDibImage src = Make(41, 37, GetParam());
        Randomise(src, seed);
        if (seed == 2) {
            // Few brightness levels: many equal brightnesses in the median.
            Fill(src, [&](int x, int y) {
                const int v = ((x * 7 + y * 3) % 4) * 60;
                return GetParam() == 8 ? uint32_t(v) : GetParam() == 16 ? px::To555({v, v, v}) : Rgb(v, v, v);
            });
            if (GetParam() == 8) GrayTable(src);
        }
        struct Case {
            const char* name;
            std::function<bool(CImageFilter&)> fast;
            std::function<CDibImage(const CDibImage&)> ref;
        } cases[] = {
            {"lowpass", [](CImageFilter& f) { return f.Convolve3x3(-1, -1, -1, -1, &kLowPassKernel); },
             [](const CDibImage& s) { return RefConvolve(s, kLowPassKernel); }},
            {"highpass", [](CImageFilter& f) { return f.Convolve3x3(-1, -1, -1, -1, &kHighPassKernel); },
             [](const CDibImage& s) { return RefConvolve(s, kHighPassKernel); }},
            {"edges", [](CImageFilter& f) { return f.HighlightEdges(); }, RefEdges},
            {"median", [](CImageFilter& f) { return f.Median3x3(); }, RefMedian},
        };
        for (const Case& c : cases) {
            CDibImage img = src;
            {
                dornakell::ScopedThreadCount threads(4);
                CImageFilter f(&img);
                ASSERT_TRUE(c.fast(f)) << c.name;
            }
            EXPECT_EQ(img.ImageHandle(), c.ref(src).ImageHandle()) << c.name << " seed " << seed;
        }
    }
}

// The plain form inside a region only (the working area cut to it).
CDibImage RefInRegion(const CDibImage& src, const CDibImage& whole, int l, int t, int r, int b) {
    CDibImage out = src;
    for (int y = std::max(t, 2); y <= std::min(b, src.Height() - 2); ++y)
        for (int x = std::max(l, 2); x <= std::min(r, src.Width() - 2); ++x) Set(out, x, y, Get(whole, x, y));
    return out;
}

// 8-bit gray films (the ramp table) take byte kernels over whole rows, in
// place (the median two rows at a time): the plain forms' pixels at widths
// that are no multiple of the vector width and one that is (67: 64 outputs),
// bands of odd and even row counts, in regions, on 1 and several threads,
// and with sums near the 16-bit limit; one entry off the ramp takes the
// colour-table path.
TEST(GrayFilters, ByteKernelsMatchThePlainForms) {
    const Kernel3x3 heavy{{28, 28, 28, 28, 29, 28, 28, 28, 28}, 13};  // sums up to 255 * 253
    const Kernel3x3 one{{0, 1, 0, 1, 3, 1, 0, 1, 0}, 1};
    const Kernel3x3 wide{{200, 200, 200, 200, 200, 200, 200, 200, 200}, 7};  // beyond 16 bits: wide form
    const Kernel3x3 kernels[] = {kLowPassKernel, kHighPassKernel, heavy, one, wide};
    struct Size {
        int w, h;
    } sizes[] = {{97, 70}, {33, 131}, {5, 5}, {4, 300}, {67, 9}, {300, 6}};
    for (const Size& z : sizes)
        for (int variant = 0; variant < 4; ++variant) {
            CDibImage src = Make(z.w, z.h, 8);
            std::mt19937 rng(uint32_t(z.w * 1000 + variant));
            GrayTable(src);
            if (variant == 2) SetEntry(src, 77, 77, 78, 77);  // no longer a ramp
            Fill(src, [&](int x, int y) {
                // Noise, flat dark and white patches (black centres, clamping)
                // and steps (edges).
                if (variant == 1) return uint32_t(((x / 7 + y / 5) % 3) * 120 + (rng() % 5));
                // Ranges near 20 within a neighbourhood: the quiet-piece test
                // of the edges at its bound.
                if (variant == 3) return uint32_t(100 + (x / 13 % 2) * 3 + rng() % 21);
                if ((x / 9 + y / 11) % 4 == 0) return uint32_t(rng() % 3);
                if ((x / 9 + y / 11) % 4 == 1) return uint32_t(250 + rng() % 6);
                return uint32_t(rng() & 255);
            });
            for (int threads : {1, 5}) {
                dornakell::ScopedThreadCount count(threads);
                const std::string at = std::to_string(z.w) + "x" + std::to_string(z.h) + " variant " +
                                       std::to_string(variant) + " threads " + std::to_string(threads);
                ExpectWholeFiltersMatchThePlainForms(src, kernels, at);
                CDibImage part = src;
                if (z.w < 10) continue;  // the region below needs some width
                ASSERT_TRUE(CImageFilter(&part).Median3x3(3, 1, z.w - 4, z.h / 2));
                EXPECT_EQ(part.ImageHandle(), RefInRegion(src, RefMedian(src), 3, 1, z.w - 4, z.h / 2).ImageHandle())
                    << "median region " << at;
            }
        }
}

// 16-, 24- and 32-bit pictures take row kernels in place (brightness rows
// computed once, the colour move in lanes): the plain forms' pixels at
// widths that are no multiple of the vector width, for noise, black and
// white patches, colours of equal brightness (the median's stable order),
// kernels with large quotients, in a region, on 1 and several threads.
TEST(ColourFilters, RowKernelsMatchThePlainForms) {
    const Kernel3x3 heavy{{28, 28, 28, 28, 29, 28, 28, 28, 28}, 13};
    const Kernel3x3 one{{0, 1, 0, 1, 3, 1, 0, 1, 0}, 1};  // F up to 7 * 255
    const Kernel3x3 wide{{200, 200, 200, 200, 200, 200, 200, 200, 200}, 7};  // the wide per-pixel form
    const Kernel3x3 kernels[] = {kLowPassKernel, kHighPassKernel, heavy, one, wide};
    // Brightness 9 three ways, 60 two ways, and black.
    const int group[][3] = {{30, 0, 0}, {9, 9, 9}, {0, 15, 1}, {60, 60, 60}, {200, 0, 0}, {0, 0, 0}};
    struct Size {
        int w, h;
    } sizes[] = {{71, 45}, {33, 70}, {5, 5}, {4, 9}};
    for (int bits : {16, 24, 32})
        for (const Size& z : sizes)
            for (int variant = 0; variant < 4; ++variant) {
                CDibImage src = Make(z.w, z.h, bits);
                std::mt19937 rng(uint32_t(bits * 100 + z.w * 7 + variant));
                Fill(src, [&](int x, int y) {
                    int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
                    if (variant == 1) {
                        const int* c = group[rng() % 6];
                        r = c[0], g = c[1], b = c[2];
                    } else if (variant == 2 && (x / 6 + y / 5) % 3 == 0) {
                        r = g = b = int(rng() % 2);  // black centres
                    } else if (variant == 3) {
                        r = g = b = 100 + (x / 13 % 2) * 3 + int(rng() % 21);  // ranges near 20
                        r = std::min(255, r + int(rng() % 3));
                    } else if (variant == 2 && (x / 6 + y / 5) % 3 == 1) {
                        r = 250 + int(rng() % 6), g = 255, b = int(rng() % 256);  // clamping
                    }
                    if (bits == 16) return uint32_t(px::To555({r, g, b}) | (rng() & 1 ? 0x8000u : 0u));
                    return Rgb(r, g, b) | (bits == 32 ? uint32_t(rng() & 0xFFu) << 24 : 0u);
                });
                for (int threads : {1, 5}) {
                    dornakell::ScopedThreadCount count(threads);
                    const std::string at = std::to_string(bits) + " bits " + std::to_string(z.w) + "x" +
                                           std::to_string(z.h) + " variant " + std::to_string(variant) + " threads " +
                                           std::to_string(threads);
                    ExpectWholeFiltersMatchThePlainForms(src, kernels, at);
                    CDibImage part = src;
                    if (z.w < 10) continue;
                    ASSERT_TRUE(CImageFilter(&part).HighlightEdges(3, 1, z.w - 4, z.h / 2));
                    EXPECT_EQ(part.ImageHandle(), RefInRegion(src, RefEdges(src), 3, 1, z.w - 4, z.h / 2).ImageHandle())
                        << "edges region " << at;
                    part = src;
                    ASSERT_TRUE(CImageFilter(&part).Median3x3(2, 4, z.w - 3, z.h - 3));
                    EXPECT_EQ(part.ImageHandle(), RefInRegion(src, RefMedian(src), 2, 4, z.w - 3, z.h - 3).ImageHandle())
                        << "median region " << at;
                }
            }
}

// The 24-bit kernels (the brightness of 32 pixels at a time, the median's
// keys and its copy of the chosen pixels in 32-pixel steps, the last step
// moved back to the row's end, rows cut into pieces of up to 512 pixels):
// the plain forms' pixels at every width from 1 to 40 and at wide odd
// widths (16 and 32 bits there too), for noise and for flat patches of
// colours of equal brightness (ties in the median's stable order), with
// random bytes in the row padding (left as they are), on 1, 3 and 5 threads.
TEST(ColourFilters, WideKernelsMatchThePlainFormsAtEveryWidth) {
    const int group[][3] = {{30, 0, 0}, {9, 9, 9}, {0, 15, 1}, {60, 60, 60}, {0, 0, 0}, {255, 255, 255}};
    struct Shape {
        int w, h, bits;
    };
    std::vector<Shape> shapes;
    for (int w = 1; w <= 40; ++w) shapes.push_back({w, 7, 24});
    for (int w : {255, 513, 1027, 1539})
        for (int bits : {16, 24, 32}) shapes.push_back({w, 6, bits});
    struct Op {
        const char* name;
        std::function<bool(CImageFilter&)> fast;
        std::function<CDibImage(const CDibImage&)> ref;
    } ops[] = {
        {"median", [](CImageFilter& f) { return f.Median3x3(); }, RefMedian},
        {"lowpass", [](CImageFilter& f) { return f.Convolve3x3(-1, -1, -1, -1, &kLowPassKernel); },
         [](const CDibImage& s) { return RefConvolve(s, kLowPassKernel); }},
        {"edges", [](CImageFilter& f) { return f.HighlightEdges(); }, RefEdges},
    };
    for (const Shape& z : shapes)
        for (int variant = 0; variant < 2; ++variant) {
            CDibImage src = Make(z.w, z.h, z.bits);
            std::mt19937 rng(uint32_t(z.w * 31 + z.bits + variant));
            Fill(src, [&](int x, int y) {
                int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
                if (variant == 1 && (x / 5 + y / 3) % 3 != 2) {
                    const int* c = group[(x / 5 + y / 3) % 3 == 0 ? rng() % 3 : 3 + rng() % 3];
                    r = c[0], g = c[1], b = c[2];
                }
                if (z.bits == 16) return uint32_t(px::To555({r, g, b}));
                return Rgb(r, g, b);
            });
            const int used = z.w * z.bits / 8, rb = CDibImage::RowBytes(z.bits, z.w);
            for (int y = 0; y < z.h; ++y)
                for (int i = used; i < rb; ++i) Row(src, y)[i] = uint8_t(rng());
            std::vector<CDibImage> want;
            for (const Op& op : ops) want.push_back(op.ref(src));
            for (int threads : {1, 3, 5}) {
                dornakell::ScopedThreadCount count(threads);
                for (size_t k = 0; k < std::size(ops); ++k) {
                    CDibImage img = src;
                    CImageFilter f(&img);
                    ASSERT_TRUE(ops[k].fast(f));
                    EXPECT_EQ(img.ImageHandle(), want[k].ImageHandle())
                        << ops[k].name << " " << z.w << "x" << z.h << " " << z.bits << " bits variant " << variant
                        << " threads " << threads;
                }
            }
        }
}

// The colour move in single precision is min(o * F / Lc, 255) exactly:
// every component and centre brightness, every quotient F up to 1023 and
// a spread of larger ones (where only small components stay below 255).
TEST(ColourFilters, MovedComponentIsExact) {
    std::vector<unsigned> quotients;
    for (unsigned F = 0; F < 1024; ++F) quotients.push_back(F);
    for (unsigned F = 1024; F < 65536; F += 61) quotients.push_back(F);
    quotients.push_back(65535);
    for (unsigned F : quotients)
        for (int Lc = 1; Lc < 256; ++Lc)
            for (int o = 0; o < 256; ++o) {
                const int want = int(std::min(unsigned(o) * F / unsigned(Lc), 255u));
                if (colour::MovedComponent(o, F, Lc) != want) {
                    FAIL() << "o " << o << " F " << F << " Lc " << Lc;
                }
            }
}

// The palette histogram (indices counted, then their colours) is the
// per-pixel count, for the whole picture and for a band of columns.
TEST(Contrast, PaletteHistogramMatchesThePerPixelCount) {
    // The tall picture counts in blocks of rows on several threads.
    for (int bits : {1, 4, 8}) {
        for (int height : {23, 1100}) {
            dornakell::ScopedThreadCount threads(height > 100 ? 4 : 1);
            CDibImage img = Make(45, height, bits);
            Randomise(img, uint32_t(bits));
            for (int l : {-1, 3}) {
                int L0 = l, T0 = -1, R0 = l < 0 ? -1 : 40, B0 = -1;
                img.ClampRegion(L0, T0, R0, B0);
                std::vector<uint32_t> count(1024, 0);
                for (int y = 0; y < img.Height(); ++y)
                    for (int x = L0; x <= R0; ++x) {
                        const px::Rgb c = Colour(img, x, y);
                        ++count[size_t(L(c))];
                        ++count[size_t(kHistRed + c.r)];
                        ++count[size_t(kHistBlue + c.b)];
                        ++count[size_t(kHistGreen + c.g)];
                    }
                count[kHistBrightness] = count[kHistRed] = count[kHistBlue] = count[kHistGreen] = 0;
                const uint32_t m = *std::max_element(count.begin(), count.end());
                CImageFilter f(&img);
                const auto h = f.ContrastHistogram(L0, T0, R0, B0, Row(img, img.Height() - 1), img.LockPixels() + 54,
                                                   CDibImage::RowBytes(bits, 45));
                ASSERT_EQ(h.size(), size_t(kHistSize));
                for (int i = 0; i < 1024; ++i)
                    ASSERT_EQ(h[size_t(i)], int32_t(uint64_t(count[size_t(i)]) * 255 / m)) << bits << " bin " << i;
            }
        }
    }
}

// A uniform gray picture is unchanged by every neighbourhood filter.
TEST_P(FilterDepth, UniformGrayIsUnchanged) {
    CDibImage img = Make(9, 8, GetParam());
    const uint32_t v = GetParam() == 8 ? 128u : GetParam() == 16 ? px::To555({128, 128, 128}) : Rgb(128, 128, 128);
    Fill(img, [&](int, int) { return v; });
    if (GetParam() == 8) GrayTable(img);
    const auto before = img.ImageHandle();
    CImageFilter f(&img);
    EXPECT_TRUE(f.Convolve3x3());
    EXPECT_TRUE(f.Convolve3x3(-1, -1, -1, -1, &kHighPassKernel));
    EXPECT_TRUE(f.Median3x3());
    EXPECT_TRUE(f.HighlightEdges());
    EXPECT_EQ(img.ImageHandle(), before);
}

TEST(Filters, FourByFourFiltersOnlyPixelTwoTwo) {
    CDibImage img = Make(4, 4, 24);
    Fill(img, [](int x, int y) { return (x + y) % 2 ? Rgb(255, 255, 255) : 0u; });
    const CDibImage before = img;
    CImageFilter(&img).Convolve3x3();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (x != 2 || y != 2) {
                EXPECT_EQ(Get(img, x, y), Get(before, x, y));
            }
    EXPECT_NE(Get(img, 2, 2), Get(before, 2, 2));
}

// A white pixel in black: 28 (F = 255 / 9, 255 * 28 / 255); its eight
// neighbours F / 2 = 14.
TEST(Filters, LowPassOfOneWhitePixel) {
    CDibImage img = Make(9, 9, 24);
    Set(img, 4, 4, Rgb(255, 255, 255));
    CImageFilter(&img).Convolve3x3();
    EXPECT_EQ(Get(img, 4, 4), Rgb(28, 28, 28));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) {
                EXPECT_EQ(Get(img, 4 + dx, 4 + dy), Rgb(14, 14, 14));
            }
    EXPECT_EQ(Get(img, 2, 2), 0u);
}

// The largest directional difference 20 keeps the pixel, 21 brightens it.
TEST(Filters, EdgeThresholdIsStrict) {
    for (int step : {20, 21}) {
        CDibImage img = Make(7, 7, 24);
        // Left column 100, the rest 100 + step: d2 = step.
        const int v = 100;
        Fill(img, [&](int x, int) { return x <= 2 ? Rgb(v, v, v) : Rgb(v + step, v + step, v + step); });
        CImageFilter(&img).HighlightEdges();
        const int c = v + step;
        EXPECT_EQ(Get(img, 3, 3), step == 20 ? Rgb(c, c, c) : Rgb(c * 12 / 10, c * 12 / 10, c * 12 / 10)) << step;
    }
}

// Brightnesses 5, 5, 5, 5, 9, 9, 9, 9, 9 in scan order: the fifth in the
// stable order is the first 9. The same with the 9s first: the fifth is then
// P0 (the first 9 again, ahead of the equal 9s that follow it).
TEST(Filters, MedianKeepsTheStableOrder) {
    const uint32_t five = Rgb(5, 5, 5), nine = Rgb(30, 0, 0), otherNine = Rgb(9, 9, 9);
    ASSERT_EQ(px::Brightness(30, 0, 0), 9);
    const uint32_t orders[2][9] = {{five, five, five, five, nine, otherNine, otherNine, otherNine, otherNine},
                                   {nine, otherNine, otherNine, otherNine, otherNine, five, five, five, five}};
    for (const auto& values : orders) {
        CDibImage img = Make(5, 5, 24);
        int k = 0;
        for (int y : {3, 2, 1})  // P0 .. P8 of pixel (2, 2): rows 3, 2, 1
            for (int x : {1, 2, 3}) Set(img, x, y, values[k++]);
        CImageFilter(&img).Median3x3();
        EXPECT_EQ(Get(img, 2, 2), nine);
    }
}

// Brightness 50 ... 149 stretches to 0 ... 253.
TEST(Contrast, StretchesTheRange) {
    CDibImage img = Make(100, 4, 24);
    Fill(img, [](int x, int) { return Rgb(50 + x, 50 + x, 50 + x); });
    ASSERT_TRUE(CImageFilter(&img).StretchContrast());
    EXPECT_EQ(Get(img, 0, 0), 0u);
    EXPECT_EQ(Get(img, 99, 0), Rgb(253, 253, 253));
}

TEST(Contrast, BlackPictureAndOneBitAreLeftAlone) {
    CDibImage img = Make(10, 10, 24);
    const auto before = img.ImageHandle();
    EXPECT_TRUE(CImageFilter(&img).StretchContrast());
    EXPECT_EQ(img.ImageHandle(), before);
    CDibImage mono = Make(10, 10, 1);
    const auto m = mono.ImageHandle();
    CImageFilter f(&mono);
    EXPECT_FALSE(f.StretchContrast());
    EXPECT_FALSE(f.Convolve3x3());
    EXPECT_FALSE(f.Median3x3());
    EXPECT_FALSE(f.HighlightEdges());
    EXPECT_EQ(mono.ImageHandle(), m);
}

// A palette picture equalised as a whole changes only its colour table; a
// region of it changes the indices inside (and, when the region is not
// small, maps the outside onto the new table).
TEST(Contrast, PalettePicturesChangeTheirTable) {
    for (int bits : {4, 8}) {
        CDibImage img = Make(16, 8, bits);
        for (int i = 0; i < img.ColorCount(); ++i) {
            const int v = 60 + i * 60 / img.ColorCount();
            SetEntry(img, i, v, v, v);
        }
        Fill(img, [&](int x, int y) { return uint32_t((x + y) % img.ColorCount()); });
        const auto pixels = Pixels(img);
        const auto table = TableBytes(img);
        ASSERT_TRUE(CImageFilter(&img).StretchContrast());
        EXPECT_EQ(Pixels(img), pixels) << bits;
        EXPECT_NE(TableBytes(img), table) << bits;
        EXPECT_EQ(img.Palette().size(), size_t(img.ColorCount()));
        EXPECT_EQ(img.Palette()[1].red, TableBytes(img)[6]);
    }
}

// The shifted moves and the moves in runs give the plain per-pixel move,
// at 16, 24 and 32 bits and inside a region only, for colours in the
// middle (every move a shift), over the whole range (moves that clamp, up
// and down: dark and light colours far from gray) and with components at
// and near 0 and 255.
TEST(Contrast, FastFormMatchesThePlainMove) {
    for (int bits : {16, 24, 32})
        for (int range : {0, 1, 2}) {
        CDibImage src = Make(131, 45, bits);  // three steps of 32 pixels and a tail
        std::mt19937 rng{uint32_t(bits + range)};
        Fill(src, [&](int x, int) {
            int r = 40 + int(rng() % 120), g = 40 + int(rng() % 120), b = 40 + int(rng() % 120);
            if (range == 1) {
                r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
                if (x % 17 == 0) r = 255, b = 0;
            }
            if (range == 2 && x % 2 == 0) {
                // Components at and near the ends, which stop moving first.
                static constexpr int kEnds[] = {0, 1, 2, 7, 128, 248, 253, 254, 255};
                r = kEnds[rng() % 9], g = kEnds[rng() % 9], b = kEnds[rng() % 9];
            }
            return bits == 16 ? px::To555({r, g, b}) : (rng() & 0xFF000000u) * (bits == 32) | Rgb(r, g, b);
        });
        for (bool whole : {true, false}) {
            CDibImage img = src;
            const int l = whole ? -1 : 5, t = whole ? -1 : 3, r = whole ? -1 : 110, b = whole ? -1 : 30;
            {
                dornakell::ScopedThreadCount threads(3);
                ASSERT_TRUE(CImageFilter(&img).StretchContrast(l, t, r, b));
            }
            // The plain form: histogram, targets, one move per pixel.
            int L0 = l, T0 = t, R0 = r, B0 = b;
            src.ClampRegion(L0, T0, R0, B0);
            CImageFilter f(&src);
            const auto h = f.ContrastHistogram(L0, T0, R0, B0, src.LockPixels() + 54, nullptr,
                                               CDibImage::RowBytes(bits, 131));
            const int low = h[kHistLow], high = h[kHistHigh];
            ASSERT_LT(low, high) << bits << " range " << range;  // a stretch, not a picture left alone
            CDibImage ref = src;
            for (int y = T0; y <= B0; ++y)
                for (int x = L0; x <= R0; ++x) {
                    px::Rgb c = Colour(src, x, y);
                    const int target = std::min(int(std::max(L(c) - low, 0) * 256.0 / (high - low + 1)), 255);
                    while (L(c) < target) {
                        c = {std::min(c.r + 1, 255), std::min(c.g + 1, 255), std::min(c.b + 1, 255)};
                    }
                    while (L(c) > target) {
                        c = {std::max(c.r - 1, 0), std::max(c.g - 1, 0), std::max(c.b - 1, 0)};
                    }
                    if (bits == 16) Set(ref, x, y, px::To555(c));
                    else Set(ref, x, y, (Get(src, x, y) & 0xFF000000u) | Rgb(c.r, c.g, c.b));
                }
            EXPECT_EQ(Pixels(img), Pixels(ref)) << bits << (whole ? " whole" : " region") << " range " << range;
        }
        }
}

TEST(Contrast, HistogramResults) {
    CDibImage img = Make(100, 4, 24);
    Fill(img, [](int x, int) { return Rgb(50 + x, 50 + x, 50 + x); });
    CImageFilter f(&img);
    const auto h = f.ContrastHistogram(-1, -1, -1, -1, img.LockPixels() + 54, nullptr, 300);
    ASSERT_EQ(h.size(), size_t(kHistSize));
    EXPECT_EQ(h[kHistPeak], 255);
    EXPECT_EQ(h[kHistThreshold], 10);
    EXPECT_EQ(h[kHistLow], 50);
    EXPECT_EQ(h[kHistHigh], 149);
    EXPECT_EQ(h[kHistRed + 50], 255);
    EXPECT_EQ(h[kHistBlue + 149], 255);
}

// The fast nearest-colour search answers as CDibImage's plain search, ties,
// exact matches and distances of 1 included.
TEST(Nearest, MatchesThePlainSearch) {
    std::mt19937 rng(5);
    for (int count : {1, 2, 16, 37, 256}) {
        std::vector<uint8_t> table(size_t(4 * count));
        for (int i = 0; i < count; ++i) {
            const int base = int(rng() % 4) * 60;
            table[size_t(4 * i)] = uint8_t(base + rng() % 3);
            table[size_t(4 * i + 1)] = uint8_t(base + rng() % 3);
            table[size_t(4 * i + 2)] = uint8_t(rng() % 2 ? base : rng() & 255);
        }
        NearestColour n(table.data(), count);
        for (int k = 0; k < 20000; ++k) {
            const int r = int(rng() & 511) - 128, g = int(rng() & 255), b = int(rng() & 255);
            ASSERT_EQ(n(r, g, b), CDibImage::NearestPaletteIndex(r, g, b, table.data(), count)) << count;
        }
    }
}

} // namespace
