/*
 * Loads, saves, paints, copies and edits a picture held in one memory block, with its sizes and
 * depth kept in fields beside it. A load decodes into a local block, checks it and only then
 * replaces the old one. ReadHeader then derives the fields from the block's headers and
 * PrepareColorTable derives the table size from those fields, in that order, because PixelOffset()
 * depends on the result. Copies and moves share CopyShape for the plain fields, while FreeAll
 * drops what the object owns. Changes to the block draw a new number from NextGeneration, which is
 * how a cached drawing learns that it is out of date.
 */
#include "raster/CDibImage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>

#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"
#include "session/Host.h"
#include "session/Texts.h"

namespace dornakell {

namespace {

// One counter for every picture of the process: a generation number is never
// repeated, not even by another picture, so a cache keyed by it cannot be
// fooled by an undo copy swapped in.
uint64_t NextGeneration() {
    // The atomic lets pictures on different threads draw numbers without clashing. The first
    // number handed out is 1, so the initial 0 of m_generation never equals a drawn one.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// The order is fixed: index + 1 is the type number that ExtensionType returns and SaveFile
// switches on, so ".BMP" at index 3 is type 4.
const char* const kExtensions[] = {".PGM", ".PBM", ".RAW", ".BMP", ".GIF",
                                   ".PCX", ".TGA", ".JPG", ".TIF"};

// The table stores blue, green, red while PaletteEntry starts with red, hence the reversed
// indices. The caller must make sure that table holds 4 * count bytes.
std::vector<PaletteEntry> PaletteFromTable(const uint8_t* table, int count) {
    std::vector<PaletteEntry> pal(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = table + 4 * i;
        pal[static_cast<size_t>(i)] = PaletteEntry{e[2], e[1], e[0], 0};
    }
    return pal;
}

} // namespace

CDibImage::CDibImage() { Reset(); }

CDibImage::CDibImage(const std::string& path, DibCanvas* dc, int x, int y) {
    Reset();
    LoadFile(path, dc, x, y);
}

CDibImage::CDibImage(const CDibImage& other) {
    Reset();
    CopyFrom(other);
}

CDibImage& CDibImage::operator=(const CDibImage& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// The member initialisers have already given this object valid empty fields, so the move
// assignment can run on it directly.
CDibImage::CDibImage(CDibImage&& other) noexcept { *this = std::move(other); }

CDibImage& CDibImage::operator=(CDibImage&& other) noexcept {
    if (this == &other) return *this;
    // The plain fields must be taken before other.Reset() below sets them to their initial values.
    CopyShape(other);
    m_palette = std::move(other.m_palette);
    m_hImage = std::move(other.m_hImage);
    m_fileName = std::move(other.m_fileName);
    m_logPalette = std::move(other.m_logPalette);
    m_hasLogPalette = other.m_hasLogPalette;
    // A picture that changed hands is a change of both.
    m_generation = NextGeneration();
    other.Reset();
    return *this;
}

// The picture's sizes, depths, position and settings (what a copy and a move
// both take as they are).
void CDibImage::CopyShape(const CDibImage& other) {
    m_lastError = other.m_lastError;
    m_screenPlanes = other.m_screenPlanes;
    m_screenBits = other.m_screenBits;
    m_colorTableBytes = other.m_colorTableBytes;
    m_width = other.m_width;
    m_height = other.m_height;
    m_planes = other.m_planes;
    m_bitsPerPixel = other.m_bitsPerPixel;
    m_colorCount = other.m_colorCount;
    m_fileType = other.m_fileType;
    m_drawX = other.m_drawX;
    m_drawY = other.m_drawY;
    m_jpegQuality = other.m_jpegQuality;
    m_paletteMethod = other.m_paletteMethod;
    m_deviceScreenPlanes = other.m_deviceScreenPlanes;
    m_deviceScreenBits = other.m_deviceScreenBits;
}

// Swapping with an empty temporary gives the block's memory back at once, whereas clear() could
// hold on to the capacity. The size and depth fields stay as they were, so callers reset or refill
// them.
void CDibImage::FreeAll() {
    dib::Block().swap(m_hImage);
    m_palette.clear();
    m_fileName.clear();
    m_logPalette = LogPalette{};
    m_hasLogPalette = false;
    m_generation = NextGeneration();
}

// The device depth given to SetScreenDepth is not touched, so it survives a Reset and applies to
// the next picture loaded. The screen fields cleared here are only the copy that PrepareColorTable
// takes from it.
void CDibImage::Reset() {
    FreeAll();
    m_lastError = 0;
    m_screenPlanes = 0;
    m_screenBits = 0;
    m_colorTableBytes = 0;
    m_width = 0;
    m_height = 0;
    m_planes = 0;
    m_bitsPerPixel = 0;
    m_colorCount = 0;
    m_fileType = 0;
    m_drawX = 0;
    m_drawY = 0;
    m_jpegQuality = 50;
    m_paletteMethod = 2;
}

// ---- Files ---------------------------------------------------------------

bool CDibImage::LoadFile(const std::string& path, DibCanvas* dc, int x, int y) {
    const int type = imageload::FileType(path);
    m_fileType = type;
    if (type == 0) {
        m_lastError = kDibUnknownType;
        return false;
    }
    // Decoding goes into a local block so that m_hImage stays untouched until the result has
    // passed Inspect. A type without a case leaves the block empty and ends in the failure branch
    // below.
    dib::Block block;
    switch (type) {
    case imageload::kTypeBmp: block = imageload::LoadBMP(path); break;
    case imageload::kTypeGif: block = imageload::LoadGIF(path); break;
    case imageload::kTypePcx: block = imageload::LoadPCX(path); break;
    case imageload::kTypeTga: block = imageload::LoadTGA(path); break;
    case imageload::kTypeJpeg: block = imageload::LoadJPG(path); break;
    case imageload::kTypeTiff: block = imageload::LoadTIF(path); break;
    default: break;
    }
    // A failed load keeps the picture the window shows.
    dib::BlockInfo info;
    if (block.empty() || !dib::Inspect(block, info)) {
        // When the codec reports no error but the block is empty or fails Inspect, kPicCorrupt
        // stands in, so a failed load never leaves code 0.
        const int code = imageload::GetLastPicLibError();
        m_lastError = code != 0 ? code : imageload::kPicCorrupt;
        return false;
    }
    FreeAll();
    m_fileName = path;
    m_hImage = std::move(block);
    // ReadHeader has to come first: PrepareColorTable works from the depth and colour count it
    // sets.
    if (!ReadHeader() || !PrepareColorTable()) return false;
    if (dc) Paint(dc, x, y);
    return true;
}

bool CDibImage::SaveFile(const std::string& path, int type) {
    // An unrecognised extension leaves type at -1, which the range check below turns away before
    // anything is written.
    if (type == -1) type = ExtensionType(path);
    m_fileType = type;
    if (type < 1 || type > 9) return false;
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    bool ok = false;
    switch (type) {
    case 1: ok = imageload::SavePGM(path, m_hImage); break;
    case 2: ok = imageload::SavePBM(path, m_hImage); break;
    case 3: ok = imageload::SaveRAW(path, m_hImage); break;
    case 4: ok = imageload::SaveBMP(path, m_hImage); break;
    case 5: ok = imageload::SaveGIF(path, m_hImage); break;
    case 6: ok = imageload::SavePCX(path, m_hImage); break;
    case 7: ok = imageload::SaveTGA(path, m_hImage); break;
    case 8: ok = imageload::SaveJPG(path, m_hImage, m_jpegQuality); break;
    case 9: ok = imageload::SaveTIF(path, m_hImage); break;
    }
    // The picture takes the new name only once the write has succeeded; after a failure it still
    // carries the old one.
    if (ok) {
        m_fileName = path;
        m_lastError = kDibOk;
    } else {
        m_lastError = imageload::GetLastPicLibError();
    }
    return ok;
}

// Only the last four characters count, so "scan.tif" gives 9 but "scan.tiff" ends in "TIFF" and
// gives -1. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
int CDibImage::ExtensionType(const std::string& path) {
    if (path.size() < 4) return -1;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < 9; ++i)
        if (tail == kExtensions[i]) return i + 1;
    return -1;
}

const char* CDibImage::ExtensionOfType(int type) {
    return type >= 1 && type <= 9 ? kExtensions[type - 1] : "";
}

// ---- Display -------------------------------------------------------------

bool CDibImage::Paint(DibCanvas* dc, int x, int y) {
    // -1 keeps the stored position, so it cannot be used as a coordinate. A new position is
    // remembered even if the painting then fails.
    if (x != -1) m_drawX = x;
    if (y != -1) m_drawY = y;
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    if (!dc) {
        m_lastError = kDibBadArgument;
        return false;
    }
    const int rows = dc->DrawDib(*this, m_drawX, m_drawY);
    if (rows != m_height) {
        m_lastError = kDibPaintIncomplete;
        return false;
    }
    m_lastError = kDibOk;
    return true;
}

bool CDibImage::SelectAndRealizePalette(DibCanvas* dc) {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    // Having no canvas or no realised palette counts as success, since there is simply nothing to
    // select.
    if (dc && !m_palette.empty()) dc->RealizePalette(m_palette);
    m_lastError = kDibOk;
    return true;
}

// Only records the depth. The palette does not follow until PrepareColorTable runs again.
void CDibImage::SetScreenDepth(int planes, int bitsPerPixel) {
    m_deviceScreenPlanes = planes;
    m_deviceScreenBits = bitsPerPixel;
}

// ---- Copying and pixel access --------------------------------------------

void CDibImage::CopyFrom(const CDibImage& other) {
    if (this == &other) return;
    // The undo copy is taken before every operation: keeping the block's
    // memory for a picture of the same size saves a fresh allocation.
    dib::Block keep;
    // FreeAll would release the block, so it is parked in keep meanwhile and swapped back
    // afterwards. The clear() that follows empties it but leaves the capacity for assign to reuse.
    keep.swap(m_hImage);
    FreeAll();
    m_hImage.swap(keep);
    m_hImage.clear();
    CopyShape(other);
    if (other.m_hImage.empty()) {
        dib::Block().swap(m_hImage);
    } else {
        try {
            m_hImage.assign(other.m_hImage.begin(), other.m_hImage.end());
        } catch (const std::bad_alloc&) {
            // If memory runs out the picture ends up without a block although its size fields are
            // filled, so callers must test HasImage() rather than Width().
            dib::Block().swap(m_hImage);
        }
        if (!m_hImage.empty()) {
            if (m_colorCount != 0) {
                const int count = std::min(m_colorCount, 256);
                // The table must lie wholly inside the block before it is read: 256 colours need
                // 54 + 4 * 256 = 1078 bytes.
                if (static_cast<size_t>(54 + 4 * count) <= m_hImage.size())
                    m_palette = PaletteFromTable(m_hImage.data() + 54, count);
            } else if (other.m_hasLogPalette) {
                m_logPalette = other.m_logPalette;
                m_hasLogPalette = true;
                m_palette = m_logPalette.entries;
            }
        }
    }
    m_fileName = other.m_fileName;
    m_generation = NextGeneration();
}

// The cast to const selects the other overload, without which this method would call itself
// forever. The new generation is drawn at the time of locking, so a pointer kept and written
// through after a redraw goes unnoticed; lock again for each round of changes.
uint8_t* CDibImage::LockPixels(int* rowBytes, int bits, int* rowBytes2, int width2) {
    const uint8_t* p = static_cast<const CDibImage&>(*this).LockPixels(rowBytes, bits, rowBytes2, width2);
    // Whoever locks for writing may change the picture.
    if (p) m_generation = NextGeneration();
    m_lastError = p ? kDibOk : kDibNoImage;
    return const_cast<uint8_t*>(p);
}

// Being const, this form cannot record kDibNoImage; the null result is the only sign of a missing
// picture.
const uint8_t* CDibImage::LockPixels(int* rowBytes, int bits, int* rowBytes2, int width2) const {
    if (m_hImage.empty()) return nullptr;
    if (rowBytes) *rowBytes = RowBytes(m_bitsPerPixel, m_width);
    if (rowBytes2) *rowBytes2 = RowBytes(bits, width2 == -1 ? m_width : width2);
    return m_hImage.data();
}

// Defaults are filled in first, then swapped edges are put in order, then everything is clamped.
// In a 100 x 80 picture, left 70, right 20 and the rest -1 become columns 20-70 and rows 0-79.
// That is 51 * 80 = 4080 pixels, more than half of 8000, so small is 0; with left 69 it would be
// exactly 4000 and small 1.
void CDibImage::ClampRegion(int& left, int& top, int& right, int& bottom, int* whole,
                            int* small) const {
    if (left == -1) left = 0;
    if (top == -1) top = 0;
    if (right == -1) right = m_width - 1;
    if (bottom == -1) bottom = m_height - 1;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The upper limit is tested before zero so that a picture without pixels, where hi is -1,
    // still yields 0 and not a negative coordinate.
    auto clamp = [](int& v, int hi) {
        if (v > hi) v = hi;
        if (v < 0) v = 0;
    };
    clamp(left, m_width - 1);
    clamp(right, m_width - 1);
    clamp(top, m_height - 1);
    clamp(bottom, m_height - 1);
    const bool isWhole = left <= 0 && top <= 0 && right >= m_width - 1 && bottom >= m_height - 1;
    if (whole) *whole = isWhole ? 1 : 0;
    if (small) {
        if (isWhole) {
            *small = 0;
        } else {
            // 64-bit products keep the area of a very large picture from overflowing int.
            const uint64_t area = static_cast<uint64_t>(right - left + 1) *
                                  static_cast<uint64_t>(bottom - top + 1);
            const uint64_t half = static_cast<uint64_t>(std::max(m_width, 0)) *
                                  static_cast<uint64_t>(std::max(m_height, 0)) / 2;
            *small = area <= half ? 1 : 0;
        }
    }
}

// Compares squared distances over the three components. These can reach 3 * 255 * 255 = 195075, so
// a table whose entries all lie 100000 or further away gives index 0. Components are reduced to
// their low byte first, which makes 256 count as 0.
int CDibImage::NearestPaletteIndex(int red, int green, int blue, const uint8_t* table, int count) {
    if (!table) return 0;
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    int best = 100000;
    int answer = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = table + 4 * i;
        const int dr = e[2] - red, dg = e[1] - green, db = e[0] - blue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            answer = i;
            // A distance of 1 is accepted at once. For (10, 10, 10), an entry (10, 10, 11) ends
            // the search even if an exact match follows later.
            if (d <= 1) break;
        }
    }
    return answer;
}

