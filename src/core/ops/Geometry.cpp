#include "ops/Geometry.h"

#include <array>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "ops/Block.h"
#include "ops/Parallel.h"
#include "ops/Pixels.h"

namespace dornakell::ops {

namespace {

constexpr int kMinRows = 64;  // rows per thread worth a thread

std::array<uint8_t, 256> ReversedBits() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 1 << (7 - b);
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return t;
}

inline uint8_t SwapNibbles(uint8_t v) { return static_cast<uint8_t>((v << 4) | (v >> 4)); }

// Copies one pixel of N bytes.
template <int N>
inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    std::memcpy(d, s, N);
}

// Quarter turn of a byte-aligned picture, in tiles so that both pictures are
// walked in cache-sized pieces. A tile of old rows is first copied into a
// small contiguous buffer: the rows of a picture are a multiple of 4 KB
// apart as often as not (4096 pixels), so reading a column straight from
// the picture would put all of a tile's rows into one set of the cache and
// fetch every line again for each pixel. New storage row W-1-x (90
// degrees) or x (270) takes old column x; its column is the old storage row
// s (90) or H-1-s (270).
template <int N, bool Clockwise>
void QuarterTurn(const px::View& src, uint8_t* dstPixels, size_t dstRowBytes) {
    const int W = src.width, H = src.height;
    constexpr int kTile = 32;
    constexpr size_t kLine = kTile * N;
    ParallelFor((W + kTile - 1) / kTile, 4, [&](int tb, int te) {
        uint8_t tile[kTile * kLine];
        uint8_t line[kLine];
        for (int xt = tb * kTile; xt < std::min(W, te * kTile); xt += kTile) {
            const int xe = std::min(W, xt + kTile);
            const size_t w = static_cast<size_t>(xe - xt) * N;
            for (int st = 0; st < H; st += kTile) {
                const int se = std::min(H, st + kTile);
                for (int s = st; s < se; ++s)
                    std::memcpy(tile + static_cast<size_t>(s - st) * kLine,
                                src.pixels + static_cast<size_t>(s) * src.rowBytes + static_cast<size_t>(xt) * N, w);
                const int n = se - st;
                const size_t dc = Clockwise ? static_cast<size_t>(st) : static_cast<size_t>(H - se);
                for (int x = xt; x < xe; ++x) {
                    const uint8_t* col = tile + static_cast<size_t>(x - xt) * N;
                    for (int i = 0; i < n; ++i) {
                        const int k = Clockwise ? i : n - 1 - i;
                        std::memcpy(line + static_cast<size_t>(i) * N, col + static_cast<size_t>(k) * kLine, N);
                    }
                    const size_t dr = Clockwise ? static_cast<size_t>(W - 1 - x) : static_cast<size_t>(x);
                    std::memcpy(dstPixels + dr * dstRowBytes + dc * N, line, static_cast<size_t>(n) * N);
                }
            }
        }
    });
}

// Quarter turn of an 8-bit picture: 16 x 16 byte tiles transposed in
// registers (four rounds of interleaving row i with row i + 8 transpose a
// tile), walked in 64 x 64 blocks so that whole cache lines are read and
// written. Pieces at the right and top edge that make no whole tile go
// pixel by pixel.
template <bool Clockwise>
void QuarterTurn8(const px::View& src, uint8_t* dstPixels, size_t dstRowBytes) {
    const int W = src.width, H = src.height;
    constexpr int kBlock = 64;
    auto pixel = [&](int x, int s) {
        const size_t dr = Clockwise ? static_cast<size_t>(W - 1 - x) : static_cast<size_t>(x);
        const size_t dc = Clockwise ? static_cast<size_t>(s) : static_cast<size_t>(H - 1 - s);
        dstPixels[dr * dstRowBytes + dc] = src.pixels[static_cast<size_t>(s) * src.rowBytes + static_cast<size_t>(x)];
    };
    const int W16 = W / 16 * 16, H16 = H / 16 * 16;
    ParallelFor((W + kBlock - 1) / kBlock, 1, [&](int bb, int be) {
        for (int xb = bb * kBlock; xb < std::min(W, be * kBlock); xb += kBlock) {
            const int xe = std::min(W, xb + kBlock);
            for (int sb = 0; sb < H; sb += kBlock) {
                const int se = std::min(H, sb + kBlock);
                for (int x = xb; x < xe; x += 16) {
                    for (int s = sb; s < se; s += 16) {
                        if (x + 16 > W16 || s + 16 > H16) {
                            for (int xx = x; xx < std::min(x + 16, W); ++xx)
                                for (int ss = s; ss < std::min(s + 16, H); ++ss) pixel(xx, ss);
                            continue;
                        }
                        // Clockwise: lane k of column j is old row s + k; the
                        // other way the rows are taken from the top down, so
                        // that lane k lands in new column H - 1 - (s + 15) + k.
                        __m128i r[16];
                        for (int k = 0; k < 16; ++k) {
                            const int row = Clockwise ? s + k : s + 15 - k;
                            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                src.pixels + static_cast<size_t>(row) * src.rowBytes + static_cast<size_t>(x)));
                        }
                        for (int round = 0; round < 4; ++round) {
                            __m128i t[16];
                            for (int i = 0; i < 8; ++i) {
                                t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
                                t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
                            }
                            for (int i = 0; i < 16; ++i) r[i] = t[i];
                        }
                        const size_t dc = Clockwise ? static_cast<size_t>(s) : static_cast<size_t>(H - 16 - s);
                        for (int j = 0; j < 16; ++j) {
                            const size_t dr =
                                Clockwise ? static_cast<size_t>(W - 1 - (x + j)) : static_cast<size_t>(x + j);
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(dstPixels + dr * dstRowBytes + dc), r[j]);
                        }
                    }
                }
            }
        }
    });
}

