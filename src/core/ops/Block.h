#pragma once
// Building the new block of an operation that changes a picture's size or
// depth, and putting it in place of the old one.
#include <cstdint>
#include <vector>

#include "raster/CDibImage.h"

namespace dornakell::ops {

// How a new block's pixels start: zero, or undefined for an operation that
// writes every pixel (headers, table and row padding are zero either way;
// see dib::MakeBlockForOverwrite).
enum class NewPixels { kZero, kOverwritten };

// A block for width x height pixels of `bits` bits with the old block's
// headers (sizes, image size, file size, pixel offset and colours used
// brought up to date) and `tableEntries` colour-table entries copied from
// oldTable (fewer when the old table is shorter; the rest stay zero). Empty
// when the size is not representable or memory runs out.
dib::Block NewBlock(const uint8_t* oldBlock, int width, int height, int bits, const uint8_t* oldTable,
                    int oldTableEntries, NewPixels pixels = NewPixels::kZero);

// Puts block in place of the image's picture and rereads its fields.
void Install(CDibImage& image, dib::Block block);

// Sets the image's result code when CDibImage offers a way to, and the
// caller's code variable when one is given.
template <class Image>
inline void SetResult(Image& image, int value, int* code) {
    if constexpr (requires { image.SetLastError(value); }) image.SetLastError(value);
    if (code) *code = value;
}

} // namespace dornakell::ops
