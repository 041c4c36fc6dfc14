/*
 * Builds pictures and files for tests and reads results back for comparison. MakeImage fills the
 * colour table and rows of a DIB block in place, then hands the block to a CDibImage. Scratch
 * gives paths in one folder per process, which ReadBytes, WriteBytes and Exists can work on.
 * ReadPnm turns a file into 32-bit pixels, and MaxChannelDiff measures how far two such pixels are
 * apart, for output that need not match exactly.
 */
#pragma once
// Small helpers shared by the picture tests: made-up pictures of every
// depth, a scratch folder, file bytes, and the P6/P5 reference reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/CDibImage.h"
#include "raster/DibBlock.h"

namespace rastertest {

// A picture of the given size and depth. Pixels come from a fixed
// pseudo-random sequence; 1/4/8-bit tables are made-up colours. smooth
// makes gentle gradients instead (what JPEG is meant for).
inline dornakell::CDibImage MakeImage(int w, int h, int bits, uint32_t seed = 1, bool smooth = false) {
    using namespace dornakell;
    dib::Block block = dib::MakeBlock(w, h, bits);
    EXPECT_FALSE(block.empty());
    dib::BlockInfo info;
    dib::Inspect(block, info);
    // The sequence depends on the seed alone, so the same arguments give the same picture in each
    // run.
    uint32_t s = seed * 2654435761u + 12345u;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest 8 are
        // dropped.
        return (s >> 8) & 0xFFFFFF;
    };
    for (int i = 0; i < info.colorCount; ++i) {
        // The table starts after the 14-byte file header and 40-byte info header; entries are
        // blue, green, red and a zero byte.
        uint8_t* e = block.data() + 54 + 4 * i;
        e[0] = static_cast<uint8_t>(next());
        e[1] = static_cast<uint8_t>(next());
        e[2] = static_cast<uint8_t>(next());
        e[3] = 0;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = block.data() + info.pixelOffset + static_cast<size_t>(y) * info.rowBytes;
        // Rounded up to whole bytes, without the row's padding: 10 pixels of 1 bit use 2 bytes,
        // and the mask further down keeps the top 2 bits of the second.
        const size_t used = (static_cast<size_t>(w) * bits + 7) / 8;
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(next());
        // The gradient overwrites the noise at 8 bits and up. At 1 and 4 bits the noise stays, as
        // does the fourth byte of 32-bit pixels.
        if (smooth) {
            for (int x = 0; x < w; ++x) {
                // Channels lie 20 apart and reach at most (255 + 120 + 200) / 3 = 191, so they fit
                // a byte. The divisors fall back to 1 for a picture one pixel wide or high.
                int c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = (x * 255 / (w > 1 ? w - 1 : 1) + k * 60 + y * 200 / (h > 1 ? h - 1 : 1)) / 3;
                if (bits == 16) {
                    // c[2] is red, in bits 10 to 14, and c[0] is blue, in the lowest five; the low
                    // byte is stored first.
                    const int v = (c[2] >> 3 << 10) | (c[1] >> 3 << 5) | (c[0] >> 3);
                    row[2 * x] = static_cast<uint8_t>(v);
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                } else if (bits >= 24) {
                    for (int k = 0; k < 3; ++k) row[x * (bits / 8) + k] = static_cast<uint8_t>(c[k]);
                } else if (bits == 8) {
                    // These are table indices, not grey levels: the ramp runs through the made-up
                    // colours.
                    row[x] = static_cast<uint8_t>(c[1]);
                }
            }
        }
        // Bits past the width stay zero, as every reader leaves them.
        if ((static_cast<size_t>(w) * bits) % 8)
            row[used - 1] &= static_cast<uint8_t>(0xFF << (8 - (w * bits) % 8));
        // A 5-5-5 pixel has no use for bit 15, so the noise is cleared from it.
        if (bits == 16)
            for (int x = 0; x < w; ++x) row[2 * x + 1] &= 0x7F;
    }
    // The block is moved away here, so every write to it has to come before.
    CDibImage img;
    img.SetImageHandle(std::move(block));
    img.ReadHeader();
    img.PrepareColorTable();
    return img;
}

inline std::vector<uint32_t> Pixels(const dornakell::CDibImage& img) {
    std::vector<uint32_t> out;
    dornakell::RenderRgb32(img, out);
    return out;
}

// The first call makes the folder and later calls return the same path. If mkdtemp fails, /tmp
// itself is used and no exit handler is registered, so /tmp is not removed.
inline std::string ScratchDir() {
    // A plain buffer: still there when the exit handler removes the folder.
    static char path[64] = "";
    if (!path[0]) {
        std::snprintf(path, sizeof path, "/tmp/dk_raster_test_XXXXXX");
        if (!mkdtemp(path)) std::snprintf(path, sizeof path, "/tmp");
        else std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}
inline std::string Scratch(const std::string& name) { return ScratchDir() + "/" + name; }

// A file that cannot be opened gives an empty vector, just as an empty file does; Exists tells
// them apart.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline bool Exists(const std::string& path) {
    std::ifstream f(path);
    return f.good();
}

// A binary PPM (P6) or PGM (P5) of maxval 255 as 0xFFRRGGBB, top row first.
inline bool ReadPnm(const std::string& path, int& w, int& h, std::vector<uint32_t>& out) {
    std::vector<uint8_t> b = ReadBytes(path);
    size_t p = 0;
    // Skips leading whitespace and # comments, and stops at the whitespace after a token without
    // consuming it.
    auto token = [&]() -> std::string {
        std::string t;
        while (p < b.size()) {
            if (b[p] == '#') {
                while (p < b.size() && b[p] != '\n') ++p;
            } else if (isspace(b[p])) {
                if (!t.empty()) break;
                ++p;
            } else {
                t += static_cast<char>(b[p++]);
            }
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5") return false;
    w = std::stoi(token());
    h = std::stoi(token());
    if (std::stoi(token()) != 255) return false;
    // Exactly one whitespace byte follows the maxval. Skipping more would lose pixels whose value
    // happens to equal a space or newline.
    ++p;
    const size_t comps = magic == "P6" ? 3 : 1;
    // Too few pixel bytes is a failure, while extra bytes at the end are ignored.
    if (b.size() - p < static_cast<size_t>(w) * h * comps) return false;
    out.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* q = b.data() + p + i * comps;
        out[i] = comps == 3 ? 0xFF000000u | (q[0] << 16) | (q[1] << 8) | q[2]
                            : 0xFF000000u | (q[0] << 16) | (q[0] << 8) | q[0];
    }
    return true;
}

// The largest difference over the three low bytes; the top byte is ignored. 0xFF102030 against
// 0xFF122530 differs by 2, 5 and 0, giving 5.
inline int MaxChannelDiff(uint32_t a, uint32_t b) {
    int m = 0;
    for (int s = 0; s < 24; s += 8) {
        const int d = std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
        if (d > m) m = d;
    }
    return m;
}

} // namespace rastertest