template <bool Clockwise>
void QuarterTurnPacked(const px::View& src, uint8_t* dstPixels, size_t dstRowBytes) {
    const int W = src.width, H = src.height;
    for (int s = 0; s < H; ++s) {
        const uint8_t* row = src.pixels + static_cast<size_t>(s) * src.rowBytes;
        const int dc = Clockwise ? s : H - 1 - s;
        for (int x = 0; x < W; ++x) {
            const size_t dr = Clockwise ? static_cast<size_t>(W - 1 - x) : static_cast<size_t>(x);
            uint8_t* drow = dstPixels + dr * dstRowBytes;
            if (src.bits == 1) px::Or1(drow, dc, px::Get1(row, x));
            else px::Or4(drow, dc, px::Get4(row, x));
        }
    }
}

// The new picture of an operation that changes the size: W2 x H2 at the
// old depth with the old colour table. Every caller writes every pixel, so
// the pixels are not zero-filled first (row padding is; 1- and 4-bit rows,
// set bit by bit, are zero-filled whole).
struct Resized {
    dib::Block block;
    size_t rowBytes = 0;        // stored row stride
    uint8_t* pixels = nullptr;  // stored row 0
};

// False, with kGeomNoMemory, when the block cannot be had.
bool NewPicture(CDibImage& image, const px::View& v, int W2, int H2, int* code, Resized& out) {
    out.block = NewBlock(v.block, W2, H2, v.bits, v.table, v.tableCount, NewPixels::kOverwritten);
    if (out.block.empty()) {
        SetResult(image, kGeomNoMemory, code);
        return false;
    }
    out.rowBytes = static_cast<size_t>(CDibImage::RowBytes(v.bits, W2));
    out.pixels = out.block.data() + 54 + static_cast<size_t>(v.tableCount) * 4;
    return true;
}

// Puts the finished picture in place of the old one.
bool Replace(CDibImage& image, Resized& out, int* code) {
    Install(image, std::move(out.block));
    SetResult(image, kDibOk, code);
    return true;
}

template <int N>
void MirrorRows(const px::View& v) {
    const int W = v.width;
    ParallelFor(v.height, kMinRows, [&](int b, int e) {
        for (int s = b; s < e; ++s) {
            uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
            for (int j = 0, k = W - 1; j < k; ++j, --k) {
                uint8_t t[N];
                std::memcpy(t, row + static_cast<size_t>(j) * N, N);
                std::memcpy(row + static_cast<size_t>(j) * N, row + static_cast<size_t>(k) * N, N);
                std::memcpy(row + static_cast<size_t>(k) * N, t, N);
            }
        }
    });
}

} // namespace

bool Crop(CDibImage& image, int left, int top, int right, int bottom, int* code) {
    px::View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, code);
        return false;
    }
    image.ClampRegion(left, top, right, bottom);
    const int W2 = right - left + 1, H2 = bottom - top + 1;
    if (W2 == v.width && H2 == v.height) {
        SetResult(image, kDibOk, code);
        return true;
    }
    Resized out;
    if (!NewPicture(image, v, W2, H2, code, out)) return false;
    const size_t rb2 = out.rowBytes;
    uint8_t* dst = out.pixels;
    const int bpp = px::BytesPerPixel(v.bits);
    for (int i = 0; i < H2; ++i) {
        const uint8_t* srow = v.Row(top + i);
        uint8_t* drow = dst + static_cast<size_t>(H2 - 1 - i) * rb2;
        if (bpp > 0) {
            std::memcpy(drow, srow + static_cast<size_t>(left) * bpp, static_cast<size_t>(W2) * bpp);
        } else if (v.bits == 1) {
            for (int x = 0; x < W2; ++x) px::Or1(drow, x, px::Get1(srow, left + x));
        } else {
            for (int x = 0; x < W2; ++x) px::Or4(drow, x, px::Get4(srow, left + x));
        }
    }
    return Replace(image, out, code);
}

