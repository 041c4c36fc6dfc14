#include "ops/Block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/DibBlock.h"
#include "session/FirstTouch.h"

namespace dornakell::ops {

std::vector<uint8_t> NewBlock(const uint8_t* oldBlock, int width, int height, int bits, const uint8_t* oldTable,
                              int oldTableEntries) {
    const size_t bytes = dib::BlockBytes(width, height, bits);
    if (bytes == 0) return {};
    std::vector<uint8_t> block;
    try {
        // A new picture is tens of megabytes: its pages are faulted in on the
        // threads first instead of one by one under the zero fill.
        ReserveFaulted(block, bytes);
        block.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memcpy(block.data(), oldBlock, dib::kHeaderBytes);
    uint8_t* h = block.data();
    dib::Put32(h + 18, static_cast<uint32_t>(width));
    dib::Put32(h + 22, static_cast<uint32_t>(height));
    dib::Put16(h + 26, 1);
    dib::Put16(h + 28, static_cast<uint32_t>(bits));
    const int entries = bits <= 8 ? (1 << bits) : 0;
    const int copy = std::min(entries, oldTable ? oldTableEntries : 0);
    if (copy > 0) std::memcpy(h + dib::kHeaderBytes, oldTable, static_cast<size_t>(copy) * 4);
    dib::FixHeaders(block);
    return block;
}

void Install(CDibImage& image, std::vector<uint8_t> block) {
    image.SetImageHandle(std::move(block));
    image.ReadHeader();
    image.PrepareColorTable();
}

} // namespace dornakell::ops
