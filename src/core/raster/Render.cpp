// The picture as 0xFFRRGGBB rows, top row first: what a view shows.
#include <cstring>

#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "session/Threads.h"

namespace dornakell {

namespace {

// The rows into out, row y at out + y * stride.
void RenderRows(const dib::Block& block, const dib::BlockInfo& info, uint32_t* out, size_t stride) {
    const size_t w = static_cast<size_t>(info.width);
    const size_t h = static_cast<size_t>(info.height);
    // Only the first colorCount entries are set. The masks in the loops below keep a 1-bit index
    // within 0..1 and a 4-bit one within 0..15, so no unset entry is read.
    uint32_t lut[256];
    if (info.bits <= 8) {
        const uint8_t* table = block.data() + dib::kHeaderBytes;
        for (int i = 0; i < info.colorCount; ++i) {
            const uint8_t* e = table + 4 * i;
            // Table entries are stored blue, green, red; the fourth byte is ignored and the top
            // byte forced to 0xFF. The bytes 10 20 30 (hex) become 0xFF302010.
            lut[i] = 0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
        }
    }
    const uint8_t* pixels = block.data() + info.pixelOffset;
    // Rows are independent: blocks of rows on the program's threads.
    ParallelFor(static_cast<long long>(h), 256, [&](long long y0, long long y1) {
        for (size_t y = static_cast<size_t>(y0); y < static_cast<size_t>(y1); ++y) {
            // Stored rows run bottom-up, so output row 0 reads stored row h - 1.
            const uint8_t* src = pixels + (h - 1 - y) * info.rowBytes;
            // stride is at least the width for both callers, so rows written by different threads
            // do not overlap.
            uint32_t* dst = out + y * stride;
            switch (info.bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                for (size_t x = 0; x < w; ++x) dst[x] = lut[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // An even x takes the high half of its byte, an odd x the low half.
                for (size_t x = 0; x < w; ++x) dst[x] = lut[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                break;
            case 8:
                for (size_t x = 0; x < w; ++x) dst[x] = lut[src[x]];
                break;
            case 16:
                for (size_t x = 0; x < w; ++x) {
                    const uint32_t v = src[2 * x] | (uint32_t{src[2 * x + 1]} << 8);
                    // The 5-bit channels are widened by a shift alone, so a full channel of 31
                    // comes out as 248.
                    const uint32_t r = ((v >> 10) & 31) << 3, g = ((v >> 5) & 31) << 3, b = (v & 31) << 3;
                    dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                }
                break;
            case 24:
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t* p = src + 3 * x;
                    dst[x] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
                }
                break;
            case 32:
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t* p = src + 4 * x;
                    dst[x] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
                }
                break;
            }
        }
    });
}

} // namespace

void RenderRgb32(const dib::Block& block, std::vector<uint32_t>& out) {
    dib::BlockInfo info;
    if (!dib::Inspect(block, info)) {
        out.clear();
        return;
    }
    const size_t w = static_cast<size_t>(info.width);
    out.resize(w * static_cast<size_t>(info.height));
    RenderRows(block, info, out.data(), w);
}

// stride counts pixels, not bytes; values between the end of a row and the next stride are left
// alone. The caller must provide room for (height - 1) * stride + width values, as the length of
// out is not known here.
bool RenderRgb32Into(const CDibImage& image, uint32_t* out, size_t stride) {
    dib::BlockInfo info;
    // A block whose header disagrees with the size the image reports is refused before anything is
    // written.
    if (!out || !dib::Inspect(image.ImageHandle(), info) || info.width != image.Width() ||
        info.height != image.Height() || stride < static_cast<size_t>(info.width))
        return false;
    RenderRows(image.ImageHandle(), info, out, stride);
    return true;
}

void RenderRgb32(const CDibImage& image, std::vector<uint32_t>& out) {
    RenderRgb32(image.ImageHandle(), out);
}

} // namespace dornakell
