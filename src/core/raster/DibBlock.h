#pragma once
// Helpers for the memory block of CDibImage (layout in CDibImage.h), shared
// by the codecs and by every operation that builds a new block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "session/FirstTouch.h"
#include "session/LittleEndian.h"

namespace dornakell::dib {

// The storage of a picture's block: large blocks come from the kept buffers
// of session/FirstTouch.h (a block freed by one operation serves the next),
// and growing a block without a value leaves the new bytes as they are, for
// the writers that fill every byte anyway. resize(n, 0) and assign(n, 0)
// still fill.
template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(TakeBuffer(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { GiveBuffer(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const noexcept {
        return true;
    }
};

using Block = std::vector<uint8_t, BlockAllocator<uint8_t>>;

inline Block ToBlock(const uint8_t* data, size_t size) { return Block(data, data + size); }
inline Block ToBlock(const std::vector<uint8_t>& bytes) { return ToBlock(bytes.data(), bytes.size()); }
inline std::vector<uint8_t> ToBytes(const Block& block) { return {block.begin(), block.end()}; }
inline bool operator==(const Block& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kHeaderBytes = 54;
// The largest block made: keeps every offset within a signed 32-bit int,
// which is what the pixel loops of the operations use.
constexpr size_t kMaxBlockBytes = 0x7FFFFFFF;

// Row bytes as size_t, without overflow (0 for a width <= 0 or a depth other
// than 1, 4, 8, 16, 24, 32).
size_t RowBytesOf(int bits, int width);
// Bytes of a block of that size and depth (headers, full 2^bits table for
// bits <= 8, rows), or 0 when a size is not positive, the depth is not one of
// 1, 4, 8, 16, 24, 32, or the block would exceed kMaxBlockBytes.
size_t BlockBytes(int width, int height, int bits);

// A zero-filled block with both headers written (planes 1, no compression,
// image size, colours used 2^bits or 0, pixel offset) and a black table.
// Empty when BlockBytes is 0 or memory runs out.
Block MakeBlock(int width, int height, int bits);
// The same for a caller that writes every pixel: only the headers, the
// table and each row's padding after its last pixel are zero-filled; the
// pixel bytes are undefined until written. Pictures of 1 and 4 bits, whose
// pixels are set bit by bit, are zero-filled whole.
Block MakeBlockForOverwrite(int width, int height, int bits);
// Zeroes each row's bytes after its last pixel (rows bytes apart from
// pixels): what a block made for overwriting leaves defined.
void ZeroRowPadding(uint8_t* pixels, int width, int height, int bits);

// What the headers of a block say, checked against the block's size.
struct BlockInfo {
    int width = 0;
    int height = 0;
    int planes = 0;
    int bits = 0;
    int colorCount = 0;   // 2^bits for bits <= 8, else 0
    size_t rowBytes = 0;
    size_t pixelOffset = 0;  // 54 + 4 * colorCount
};
// False when the block is too small for its headers, the depth is not one of
// 1, 4, 8, 16, 24, 32, a size is not positive, planes is not 1, or the rows
// do not fit in the block.
bool Inspect(const Block& block, BlockInfo& info);
bool Inspect(const std::vector<uint8_t>& block, BlockInfo& info);
bool Inspect(const uint8_t* block, size_t size, BlockInfo& info);

// Little-endian fields.
using dornakell::Get16;
using dornakell::Get32;
using dornakell::Put16;
using dornakell::Put32;

// Rewrites the file header's size and pixel offset and the information
// header's image size and colours used from the block's own size and depth
// (after an operation changed them).
void FixHeaders(uint8_t* block, size_t size);
inline void FixHeaders(Block& block) { FixHeaders(block.data(), block.size()); }
inline void FixHeaders(std::vector<uint8_t>& block) { FixHeaders(block.data(), block.size()); }
// The same fields in the 54 header bytes at head, for a file of fileBytes
// bytes holding a picture described by info.
void FixHeaderFields(uint8_t* head, const BlockInfo& info, size_t fileBytes);

// True when a table of count entries (blue, green, red, 0) is the gray ramp
// entry i = (i*255/(count-1)) in all three colours.
bool IsGrayRamp(const uint8_t* table, int count);

} // namespace dornakell::dib
