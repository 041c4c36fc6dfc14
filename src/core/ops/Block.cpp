/*
 * Builds a picture block of a new size or depth from an old block's headers and colours, leaving
 * the old one unchanged until Install swaps the new block into the image.
 */
#include "ops/Block.h"

#include <algorithm>
#include <cstring>

#include "raster/DibBlock.h"

namespace dornakell::ops {

dib::Block NewBlock(const uint8_t* oldBlock, int width, int height, int bits, const uint8_t* oldTable,
                    int oldTableEntries, NewPixels pixels) {
    dib::Block block = pixels == NewPixels::kOverwritten ? dib::MakeBlockForOverwrite(width, height, bits)
                                                         : dib::MakeBlock(width, height, bits);
    if (block.empty()) return block;
    std::memcpy(block.data(), oldBlock, dib::kHeaderBytes);
    uint8_t* h = block.data();
    dib::Put32(h + 18, static_cast<uint32_t>(width));
    dib::Put32(h + 22, static_cast<uint32_t>(height));
    dib::Put16(h + 26, 1);
    dib::Put16(h + 28, static_cast<uint32_t>(bits));
    const int entries = bits <= 8 ? (1 << bits) : 0;
    // An old table of 16 entries going to 8 bits fills 16 of 256; a null table copies none.
    const int copy = std::min(entries, oldTable ? oldTableEntries : 0);
    if (copy > 0) std::memcpy(h + dib::kHeaderBytes, oldTable, static_cast<size_t>(copy) * 4);
    dib::FixHeaders(block);
    return block;
}

void Install(CDibImage& image, dib::Block block) {
    // The block goes in first so that the reread sees the new headers.
    image.SetImageHandle(std::move(block));
    image.ReadHeader();
    image.PrepareColorTable();
}

} // namespace dornakell::ops
