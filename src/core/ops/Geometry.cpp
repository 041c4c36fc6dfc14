#include "ops/Geometry.h"

#include <array>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "ops/Block.h"
#include "ops/Parallel.h"
#include "ops/Pixels.h"
#include "raster/DibBlock.h"
#include "simd/ByteVectors.h"
#include "simd/Simd.h"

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
    ForEachPiece((W + kTile - 1) / kTile, 4, [&](int tb, int te) {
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

// Quarter turn of a square picture in its own block. The turn moves each
// pixel around a cycle of four places, so the square splits into groups of
// four regions of up to kTile x kTile that trade places: one region taken
// from the corner quarter (storage rows [0, n/2), columns [0, (n+1)/2), whose
// four turned copies cover the square but for the centre of an odd side)
// and its three images. The four are copied into small buffers, then each
// is written turned into the place of the next, line by line as the
// two-block form writes its tiles. Pixels move as in that form, bit for bit;
// no second block is made, filled or given back.
template <int N, bool Clockwise>
void QuarterTurnSquare(const px::View& v) {
    const int n = v.width;
    constexpr int kTile = 32;
    constexpr size_t kLine = kTile * N;
    struct Region {
        int s0, s1, x0, x1;  // storage rows [s0, s1), columns [x0, x1)
    };
    // Where a region's pixels go: old (s, x) to new (n-1-x, s) clockwise,
    // to (x, n-1-s) the other way.
    auto image = [n](const Region& r) {
        return Clockwise ? Region{n - r.x1, n - r.x0, r.s0, r.s1} : Region{r.x0, r.x1, n - r.s1, n - r.s0};
    };
    const int rows = n / 2, cols = (n + 1) / 2;
    ForEachPiece((rows + kTile - 1) / kTile, 1, [&](int tb, int te) {
        uint8_t tile[4][kTile * kLine];
        uint8_t line[kLine];
        for (int st = tb * kTile; st < std::min(rows, te * kTile); st += kTile)
            for (int xt = 0; xt < cols; xt += kTile) {
                Region r[4];
                r[0] = {st, std::min(rows, st + kTile), xt, std::min(cols, xt + kTile)};
                for (int k = 1; k < 4; ++k) r[k] = image(r[k - 1]);
                for (int k = 0; k < 4; ++k) {
                    const size_t w = static_cast<size_t>(r[k].x1 - r[k].x0) * N;
                    for (int s = r[k].s0; s < r[k].s1; ++s)
                        std::memcpy(tile[k] + static_cast<size_t>(s - r[k].s0) * kLine,
                                    v.pixels + static_cast<size_t>(s) * v.rowBytes + static_cast<size_t>(r[k].x0) * N,
                                    w);
                }
                for (int k = 0; k < 4; ++k) {
                    const Region& from = r[k];
                    const int h = from.s1 - from.s0;
                    const size_t dc = Clockwise ? static_cast<size_t>(from.s0) : static_cast<size_t>(n - from.s1);
                    for (int x = from.x0; x < from.x1; ++x) {
                        const uint8_t* col = tile[k] + static_cast<size_t>(x - from.x0) * N;
                        for (int i = 0; i < h; ++i) {
                            const int q = Clockwise ? i : h - 1 - i;
                            std::memcpy(line + static_cast<size_t>(i) * N, col + static_cast<size_t>(q) * kLine, N);
                        }
                        const size_t dr = Clockwise ? static_cast<size_t>(n - 1 - x) : static_cast<size_t>(x);
                        std::memcpy(v.pixels + dr * v.rowBytes + dc * N, line, static_cast<size_t>(h) * N);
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
    ForEachPiece((W + kBlock - 1) / kBlock, 1, [&](int bb, int be) {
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

// Pixels j and k (of N bytes) of rows a and b exchanged: a[j] <-> b[k].
template <int N>
DK_ALWAYS_INLINE void SwapPixel(uint8_t* a, int j, uint8_t* b, int k) {
    uint8_t t[N];
    std::memcpy(t, a + static_cast<size_t>(j) * N, N);
    std::memcpy(a + static_cast<size_t>(j) * N, b + static_cast<size_t>(k) * N, N);
    std::memcpy(b + static_cast<size_t>(k) * N, t, N);
}

#ifdef DK_BYTE_VECTORS
using simd::Bytes32;
using simd::Load32;
using simd::Store32;

// The 32 / N pixels of N bytes in a vector, last first.
template <int N>
DK_ALWAYS_INLINE Bytes32 ReversePixels(const Bytes32& v) {
    constexpr int P = 32 / N;
    Bytes32 m;
    for (int i = 0; i < 32; ++i) m[i] = static_cast<uint8_t>((P - 1 - i / N) * N + i % N);
    return __builtin_shuffle(v, m);
}
#endif

// Pixels j and k of rows a and b exchanged one at a time from j on, where
// the vectors of ReverseExchange left off.
template <int N>
DK_ALWAYS_INLINE void ReverseExchangeRest(uint8_t* a, uint8_t* b, int W, int j) {
    if (a == b) {
        for (int k = W - 1 - j; j < k; ++j, --k) SwapPixel<N>(a, j, a, k);
    } else {
        for (; j < W; ++j) SwapPixel<N>(a, j, b, W - 1 - j);
    }
}

// Row a becomes row b read backwards and b becomes a read backwards, both of
// W pixels of N bytes (a == b: one row mirrored in place). Whole vectors from
// both ends first, the rest pixel by pixel; every pixel pair a[j], b[W-1-j]
// is exchanged once.
// nextA and nextB: see ReverseExchange3Shuffled.
template <int N>
DK_ALWAYS_INLINE void ReverseExchange(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA, const uint8_t* nextB) {
    int j = 0;
#ifdef DK_BYTE_VECTORS
    if constexpr (32 % N == 0) {
        constexpr int P = 32 / N;
        if (a == b) {
            for (int k = W - P; j + P <= k; j += P, k -= P) {
                if ((j & P) == 0) {  // one fetch per 64-byte line
                    __builtin_prefetch(nextA + static_cast<size_t>(j) * N);
                    __builtin_prefetch(nextA + static_cast<size_t>(k) * N + 31);
                }
                const Bytes32 l = Load32(a + static_cast<size_t>(j) * N), r = Load32(a + static_cast<size_t>(k) * N);
                Store32(a + static_cast<size_t>(j) * N, ReversePixels<N>(r));
                Store32(a + static_cast<size_t>(k) * N, ReversePixels<N>(l));
            }
        } else {
            for (; j + P <= W; j += P) {
                const size_t k = static_cast<size_t>(W - P - j) * N;
                if ((j & P) == 0) {
                    __builtin_prefetch(nextA + static_cast<size_t>(j) * N);
                    __builtin_prefetch(nextB + k + 31);
                }
                const Bytes32 l = Load32(a + static_cast<size_t>(j) * N), r = Load32(b + k);
                Store32(a + static_cast<size_t>(j) * N, ReversePixels<N>(r));
                Store32(b + k, ReversePixels<N>(l));
            }
        }
    }
#else
    (void)nextA;
    (void)nextB;
#endif
    ReverseExchangeRest<N>(a, b, W, j);
}

#if defined(__GNUC__) && defined(__x86_64__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define DK_PIXEL3_SHUFFLES 1
#endif
#endif

#ifdef DK_PIXEL3_SHUFFLES
// 3-byte pixels do not fit a vector a whole number of times, so they go 16
// at a time: 48 bytes in three 16-byte vectors, reversed by byte shuffles of
// two vectors each (SSSE3's pshufb; each output vector draws on the 18
// bytes of the six pixels it overlaps). The same code builds with GCC and
// clang; the shuffle instruction is asked for by a target attribute and
// chosen at run time, the pixel-by-pixel form where it is missing.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

struct Pixels16 {
    Bytes16 v[3];
};

// Vector by vector, so that the three stay in registers.
DK_ALWAYS_INLINE Pixels16 Load16Pixels(const uint8_t* p) {
    Pixels16 r;
    for (int i = 0; i < 3; ++i) std::memcpy(&r.v[i], p + 16 * i, 16);
    return r;
}
DK_ALWAYS_INLINE void Store16Pixels(uint8_t* p, const Pixels16& r) {
    for (int i = 0; i < 3; ++i) std::memcpy(p + 16 * i, &r.v[i], 16);
}

// The byte of the 48 that byte b of the reversed 48 is: byte b % 3 of pixel
// 15 - b / 3.
constexpr int From3(int b) { return 3 * (15 - b / 3) + b % 3; }

// Output vector 0 draws on input bytes 30-47 (vectors 1, 2), vector 2 on
// bytes 0-17 (vectors 0, 1); vector 1 on bytes 15-32, one of them in each
// of the three: vectors 0 and 1 shuffled first, byte 32 put in after.
template <size_t... I>
DK_ALWAYS_INLINE Pixels16 Reverse16Pixels(const Pixels16& in, std::index_sequence<I...>) {
    Pixels16 out;
    out.v[0] = __builtin_shufflevector(in.v[1], in.v[2], (From3(int(I)) - 16)...);
    out.v[2] = __builtin_shufflevector(in.v[0], in.v[1], From3(32 + int(I))...);
    const Bytes16 low =
        __builtin_shufflevector(in.v[0], in.v[1], (From3(16 + int(I)) < 32 ? From3(16 + int(I)) : 0)...);
    out.v[1] = __builtin_shufflevector(low, in.v[2], (From3(16 + int(I)) < 32 ? int(I) : From3(16 + int(I)) - 16)...);
    return out;
}
DK_ALWAYS_INLINE Pixels16 Reverse16Pixels(const Pixels16& in) {
    return Reverse16Pixels(in, std::make_index_sequence<16>());
}

// ReverseExchange for 3-byte pixels, 16 pixels from each end at a time.
// The rows the caller does next (nextA for a, nextB for b; a row itself
// when there is none) are fetched into the cache along the way, each a
// little ahead of where this pass is in its own row: a row of 24-bit pixels
// spans pages, which the processor's own prefetching does not cross, and the
// two ends of a row are two streams at once.
__attribute__((target("ssse3"))) void ReverseExchange3Shuffled(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA,
                                                                const uint8_t* nextB) {
    constexpr int P = 16;
    int j = 0;
    if (a == b) {
        for (int k = W - P; j + P <= k; j += P, k -= P) {
            uint8_t* l = a + static_cast<size_t>(j) * 3;
            uint8_t* r = a + static_cast<size_t>(k) * 3;
            __builtin_prefetch(nextA + static_cast<size_t>(j) * 3);
            __builtin_prefetch(nextA + static_cast<size_t>(k) * 3 + 47);
            const Pixels16 x = Load16Pixels(l), y = Load16Pixels(r);
            Store16Pixels(l, Reverse16Pixels(y));
            Store16Pixels(r, Reverse16Pixels(x));
        }
    } else {
        for (; j + P <= W; j += P) {
            const size_t k = static_cast<size_t>(W - P - j) * 3;
            uint8_t* l = a + static_cast<size_t>(j) * 3;
            uint8_t* r = b + k;
            __builtin_prefetch(nextA + static_cast<size_t>(j) * 3);
            __builtin_prefetch(nextB + k + 47);
            const Pixels16 x = Load16Pixels(l), y = Load16Pixels(r);
            Store16Pixels(l, Reverse16Pixels(y));
            Store16Pixels(r, Reverse16Pixels(x));
        }
    }
    ReverseExchangeRest<3>(a, b, W, j);
}
#endif

void ReverseExchange3(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA, const uint8_t* nextB) {
#ifdef DK_PIXEL3_SHUFFLES
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        ReverseExchange3Shuffled(a, b, W, nextA, nextB);
        return;
    }
#else
    (void)nextA;
    (void)nextB;
#endif
    ReverseExchangeRest<3>(a, b, W, 0);
}

// The kernels in both instruction sets (one function per depth: the clones
// are made of plain functions).
DK_CLONES void ReverseExchange1(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA, const uint8_t* nextB) {
    ReverseExchange<1>(a, b, W, nextA, nextB);
}
DK_CLONES void ReverseExchange2(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA, const uint8_t* nextB) {
    ReverseExchange<2>(a, b, W, nextA, nextB);
}
DK_CLONES void ReverseExchange4(uint8_t* a, uint8_t* b, int W, const uint8_t* nextA, const uint8_t* nextB) {
    ReverseExchange<4>(a, b, W, nextA, nextB);
}
// nextA and nextB: the rows the caller exchanges next (null: none), fetched
// ahead by the kernels.
void ReverseExchangeRows(int bytesPerPixel, uint8_t* a, uint8_t* b, int W, const uint8_t* nextA,
                         const uint8_t* nextB) {
    if (!nextA) nextA = a;
    if (!nextB) nextB = b;
    switch (bytesPerPixel) {
    case 1: ReverseExchange1(a, b, W, nextA, nextB); break;
    case 2: ReverseExchange2(a, b, W, nextA, nextB); break;
    case 3: ReverseExchange3(a, b, W, nextA, nextB); break;
    default: ReverseExchange4(a, b, W, nextA, nextB); break;
    }
}

// Exchanges n bytes of a and b.
DK_CLONES void ExchangeBytes(uint8_t* __restrict a, uint8_t* __restrict b, size_t n) {
    size_t i = 0;
#ifdef DK_BYTE_VECTORS
    for (; i + 32 <= n; i += 32) {
        const Bytes32 x = Load32(a + i), y = Load32(b + i);
        Store32(a + i, y);
        Store32(b + i, x);
    }
#endif
    for (; i < n; ++i) std::swap(a[i], b[i]);
}

void MirrorRows(const px::View& v) {
    const int N = px::BytesPerPixel(v.bits);
    ForEachPiece(v.height, kMinRows, [&](int b, int e) {
        for (int s = b; s < e; ++s) {
            uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
            const uint8_t* next = s + 1 < e ? row + v.rowBytes : nullptr;
            ReverseExchangeRows(N, row, row, v.width, next, next);
        }
    });
}

// Storage rows s and H-1-s exchanged for s < H / 2, with their padding;
// with reverse, their pixels read backwards as well (a half turn), the
// middle row of an odd height mirrored.
void ExchangeRowPairs(const px::View& v, bool reverse) {
    const int H = v.height, N = px::BytesPerPixel(v.bits);
    const size_t used = static_cast<size_t>(v.width) * static_cast<size_t>(N);
    ForEachPiece((H + 1) / 2, kMinRows / 2, [&](int b, int e) {
        for (int s = b; s < e; ++s) {
            uint8_t* a = v.pixels + static_cast<size_t>(s) * v.rowBytes;
            uint8_t* z = v.pixels + static_cast<size_t>(H - 1 - s) * v.rowBytes;
            if (!reverse) {
                if (a != z) ExchangeBytes(a, z, v.rowBytes);
                continue;
            }
            const bool more = s + 1 < e;
            ReverseExchangeRows(N, a, z, v.width, more ? a + v.rowBytes : nullptr, more ? z - v.rowBytes : nullptr);
            if (a != z) ExchangeBytes(a + used, z + used, v.rowBytes - used);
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
    case 8:
    case 16:
    case 24:
    case 32: MirrorRows(v); break;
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

bool FlipVertical(CDibImage& image) {
    px::View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    ExchangeRowPairs(v, false);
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
        if (v.bits >= 8) {
            ExchangeRowPairs(v, true);
        } else if (!image.FlipVertical() || !FlipHorizontal(image)) {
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
    const bool cw = degrees == 90;
    // A square true-colour picture whose block is just its headers and rows
    // turns in its own block (the 8-bit form reads and writes fast enough
    // as it is): what the block then holds is what the new block would.
    const size_t bytes = dib::BlockBytes(v.width, v.height, v.bits);
    if (v.width == v.height && v.bits > 8 && bytes == image.ImageHandle().size() && v.pixels == v.block + 54) {
        switch (v.bits) {
        case 16: cw ? QuarterTurnSquare<2, true>(v) : QuarterTurnSquare<2, false>(v); break;
        case 24: cw ? QuarterTurnSquare<3, true>(v) : QuarterTurnSquare<3, false>(v); break;
        default: cw ? QuarterTurnSquare<4, true>(v) : QuarterTurnSquare<4, false>(v); break;
        }
        // The new block's zero padding and headers.
        const size_t used = static_cast<size_t>(v.width) * static_cast<size_t>(v.bits / 8);
        if (used < v.rowBytes)
            for (int s = 0; s < v.height; ++s)
                std::memset(v.pixels + static_cast<size_t>(s) * v.rowBytes + used, 0, v.rowBytes - used);
        dib::Put16(v.block + 26, 1);
        dib::BlockInfo info;
        info.width = info.height = v.width;
        info.bits = v.bits;
        info.rowBytes = v.rowBytes;
        info.pixelOffset = 54;
        dib::FixHeaderFields(v.block, info, bytes);
        image.ReadHeader();
        image.PrepareColorTable();
        SetResult(image, kDibOk, code);
        return true;
    }
    const int W2 = v.height, H2 = v.width;
    Resized out;
    if (!NewPicture(image, v, W2, H2, code, out)) return false;
    const size_t rb2 = out.rowBytes;
    uint8_t* dst = out.pixels;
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