bool ResizeTo(CDibImage& image, int W2, int H2, int* code) {
    px::View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, code);
        return false;
    }
    if (W2 < 1 || H2 < 1) {
        SetResult(image, kDibBadArgument, code);
        return false;
    }
    if (W2 == v.width && H2 == v.height) {
        SetResult(image, kDibOk, code);
        return true;
    }
    Resized out;
    if (!NewPicture(image, v, W2, H2, code, out)) return false;
    const size_t rb2 = out.rowBytes;
    uint8_t* dst = out.pixels;
    const int bpp = px::BytesPerPixel(v.bits);
    std::vector<int> sx(static_cast<size_t>(W2));
    for (int j = 0; j < W2; ++j)
        sx[static_cast<size_t>(j)] = static_cast<int>(static_cast<long long>(j) * v.width / W2);
    const int H = v.height;
    ParallelFor(H2, kMinRows, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            const int sy = static_cast<int>(static_cast<long long>(i) * H / H2);
            const uint8_t* srow = v.Row(sy);
            uint8_t* drow = dst + static_cast<size_t>(H2 - 1 - i) * rb2;
            switch (v.bits) {
            case 1:
                for (int j = 0; j < W2; ++j) px::Or1(drow, j, px::Get1(srow, sx[static_cast<size_t>(j)]));
                break;
            case 4:
                for (int j = 0; j < W2; ++j) px::Or4(drow, j, px::Get4(srow, sx[static_cast<size_t>(j)]));
                break;
            default:
                for (int j = 0; j < W2; ++j)
                    std::memcpy(drow + static_cast<size_t>(j) * bpp,
                                srow + static_cast<size_t>(sx[static_cast<size_t>(j)]) * bpp,
                                static_cast<size_t>(bpp));
            }
        }
    });
    return Replace(image, out, code);
}

bool FlipHorizontal(CDibImage& image) {
    px::View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    switch (v.bits) {
    case 8: MirrorRows<1>(v); break;
    case 16: MirrorRows<2>(v); break;
    case 24: MirrorRows<3>(v); break;
    case 32: MirrorRows<4>(v); break;
    case 4:
    case 1: {
        // Whole bytes are mirrored, each with its pixels reversed inside it.
        static const std::array<uint8_t, 256> reversed = ReversedBits();
        const int B = v.bits == 4 ? (v.width + 1) / 2 : (v.width + 7) / 8;
        const int n = v.bits == 4 ? (v.width + 3) / 4 : (v.width + 15) / 16;
        for (int s = 0; s < v.height; ++s) {
            uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
            for (int j = 0; j < n; ++j) {
                const int k = B - 1 - j;
                const uint8_t a = row[j], c = row[k];
                if (v.bits == 4) {
                    row[j] = SwapNibbles(c);
                    row[k] = SwapNibbles(a);
                } else {
                    row[j] = reversed[c];
                    row[k] = reversed[a];
                }
            }
        }
        break;
    }
    default: break;
    }
    SetResult(image, kDibOk, nullptr);
    return true;
}

bool Rotate(CDibImage& image, int degrees, int* code) {
    px::View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, code);
        return false;
    }
    SetResult(image, kGeomRotateFailed, code);
    if (degrees == 180) {
        if (!image.FlipVertical() || !FlipHorizontal(image)) {
            SetResult(image, kGeomRotateFailed, code);
            return false;
        }
        SetResult(image, kDibOk, code);
        return true;
    }
    if (degrees != 90 && degrees != 270) {
        SetResult(image, kGeomUnsupportedAngle, code);
        return false;
    }
    const int W2 = v.height, H2 = v.width;
    Resized out;
    if (!NewPicture(image, v, W2, H2, code, out)) return false;
    const size_t rb2 = out.rowBytes;
    uint8_t* dst = out.pixels;
    const bool cw = degrees == 90;
    switch (v.bits) {
    case 8: cw ? QuarterTurn8<true>(v, dst, rb2) : QuarterTurn8<false>(v, dst, rb2); break;
    case 16: cw ? QuarterTurn<2, true>(v, dst, rb2) : QuarterTurn<2, false>(v, dst, rb2); break;
    case 24: cw ? QuarterTurn<3, true>(v, dst, rb2) : QuarterTurn<3, false>(v, dst, rb2); break;
    case 32: cw ? QuarterTurn<4, true>(v, dst, rb2) : QuarterTurn<4, false>(v, dst, rb2); break;
    default: cw ? QuarterTurnPacked<true>(v, dst, rb2) : QuarterTurnPacked<false>(v, dst, rb2); break;
    }
    return Replace(image, out, code);
}

} // namespace dornakell::ops
