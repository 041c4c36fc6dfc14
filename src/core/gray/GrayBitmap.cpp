#include "gray/GrayBitmap.h"

#include <algorithm>
#include <cstdio>

#include "gray/PgmFile.h"

namespace dornakell {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> MakeGrayBitmap(int width, int height, const std::vector<uint8_t>& pixels) {
    if (width < 0 || height < 0) return {};
    const long long stride = (static_cast<long long>(width) + 3) / 4 * 4;
    const long long s = stride * height;
    if (static_cast<long long>(width) * height > kMaxGrayPixels || s > kMaxGrayPixels + 3LL * height)
        return {};
    std::vector<uint8_t> b(static_cast<size_t>(1078 + s), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(1078 + s));
    Put32(b, 10, 1078);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    Put32(b, 34, static_cast<uint32_t>(s));
    Put32(b, 46, 256);
    for (int i = 0; i < 256; ++i) {
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i);
    }
    for (long long y = 0; y < height; ++y) {
        const long long src = y * width;
        if (src >= static_cast<long long>(pixels.size())) break;
        const long long n = std::min<long long>(width, static_cast<long long>(pixels.size()) - src);
        std::copy_n(pixels.begin() + src, n, b.begin() + 1078 + y * stride);
    }
    return b;
}

bool WriteGrayBitmap(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b = MakeGrayBitmap(width, height, pixels);
    if (b.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

} // namespace dornakell
