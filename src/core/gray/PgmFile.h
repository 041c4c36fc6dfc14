#pragma once
// The program's small netpbm and gray-byte helpers, shared by Obraz, the
// Open command and the analyses.
//
// PGM header as read here: "P" (the first "P" or "#" of the file: bytes
// before it are skipped), comments, the format digit, then width, height and
// maximum gray level. Each number is found by the shared number reader:
//   1. skip bytes <= 0x20;
//   2. while at "#": skip to and including a line feed, then skip bytes
//      below 0x20 (the end of the file also ends a comment);
//   3. put the current byte back;
//   4. read an unsigned decimal number (leading white space skipped).
// The pixels are the last width x height bytes of the file; the maximum
// gray level is reported but does not scale anything.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "session/FatalError.h"
#include "session/Host.h"

namespace dornakell {

// ReadPgm's parse error: code 1 and "%s\nError parsing file!". Unlike the
// lifting library's fatal errors, its text has NOT been written anywhere
// yet: it is a message box, shown by whoever catches it.
class PgmParseError : public FatalError {
public:
    explicit PgmParseError(const std::string& text) : FatalError(1, text) {}
};

// Largest picture any gray reader or writer accepts (values, bytes or
// samples); a header asking for more is refused before anything is
// allocated.
inline constexpr long long kMaxGrayPixels = 1LL << 28;

// 255 above 255.0, 0 below 0.0 (and for NaN), else value + 0.5 (in double)
// with the fraction cut off; +inf gives 255. Inline: the analyses call it
// for every pixel of their result pictures.
inline uint8_t ClampToByte(float value) {
    if (value > 255.0f) return 255;
    if (value < 0.0f) return 0;
    if (value != value) return 0;  // NaN
    return static_cast<uint8_t>(static_cast<unsigned>(static_cast<double>(value) + 0.5));
}

// Size of an open file, or -1; the file's position is kept.
long long OpenFileSize(std::FILE* f);

// The pixels of a P5 file: its last n bytes into dst or, for a file shorter
// than that, the bytes after headerEnd. The count read (short: the rest of
// dst is left as it was).
size_t ReadPixelTail(std::FILE* f, long long headerEnd, uint8_t* dst, long long n);

// Reads bytes from a FILE*, with one byte of push-back. -1 is the end.
class PgmByteReader {
public:
    explicit PgmByteReader(std::FILE* file) : m_file(file) {}
    int Get();
    void Unget(int c);
    // Steps 1-3 of the number reader above.
    void SkipBlanksAndComments();
    // Skips comments when the current byte c is "#" (step 2); returns the
    // first byte after them (or c itself).
    int SkipComments(int c);
    // Steps 1-4; nullopt when no number can be read. Values above
    // 0x7fffffff are clamped there (they are refused as sizes later).
    std::optional<long long> ReadNumber();
    // Finds the first "P" or "#", skips comments and returns the format
    // digit (-1 at the end of the file); nullopt when the file ends before
    // a "P" or "#" is found.
    std::optional<int> ReadMagic();
    // Where the pixels of a file too short for its picture begin: after the
    // header and the one blank that ends it.
    long long HeaderEnd() const;

private:
    std::FILE* m_file;
    int m_back = -2;  // pushed-back byte; -2 = none
    // A header is a few numbers and comments: past this many bytes the
    // search ends as at the end of the file, whatever the file is.
    static constexpr long long kMaxHeaderBytes = 1 << 20;
    long long m_read = 0;
};

// What LoadPgmBytes found.
struct PgmBytes {
    bool opened = false;       // the file could be opened
    int format = -1;           // the format digit ('5', '6', ...), -1 none
    long long width = 0;       // as read (1 where a number was missing)
    long long height = 0;
    long long maxval = 0;
    bool hasPixels = false;    // P5 and the pixels were allocated
    std::vector<uint8_t> pixels;  // width x height, top row first
};

// The Open command's PGM reader. Messages (application caption):
//   "Unable to open file %s\n"      cannot open: nothing read
//   "Bład wewnętrzny pliku"         a missing header number, taken as 1;
//                                   also a file without "P" (then nothing
//                                   more is read, width, height, max 1)
//   "Read < %d chars when loading file %s\n"  short file: missing bytes 0
//   "Attempt to load a PPM as a PGM"          P6: no pixels
//   texts::OutOfMemory()            width x height above kMaxGrayPixels
PgmBytes LoadPgmBytes(const std::string& path, Host& host);

// Reads exactly count bytes from the start of a file (RAW scans); missing
// bytes are 0. nullopt when the file cannot be opened. *got receives the
// number of bytes the file really had (when given).
std::optional<std::vector<uint8_t>> ReadLeadingBytes(const std::string& path, size_t count,
                                                     size_t* got = nullptr);

// Texts of the gray readers, in one place.
namespace graytexts {
std::string CantAllocObraz(long long w, long long h);   // "Can't allocate memory for Obraz of size %d by %d\n"
std::string CantAllocImage(long long w, long long h);   // "Can't allocate memory for image of size %d by %d\n"
std::string UnableToOpen(const std::string& path);      // "Unable to open file %s\n"
std::string ReadShort(long long n, const std::string& path);  // "Read < %d chars when loading file %s\n"
std::string ParseError(const std::string& path);        // "%s\nError parsing file!"
inline const char* OpenErrorCaption() { return "Błąd w otwieraniu pliku:"; }
inline const char* DimensionConflict() { return "File dimensions conflict with image settings\n"; }
inline const char* PpmAsPgm() { return "Attempt to load a PPM as a PGM\n"; }
inline const char* PpmAsPgmOpen() { return "Attempt to load a PPM as a PGM"; }
inline const char* InternalFileError() { return "Bład wewnętrzny pliku"; }
}  // namespace graytexts

} // namespace dornakell
