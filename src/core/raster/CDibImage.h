#pragma once
// CDibImage: the raster picture of one image window. It holds the picture as
// a BMP file image in one memory block it owns:
//
//   offset 0   14-byte file header ("BM", file size, 0, 0, pixel offset)
//   offset 14  40-byte information header (width at 18, height at 22,
//              planes at 26, bits per pixel at 28, ...)
//   offset 54  colour table, 4 bytes an entry: blue, green, red, 0
//   offset 54 + ColorTableBytes()  pixel rows, bottom row first, each row
//              padded to a multiple of 4 bytes (RowBytes)
//
// The pixel offset stored in the file header is never consulted: pixels are
// always at 54 + ColorTableBytes(). Every image operation works on this block
// through LockPixels and then calls ReadHeader and
// PrepareColorTable when it replaced or reshaped it.
//
// Every change of the block bumps Generation(), so a view can cache what it
// drew and rebuild only when the picture changed.
#include <cstdint>
#include <string>
#include <vector>

#include "raster/DibBlock.h"

namespace dornakell {

class Host;
class CDibImage;

// Result codes of CDibImage (LastError()). The codec layer's own codes
// (ImageLoad.h) are the "other" values after a failed load.
enum DibResult : int32_t {
    kDibOk = 0,
    kDibNoColorTableCopy = -50,   // allocating a copy of the colour table failed
    kDibLockFailed = -51,         // the memory block could not be locked
    kDibUnknownType = -200,       // the codec does not know the file (or type 0)
    kDibNoImage = -201,           // no image is loaded
    kDibNoLogPalette = -202,      // allocating a logical palette failed
    kDibBadColorCount = -203,     // colour count not between 1 and 256
    kDibPaintIncomplete = -204,   // drawing did not paint all rows
    kDibInvalidBlock = -205,      // the block's headers do not describe what it holds
    kDibBadArgument = -206,       // an argument does not fit the picture
};

// One entry of a logical or realised palette: red, green, blue, flags.
struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The logical palette: version 0x300 and its entries. Its memory size as the
// system counts it is 8 + 4 x entries.size().
struct LogPalette {
    uint16_t version = 0x300;
    std::vector<PaletteEntry> entries;
    friend bool operator==(const LogPalette&, const LogPalette&) = default;
};

// What the desktop program's device context offers the picture. The core
// never draws; the view implements this (with a cached QImage built from
// RenderRgb32 whenever CDibImage::Generation() changed).
class DibCanvas {
public:
    virtual ~DibCanvas() = default;
    // Draws the picture with its top-left corner at (x, y) in logical units,
    // unscaled; returns the number of rows painted.
    virtual int DrawDib(const CDibImage& image, int x, int y) = 0;
    // Selects and realises a palette as the foreground palette. True-colour
    // screens need nothing, hence the default.
    virtual void RealizePalette(const std::vector<PaletteEntry>& /*palette*/) {}
};

class CDibImage {
public:
    CDibImage();
    // Sets the initial values, then LoadFile(path, dc, x, y). The object
    // exists even when the load fails (then it has no block).
    CDibImage(const std::string& path, DibCanvas* dc, int x, int y);
    CDibImage(const CDibImage& other);             // as CopyFrom
    CDibImage& operator=(const CDibImage& other);  // as CopyFrom
    // Takes other's picture without copying its block; other is left as
    // Reset leaves it.
    CDibImage(CDibImage&& other) noexcept;
    CDibImage& operator=(CDibImage&& other) noexcept;
    ~CDibImage() = default;

    // Back to the initial values: no block, no file name, no logical
    // palette, quality 50, palette method 2.
    void Reset();

    // ---- Files -------------------------------------------------------------
    // Loads any codec format, decided by content. On an unknown type: -200
    // and the previous picture stays; on a codec failure: the codec's code
    // and the previous picture stays as well (a failed load never destroys
    // what the window shows). dc, when given, is painted at (x, y).
    bool LoadFile(const std::string& path, DibCanvas* dc = nullptr, int x = -1, int y = -1);
    // type -1: from the path's extension (ExtensionType). The codec
    // writer's result (1 PGM P5, 2 PBM P4, 3 RAW, 4-9 the picture formats),
    // each written beside the file and renamed over it.
    bool SaveFile(const std::string& path, int type = -1);
    // 1 ".PGM" ... 9 ".TIF" by the last four characters, ignoring case; -1.
    static int ExtensionType(const std::string& path);
    // The extension of the table entry 1..9 (".PGM" ... ".TIF"), "" otherwise.
    static const char* ExtensionOfType(int type);
    // True for the types SaveFile writes (1-9).
    static bool WritableType(int type) { return type >= 1 && type <= 9; }

    // ---- Display -----------------------------------------------------------
    // x, y (when not -1) replace the draw position; then dc->DrawDib.
    // -201 without a block, -204 when not every row was painted.
    bool Paint(DibCanvas* dc, int x = -1, int y = -1);
    // -201 without a block; otherwise realises Palette() on dc, code 0.
    bool SelectAndRealizePalette(DibCanvas* dc);
    // The depth of the screen the picture is shown on (the desktop program
    // passes its screen's; the default is a true-colour screen). Read into
    // the screen fields by the next PrepareColorTable.
    void SetScreenDepth(int planes, int bitsPerPixel);

