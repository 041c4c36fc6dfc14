#pragma once
// Helpers shared by the reader modules (not part of the library's interface).
#include <cstdio>

#include "lifting/files/Readers.h"

namespace dornakell::lifting::detail {

// Reads the rest of a '#' line into the image's comments (at most 250
// characters kept, a line feed appended); skipBlank drops one blank after '#'.
void ReadCommentLine(FILE* f, LiftImage* image, bool skipBlank);
// Size of an open file in bytes (seeks to the end and back).
long FileSize(FILE* f);
// Closes a reader's file when it goes out of scope.
struct FileCloser {
    FILE* f;
    ~FileCloser() { if (f) std::fclose(f); }
    void Close() { if (f) std::fclose(f); f = nullptr; }
};
// A reader's start: no planes, comments or layout belong to the image yet.
void ClearImage(LiftImage* image);
// A header with garbage in it: closes the file, drops the comments read so
// far and warns; returns 0 for the reader to return.
int GarbageHeader(FileCloser& file, LiftImage* image, const char* where);
// A header's two magic characters: `letter`, then a digit from '1' to
// `last`. Returns that digit, or 0 after the "Invalid magic number." warning
// of `who`.
int ReadMagic(FILE* f, char letter, char last, const char* who);
// Halvings that bring maxval to 255 or less.
int Shift(int maxval);
// True when the file can justify a picture whose samples take `claimed`
// bytes of it (binary forms) or number `claimed` (text forms); see
// session/FileBudget.h. A reader refuses a header that fails this like
// exhausted memory, before it allocates anything.
bool Justified(const ReaderState* st, unsigned long long claimed);

} // namespace dornakell::lifting::detail
