/*
 * Builds a View over a picture's block for row loops to index directly, refusing unknown depths,
 * empty sizes and rows that would run past the block's end.
 */
#include "ops/Pixels.h"

namespace dornakell::ops::px {

static bool Fill(const CDibImage& image, const uint8_t* block, View& v) {
    if (!block) return false;
    v = View{};
    v.width = image.Width();
    v.height = image.Height();
    v.bits = image.BitsPerPixel();
    if (v.width <= 0 || v.height <= 0) return false;
    switch (v.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    v.rowBytes = static_cast<size_t>(CDibImage::RowBytes(v.bits, v.width));
    const size_t off = static_cast<size_t>(image.PixelOffset());
    const size_t size = image.ImageHandle().size();
    // off is compared first because size - off is unsigned and would wrap to a huge number if off
    // were larger.
    if (off > size || v.rowBytes * static_cast<size_t>(v.height) > size - off) return false;
    v.block = const_cast<uint8_t*>(block);
    v.tableCount = image.ColorTableBytes() / 4;
    v.table = v.tableCount > 0 ? v.block + 54 : nullptr;
    v.pixels = v.block + off;
    return true;
}

bool Lock(CDibImage& image, View& view) {
    if (!image.HasImage()) return false;
    return Fill(image, image.LockPixels(), view);
}

// The const overload of LockPixels leaves Generation() alone, so a caller that writes through this
// view would leave cached drawings stale.
bool LockRead(const CDibImage& image, View& view) {
    if (!image.HasImage()) return false;
    return Fill(image, image.LockPixels(), view);
}

} // namespace dornakell::ops::px
