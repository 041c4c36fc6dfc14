// The gray writers of Save As: binary PGM (P5), binary PBM (P4) and RAW (the
// bare gray bytes). Each pixel's gray value is its luminance, rounded, which
// for a gray picture is its own value.
#include <string>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {
namespace detail {
namespace {

// 0.299 R + 0.587 G + 0.114 B, rounded half up, in integers: exact for gray
// pixels (r = g = b gives back r).
inline uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Shown row y (0 = top) as gray values.
void GrayRow(const dib::Block& block, const dib::BlockInfo& info, int y, std::vector<uint8_t>& rgb,
             uint8_t* gray) {
    RowRgb(block, info, info.height - 1 - y, rgb.data());
    for (int x = 0; x < info.width; ++x) gray[x] = Luminance(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

std::string Header(const char* magic, const dib::BlockInfo& info, bool withMax) {
    std::string h = std::string(magic) + "\n" + std::to_string(info.width) + " " + std::to_string(info.height) + "\n";
    if (withMax) h += "255\n";
    return h;
}

// header, then each row's gray bytes (P5, RAW).
int EncodeGray(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& bytes,
               const std::string& header) {
    const size_t w = static_cast<size_t>(info.width);
    bytes.assign(header.begin(), header.end());
    const size_t start = bytes.size();
    bytes.resize(start + w * static_cast<size_t>(info.height));
    std::vector<uint8_t> rgb(w * 3);
    for (int y = 0; y < info.height; ++y) GrayRow(block, info, y, rgb, bytes.data() + start + y * w);
    return kPicNoError;
}

int EncodePgm(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& bytes) {
    return EncodeGray(block, info, bytes, Header("P5", info, true));
}

int EncodeRaw(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& bytes) {
    return EncodeGray(block, info, bytes, {});
}

// P4: 1 is black; a gray value below 128 is black. Rows padded to whole bytes.
int EncodePbm(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& bytes) {
    const std::string header = Header("P4", info, false);
    const size_t w = static_cast<size_t>(info.width);
    const size_t rowBytes = (w + 7) / 8;
    bytes.assign(header.begin(), header.end());
    const size_t start = bytes.size();
    bytes.resize(start + rowBytes * static_cast<size_t>(info.height), 0);
    std::vector<uint8_t> rgb(w * 3), gray(w);
    for (int y = 0; y < info.height; ++y) {
        GrayRow(block, info, y, rgb, gray.data());
        uint8_t* out = bytes.data() + start + static_cast<size_t>(y) * rowBytes;
        for (size_t x = 0; x < w; ++x)
            if (gray[x] < 128) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    }
    return kPicNoError;
}

} // namespace
} // namespace detail

bool SavePGM(const std::string& path, const dib::Block& block) {
    return detail::SaveWith(path, block, detail::EncodePgm);
}
bool SavePBM(const std::string& path, const dib::Block& block) {
    return detail::SaveWith(path, block, detail::EncodePbm);
}
bool SaveRAW(const std::string& path, const dib::Block& block) {
    return detail::SaveWith(path, block, detail::EncodeRaw);
}

} // namespace dornakell::imageload