    // ---- Copying and pixel access ------------------------------------------
    // An independent copy of other (the undo copy).
    void CopyFrom(const CDibImage& other);
    // Pointer to the start of the block (not the pixels: those are at
    // PixelOffset()), or null (-201 no image). rowBytes, when given, gets
    // RowBytes(bits of the image, width); rowBytes2 gets RowBytes(bits,
    // width2), width2 -1 meaning Width(). The non-const form counts as a
    // change of the picture.
    uint8_t* LockPixels(int* rowBytes = nullptr, int bits = 0, int* rowBytes2 = nullptr,
                        int width2 = -1);
    const uint8_t* LockPixels(int* rowBytes = nullptr, int bits = 0, int* rowBytes2 = nullptr,
                              int width2 = -1) const;
    // Normalises a rectangle of pixel coordinates; -1 means the default edge.
    // whole: the rectangle covers the picture; small: not whole and at most
    // half the picture's area. Either flag may be omitted.
    void ClampRegion(int& left, int& top, int& right, int& bottom, int* whole = nullptr,
                     int* small = nullptr) const;
    // Index of the entry of a BMP colour table (blue, green, red, 0) nearest
    // to the colour; the first of equal entries wins; 0 when none is closer
    // than 100000.
    static int NearestPaletteIndex(int red, int green, int blue, const uint8_t* table, int count);
    // bytes: height rows of width gray bytes, top row first, into this 8-bit
    // picture of the same size (-206 when the sizes or depth do not fit).
    bool PutGrayFlipped(const uint8_t* bytes, int width, int height);
    // Turns the picture upside down in place.
    bool FlipVertical();

    // ---- Internal steps, also used after an operation changed the block ----
    // Fields from the block's headers; -201 without a block, -205 when the
    // headers do not describe a picture the block holds.
    bool ReadHeader();
    // Colour table size and the realised palette (only for a screen with
    // fewer than 16 bits per pixel).
    bool PrepareColorTable();

    // Replaces the block wholesale (an operation that changed size or depth);
    // the caller then calls ReadHeader and PrepareColorTable.
    void SetImageHandle(dib::Block block);
    // Keeps (or drops, with nullptr) the palette of a picture without a
    // colour table of its own; the realised palette is made from it.
    void SetLogicalPalette(const LogPalette* palette);
    // Rebuilds the realised palette: from the colour table for pictures of
    // at most 8 bits, else from the logical palette when there is one.
    bool RebuildPalette();

    // ---- Accessors ---------------------------------------------------------
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitsPerPixel() const { return m_bitsPerPixel; }
    int ColorCount() const { return m_colorCount; }
    int ColorTableBytes() const { return m_colorTableBytes; }
    int PixelOffset() const { return 54 + m_colorTableBytes; }
    bool HasImage() const { return !m_hImage.empty(); }
    const dib::Block& ImageHandle() const { return m_hImage; }
    // The realised palette; empty when there is none.
    const std::vector<PaletteEntry>& Palette() const { return m_palette; }
    // The logical palette, or null when there is none.
    const LogPalette* LogicalPalette() const { return m_hasLogPalette ? &m_logPalette : nullptr; }
    int JpegQuality() const { return m_jpegQuality; }
    void SetJpegQuality(int q) { m_jpegQuality = q; }
    int PaletteMethod() const { return m_paletteMethod; }
    void SetPaletteMethod(int m) { m_paletteMethod = m; }
    int LastError() const { return m_lastError; }
    // For operations outside this class that report through the same code.
    void SetLastError(int code) { m_lastError = code; }
    int FileType() const { return m_fileType; }
    const std::string& FileName() const { return m_fileName; }
    int DrawX() const { return m_drawX; }
    int ScreenBits() const { return m_screenBits; }
    // Changes with every change of the block (load, copy, lock for writing,
    // flip, replacement, palette change).
    uint64_t Generation() const { return m_generation; }

    // RowBytes(bits, width): 1 bit (w+7)/8, 4 bits (w+1)/2, 16 bits 2w,
    // 24 bits 3w, 32 bits 4w, anything else w; rounded up to 4. 0 for a
    // negative width or a row that would not fit in an int.
    static int RowBytes(int bits, int width);

private:
    void CopyShape(const CDibImage& other);
    void FreeAll();

    int32_t m_lastError = 0;
    int32_t m_screenPlanes = 0;
    int32_t m_screenBits = 0;
    int32_t m_colorTableBytes = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_planes = 0;
    int32_t m_bitsPerPixel = 0;
    int32_t m_colorCount = 0;
    int32_t m_fileType = 0;
    int32_t m_drawX = 0;
    int32_t m_drawY = 0;
    int32_t m_jpegQuality = 50;
    int32_t m_paletteMethod = 2;
    std::vector<PaletteEntry> m_palette;   // the "GDI palette"; empty = none
    dib::Block m_hImage;         // the memory block; empty = none
    std::string m_fileName;
    LogPalette m_logPalette;
    bool m_hasLogPalette = false;

    // The depth of the device, given by the caller (true colour by default).
    int32_t m_deviceScreenPlanes = 1;
    int32_t m_deviceScreenBits = 32;
    uint64_t m_generation = 0;
};

// The picture as top-down rows of 0xFFRRGGBB, width x height values (empty
// without a block): 1/4/8 bits through the colour table, 16 bits as 5-5-5,
// 24 bits blue-green-red, 32 bits 0x00RRGGBB.
void RenderRgb32(const CDibImage& image, std::vector<uint32_t>& out);
// The same for one block laid out as above (nothing for an invalid one).
void RenderRgb32(const dib::Block& block, std::vector<uint32_t>& out);
// The same rows straight into the caller's memory (a screen image), row y
// at out + y * stride values; false (nothing written) without a valid block
// or for a stride below the width.
bool RenderRgb32Into(const CDibImage& image, uint32_t* out, size_t stride);

} // namespace dornakell
