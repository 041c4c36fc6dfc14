/*
 * Lays out an 8-bit gray bitmap, either whole in memory or piece by piece into an AtomicFile. The
 * file writers all end in WritePiecesUncommitted, which opens the file, writes the head and then
 * asks a callback for the rows; the other forms only adapt their pixel source to that callback.
 * Rename over the target path is a separate last step: the Uncommitted forms leave it to the
 * caller, the others commit once everything is written. Sizes must be checked before the head is
 * made, because its size fields hold 32 bits.
 */
#include "gray/GrayBitmap.h"
#include "session/SafeFile.h"

#include <algorithm>
#include <cstdio>

#include "gray/PgmFile.h"
#include "session/LittleEndian.h"

namespace dornakell {
namespace {

// 14 bytes of file header, 40 of information header and 256 palette entries of 4 bytes: 14 + 40 +
// 1024 = 1078.
constexpr size_t kHeadBytes = 1078;

// Rounds up to a multiple of 4: width 5 gives 8 / 4 * 4 = 8, width 8 gives 11 / 4 * 4 = 8. The sum
// is formed in 64 bits, so a width near the int limit does not overflow.
uint64_t Stride(int width) { return (static_cast<uint64_t>(width) + 3) / 4 * 4; }

// Both headers and the gray ramp of a file of that size.
void WriteHead(uint8_t* b, int width, int height) {
    // Clears everything first: the fields not set below and the fourth byte of each palette entry
    // rely on being 0.
    std::fill_n(b, kHeadBytes, uint8_t{0});
    const uint64_t total = GrayBitmapSize(width, height);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b + 2, static_cast<uint32_t>(total));
    Put32(b + 10, kHeadBytes);
    Put32(b + 14, 40);
    Put32(b + 18, static_cast<uint32_t>(width));
    Put32(b + 22, static_cast<uint32_t>(height));
    Put16(b + 26, 1);
    Put16(b + 28, 8);
    Put32(b + 34, static_cast<uint32_t>(total - kHeadBytes));
    Put32(b + 46, 256);
    for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i);
}

// Writes the header and height rows, rows y ... y + count - 1 filled by
// pieceFill(y, count, lines) (row k of the piece at lines + k * stride, its
// padding left zero), and removes the file when anything fails.
template <class PieceFill>
bool WritePiecesUncommitted(safefile::AtomicFile& f, const std::string& path, int width, int height,
                            PieceFill pieceFill, bool finish = true) {
    uint8_t head[kHeadBytes];
    WriteHead(head, width, height);
    if (!f.Open(path)) return false;
    bool ok = f.Write(head, sizeof head);
    // Rows gathered into pieces of about 1 MB: one write call per piece, not
    // per row (a 4096-row result is otherwise 4096 system calls).
    const size_t stride = static_cast<size_t>(Stride(width));
    // The inner max avoids dividing by zero for width 0; the outer one still takes one row at a
    // time when a row is longer than 1 MB. Width 4096 gives 256 rows a piece, so 4096 rows need 16
    // writes.
    const size_t perPiece = std::max<size_t>(1, (size_t{1} << 20) / std::max<size_t>(stride, 1));
    // Zeroed once and reused for every piece. The padding stays zero only because the callbacks
    // write no further than width bytes into a row.
    std::vector<uint8_t> piece(stride * std::min(perPiece, static_cast<size_t>(std::max(height, 0))), 0);
    for (int y = 0; ok && y < height;) {
        // The last piece may be shorter: 300 rows at 256 a piece go out as 256 and 44.
        const int rows = static_cast<int>(std::min<size_t>(perPiece, static_cast<size_t>(height - y)));
        pieceFill(y, rows, piece.data());
        ok = f.Write(piece.data(), static_cast<size_t>(rows) * stride);
        y += rows;
    }
    return ok && (!finish || f.Finish());
}

// The same with row y taken from row(y, line) (which fills the padded line).
template <class RowFill>
bool WriteRowsUncommitted(safefile::AtomicFile& f, const std::string& path, int width, int height, RowFill row) {
    const size_t stride = static_cast<size_t>(Stride(width));
    return WritePiecesUncommitted(f, path, width, height, [&](int y, int rows, uint8_t* lines) {
        for (int k = 0; k < rows; ++k) row(y + k, lines + static_cast<size_t>(k) * stride);
    });
}

