// The character-level helpers shared by the W, TXT and PNM readers: header
// integers with '#' comments, single bits, little-endian words.
#include <climits>
#include <cstring>

#include "lifting/files/ReaderInternal.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"
#include "session/FileBudget.h"

namespace dornakell::lifting {

namespace {

// Reads numbers, bits, words and comments one character at a time for the image loaders, and holds
// the steps their headers share. The loaders pass one ReaderState through all calls: a stray
// character sets its garbage flag while reading goes on, and complete values raise its sample
// count. The loaders look at both afterwards. At the end of the file the value readers give 0, so
// a caller needs the count to tell missing data from real zeros.
bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// Appends text and a line feed to the image's comments.
void AppendComment(LiftImage* image, const char* text, size_t length) {
    if (!image) return;
    const size_t old = image->comments ? std::strlen(image->comments) : 0;
    // The 2 extra bytes hold the line feed and the terminator: adding "bc" to "a\n" needs 2 + 2 +
    // 2 = 6.
    const size_t size = old + length + 2;
    char* grown = static_cast<char*>(image->comments ? Realloc(image->comments, size, __LINE__, "Files/pbm")
                                                     : Malloc(size, __LINE__, "Files/pbm"));
    std::memcpy(grown + old, text, length);
    grown[old + length] = '\n';
    grown[old + length + 1] = '\0';
    image->comments = grown;
}

} // namespace

bool detail::Justified(const ReaderState* st, unsigned long long claimed) {
    // Negative sizes count as 0, since the cast would turn them into huge ones.
    return FileCanJustify(claimed, st->fileSize > 0 ? static_cast<uint64_t>(st->fileSize) : 0);
}

void detail::ReadCommentLine(FILE* f, LiftImage* image, bool skipBlank) {
    char text[251];
    size_t length = 0;
    int c = std::getc(f);
    if (skipBlank && c == ' ') c = std::getc(f);
    while (c != EOF && c != '\n') {
        // Characters past the limit are still consumed, so the next read starts on the following
        // line.
        if (length < 250) text[length++] = static_cast<char>(c);
        c = std::getc(f);
    }
    text[length] = '\0';
    AppendComment(image, text, length);
}

int getint(FILE* f, LiftImage* image, ReaderState* st) {
    int c;
    for (;;) {
        c = std::getc(f);
        if (c == EOF) return 0;
        if (c == '#') {
            detail::ReadCommentLine(f, image, true);
            continue;
        }
        if (c >= '0' && c <= '9') break;
        if (!IsSeparator(c)) st->garbage = true;
    }
    long long value = 0;
    while (c >= '0' && c <= '9') {
        // Growth stops once INT_MAX is reached, so long digit strings cannot overflow value:
        // 99999999999 stops at 9999999999 and is then clamped to INT_MAX.
        if (value < INT_MAX) value = value * 10 + (c - '0');
        // The character that ends the number is consumed too. Raw samples start right after that
        // single separator, so skipping more here would eat picture data.
        c = std::getc(f);
    }
    if (value > INT_MAX) value = INT_MAX;
    if (c == EOF) return static_cast<int>(value);
    ++st->samples;
    return static_cast<int>(value);
}

int getbit(FILE* f, LiftImage* image, ReaderState* st) {
    for (;;) {
        const int c = std::getc(f);
        if (c == EOF) return 0;
        if (c == '#') {
            detail::ReadCommentLine(f, image, false);
            continue;
        }
        if (c == '0' || c == '1') {
            ++st->samples;
            return c - '0';
        }
        if (!IsSeparator(c)) st->garbage = true;
    }
}

int getword(FILE* f, ReaderState* st) {
    const int lo = std::getc(f);
    if (lo == EOF) return 0;
    const int hi = std::getc(f);
    // Half a word counts as missing: it gives 0 and is not tallied.
    if (hi == EOF) return 0;
    ++st->samples;
    return lo | (hi << 8);
}

int GetComment(FILE* f, LiftImage* image, ReaderState* st) {
    int c;
    while ((c = std::getc(f)) == '#') detail::ReadCommentLine(f, image, true);
    if (c == EOF) return 0;
    // What follows must start the header numbers (or be white space).
    if (!IsSeparator(c) && !(c >= '0' && c <= '9') && c != '-' && c != '+') st->garbage = true;
    // Put back so that the caller's fscanf still sees the first digit or sign.
    std::ungetc(c, f);
    return 1;
}

void detail::ClearImage(LiftImage* image) {
    // Pointers are dropped, not freed, so an image that still owns memory must be released before
    // it is read into again.
    for (auto& p : image->planes) p = nullptr;
    image->comments = nullptr;
    image->layout = nullptr;
}

int detail::ReadMagic(FILE* f, char letter, char last, const char* who) {
    const int m0 = std::getc(f);
    const int m1 = std::getc(f);
    if (m0 != letter || m1 < '1' || m1 > last) {
        Error(who, 25, kErrorWarning, "Invalid magic number.\n");
        return 0;
    }
    return m1;
}

int detail::GarbageHeader(FileCloser& file, LiftImage* image, const char* where) {
    file.Close();
    if (image->comments) Free(image->comments);
    // Cleared so that a later release of the image does not free the comments twice.
    image->comments = nullptr;
    Error(where, 25, kErrorWarning, "Garbage characters in header.\n");
    return 0;
}

long detail::FileSize(FILE* f) {
    const long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    // Header parsing goes on from the old position.
    std::fseek(f, here < 0 ? 0 : here, SEEK_SET);
    return size < 0 ? 0 : size;
}

int detail::Shift(int maxval) {
    int shift = 0;
    // 1023 goes to 511 and then 255, a shift of 2; 256 goes to 128, a shift of 1.
    while (maxval > 255) {
        maxval >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace dornakell::lifting
