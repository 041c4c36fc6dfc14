#pragma once
// The lifting library's own image readers: the W formats (W1 ... W4), TXT and
// the portable anymaps (P1 ... P6), into a LiftImage of float planes.
// Messages go to standard error through Error; only exhausted memory, an
// unopenable file and an unknown type code are fatal (FatalError).
#include <cstdio>

#include "lifting/support/ImgMem.h"

namespace dornakell::lifting {

// Per-read state of a reader.
struct ReaderState {
    long fileSize = 0;
    bool garbage = false;
    long samples = 0;      // numbers read by getint/getbit/getword
    int pairs = 0;         // layout pairs of a W "packets" file
};

// File type code from the first 10 bytes: -1 no name, 0 unknown or shorter
// than 10 bytes, 1 GIF, 2 PNM, 3 BMP, 4 TXT, 5 W. A file that cannot be
// opened is the support library's fatal error (code 18).
int DetectFileType(const char* name);
// 1 when read, 0 otherwise. Type 2 PNM, 4 TXT, 5 W; 1 (GIF) and 3 (BMP)
// give 0; another type is Error("ReadFile", 24, 1).
int ReadFile(const char* fileName, int type, LiftImage* image);
// Sets format (and kind for the PNM extensions) for a planned output type.
void SetOutputType(const char* extension, int inputType, LiftImage* image, bool waveletFlag);

int LoadWTF(const char* fileName, LiftImage* image);
int LoadTXT(const char* fileName, LiftImage* image);
int LoadPBM(const char* fileName, LiftImage* image);

int getint(FILE* f, LiftImage* image, ReaderState* st);
int getbit(FILE* f, LiftImage* image, ReaderState* st);
int getword(FILE* f, ReaderState* st);
// TXT comments; 0 at end of file.
int GetComment(FILE* f, LiftImage* image, ReaderState* st);

int loadwgm(FILE* f, LiftImage* image, bool wavelet, ReaderState* st);
int loadwpm(FILE* f, LiftImage* image, bool wavelet, ReaderState* st);
int loadpbm(FILE* f, LiftImage* image, bool raw, ReaderState* st);
int loadpgm(FILE* f, LiftImage* image, bool raw, int maxval, ReaderState* st);
int loadppm(FILE* f, LiftImage* image, bool raw, int maxval, ReaderState* st);

} // namespace dornakell::lifting