// The file object lives only for this call, so when a write fails Commit is skipped and its
// destructor removes the part.
template <class RowFill>
bool WriteRows(const std::string& path, int width, int height, RowFill row) {
    safefile::AtomicFile f;
    return WriteRowsUncommitted(f, path, width, height, row) && f.Commit();
}

} // namespace

// A 5 x 3 picture takes 1078 + 8 * 3 = 1102 bytes. Negative sizes would become huge unsigned
// values here, so the functions below reject them first.
uint64_t GrayBitmapSize(int width, int height) {
    return kHeadBytes + Stride(width) * static_cast<uint64_t>(height);
}

std::vector<uint8_t> MakeGrayBitmap(int width, int height, const std::vector<uint8_t>& pixels) {
    if (width < 0 || height < 0) return {};
    const long long stride = static_cast<long long>(Stride(width));
    const long long s = stride * height;
    // Padding adds at most 3 bytes to a row, hence the allowance of 3 * height on the padded size.
    if (static_cast<long long>(width) * height > kMaxGrayPixels || s > kMaxGrayPixels + 3LL * height)
        return {};
    std::vector<uint8_t> b(static_cast<size_t>(kHeadBytes + s), 0);
    WriteHead(b.data(), width, height);
    for (long long y = 0; y < height; ++y) {
        const long long src = y * width;
        // Stops where the pixels run out; the vector is already zero from there on. With width 4,
        // height 3 and 6 pixels, row 0 gets 4, row 1 gets 2 and row 2 stays 0.
        if (src >= static_cast<long long>(pixels.size())) break;
        const long long n = std::min<long long>(width, static_cast<long long>(pixels.size()) - src);
        std::copy_n(pixels.begin() + src, n, b.begin() + kHeadBytes + y * stride);
    }
    return b;
}

bool WriteGrayBitmap(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& pixels) {
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > kMaxGrayPixels) return false;
    const size_t w = static_cast<size_t>(width);
    return WriteRows(path, width, height, [&](int y, uint8_t* line) {
        // Missing pixels, if pixels is shorter, are 0.
        const size_t src = static_cast<size_t>(y) * w;
        const size_t n = src < pixels.size() ? std::min(w, pixels.size() - src) : 0;
        if (n) std::copy_n(pixels.data() + src, n, line);
        // The line buffer still holds a row of the previous piece, so the columns without a pixel
        // must be cleared or old values would be written.
        std::fill(line + n, line + w, uint8_t{0});
    });
}

// The caller must supply width * height readable bytes at pixels; no length is passed that could
// be checked.
bool WriteGrayBitmapUncommitted(safefile::AtomicFile& file, const std::string& path, const uint8_t* pixels,
                                int width, int height) {
    if (width < 0 || height < 0) return false;
    if (GrayBitmapSize(width, height) > 0xFFFFFFFFull) return false;  // the header's size fields are 32 bits
    const size_t w = static_cast<size_t>(width);
    return WriteRowsUncommitted(file, path, width, height,
                                [&](int y, uint8_t* line) { std::copy_n(pixels + static_cast<size_t>(y) * w, w, line); });
}

// The callback must set all width bytes of every row it is given: the buffer is reused, so a byte
// left alone keeps its value from the piece before.
bool WriteGrayBitmapUncommitted(safefile::AtomicFile& file, const std::string& path, int width, int height,
                                const GrayRowsFill& rows, bool finish) {
    if (width < 0 || height < 0) return false;
    if (GrayBitmapSize(width, height) > 0xFFFFFFFFull) return false;
    const size_t stride = static_cast<size_t>(Stride(width));
    return WritePiecesUncommitted(file, path, width, height,
                                  [&](int y, int count, uint8_t* lines) { rows(y, count, lines, stride); }, finish);
}

bool WriteGrayBitmap(const std::string& path, const uint8_t* pixels, int width, int height) {
    safefile::AtomicFile f;
    return WriteGrayBitmapUncommitted(f, path, pixels, width, height) && f.Commit();
}

} // namespace dornakell