bool CDibImage::PutGrayFlipped(const uint8_t* bytes, int width, int height) {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    if (!bytes || m_bitsPerPixel != 8 || width != m_width || height != m_height) {
        m_lastError = kDibBadArgument;
        return false;
    }
    // The source rows are packed while the stored rows are padded: at width 5 the source advances
    // by 5 bytes and the block by 8. Storage row 0 is the bottom one and therefore takes the last
    // source row.
    const size_t row = static_cast<size_t>(RowBytes(8, m_width));
    uint8_t* pixels = m_hImage.data() + PixelOffset();
    for (int i = 0; i < height; ++i)
        std::memcpy(pixels + static_cast<size_t>(i) * row,
                    bytes + static_cast<size_t>(height - 1 - i) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    // The bytes were written straight into m_hImage without LockPixels, so the new number has to
    // be drawn here.
    m_generation = NextGeneration();
    m_lastError = kDibOk;
    return true;
}

bool CDibImage::FlipVertical() {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    const size_t row = static_cast<size_t>(RowBytes(m_bitsPerPixel, m_width));
    const int h = m_height;
    uint8_t* pixels = m_hImage.data() + PixelOffset();
    try {
        std::vector<uint8_t> buffer(row);
        // Rows are exchanged from both ends towards the middle, with 4 rows as 0-3 and then 1-2.
        // Whole padded rows move, so the same loop serves every depth.
        for (int i = 0; i < (h + 1) / 2; ++i) {
            uint8_t* a = pixels + static_cast<size_t>(i) * row;
            uint8_t* b = pixels + static_cast<size_t>(h - 1 - i) * row;
            std::memcpy(buffer.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, buffer.data(), row);
        }
    } catch (const std::bad_alloc&) {
        // Without a row buffer nothing is exchanged.
    }
    m_generation = NextGeneration();
    m_lastError = kDibOk;
    return true;
}

// ---- Internal steps ------------------------------------------------------

bool CDibImage::ReadHeader() {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    dib::BlockInfo info;
    if (!dib::Inspect(m_hImage, info)) {
        // A block that does not hold what its headers say would send every
        // pixel loop outside it: it is dropped rather than kept.
        FreeAll();
        // FreeAll leaves these fields alone; without zeroing them, they would describe a block
        // that no longer exists.
        m_width = m_height = m_planes = m_bitsPerPixel = m_colorCount = m_colorTableBytes = 0;
        m_lastError = kDibInvalidBlock;
        return false;
    }
    m_width = info.width;
    m_height = info.height;
    m_planes = info.planes;
    m_bitsPerPixel = info.bits;
    // 1, 4 and 8 bits give 2, 16 and 256 colours, while 16 bits and more have no table. Each
    // further plane doubles the count, so 1 bit in 4 planes gives 2 << 3 = 16.
    m_colorCount = m_bitsPerPixel >= 16 ? 0 : (1 << m_bitsPerPixel);
    if (m_planes > 1 && m_colorCount) m_colorCount <<= (m_planes - 1);
    m_generation = NextGeneration();
    m_lastError = kDibOk;
    return true;
}

bool CDibImage::PrepareColorTable() {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    m_screenPlanes = m_deviceScreenPlanes;
    m_screenBits = m_deviceScreenBits;
    m_colorTableBytes = 0;
    m_palette.clear();
    // This settles where the pixels start: 256 colours take 1024 bytes and put them at 1078, 16
    // colours at 118, and a 24-bit picture at 54.
    if (m_bitsPerPixel <= 8) m_colorTableBytes = 4 * m_colorCount;
    // With the default 32-bit screen this branch is skipped and m_palette stays empty, even for a
    // picture with a colour table.
    if (m_screenBits < 16 && m_bitsPerPixel <= 8) {
        if (m_colorCount < 1 || m_colorCount > 256) {
            m_lastError = kDibBadColorCount;
            return false;
        }
        m_palette = PaletteFromTable(m_hImage.data() + 54, m_colorCount);
    }
    m_generation = NextGeneration();
    m_lastError = kDibOk;
    return true;
}

// Until ReadHeader and PrepareColorTable have run, the fields still describe the old block, so no
// pixel may be addressed in between.
void CDibImage::SetImageHandle(dib::Block block) {
    m_hImage = std::move(block);
    m_generation = NextGeneration();
}

// The palette is copied, so the caller keeps its own. Palette() does not change until
// RebuildPalette is called.
void CDibImage::SetLogicalPalette(const LogPalette* palette) {
    if (palette) {
        m_logPalette = *palette;
        m_hasLogPalette = true;
    } else {
        m_logPalette = LogPalette{};
        m_hasLogPalette = false;
    }
    m_generation = NextGeneration();
}

// Unlike PrepareColorTable, this fills the palette whatever the screen's depth. A picture above 8
// bits without a logical palette ends up with an empty one, which is still a success.
bool CDibImage::RebuildPalette() {
    if (m_hImage.empty()) {
        m_lastError = kDibNoImage;
        return false;
    }
    m_palette.clear();
    if (m_bitsPerPixel <= 8) {
        if (m_colorCount < 1 || m_colorCount > 256) {
            m_lastError = kDibBadColorCount;
            return false;
        }
        m_palette = PaletteFromTable(m_hImage.data() + 54, m_colorCount);
    } else if (m_hasLogPalette) {
        m_palette = m_logPalette.entries;
    }
    m_generation = NextGeneration();
    m_lastError = kDibOk;
    return true;
}

int CDibImage::RowBytes(int bits, int width) {
    if (width < 0) return 0;
    // The sum is done in long long because 4 * w can exceed int: 600000000 pixels at 32 bits need
    // 2400000000 bytes, which returns 0.
    long long w = width;
    long long bytes;
    switch (bits) {
    case 1: bytes = (w + 7) / 8; break;
    case 4: bytes = (w + 1) / 2; break;
    case 16: bytes = 2 * w; break;
    case 24: bytes = 3 * w; break;
    case 32: bytes = 4 * w; break;
    default: bytes = w; break;
    }
    // Rounds up to whole groups of four: 5 pixels at 24 bits are 15 bytes and become 16, 33 pixels
    // at 1 bit are 5 bytes and become 8.
    bytes = (bytes + 3) / 4 * 4;
    return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

} // namespace dornakell
