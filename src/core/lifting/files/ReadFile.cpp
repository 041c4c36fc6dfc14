// The type code of a file, dispatch on it, and the output format of an image.
#include <cstdio>
#include <cstring>

#include "lifting/files/Readers.h"
#include "lifting/support/Error.h"

namespace dornakell::lifting {

// Maps a file's first bytes to a type code, sends that code to the matching loader, and picks the
// format and kind for output. The codes link the three steps: what DetectFileType returns is what
// ReadFile takes as type and SetOutputType as inputType. Its results 0 and -1 have no loader and
// become fatal error 24 in ReadFile. The image is the caller's, and ReadFile empties it when a
// loader throws.
int DetectFileType(const char* name) {
    if (!name) return -1;
    std::FILE* f = OpenFile(name, "rb");
    unsigned char b[10] = {};
    const size_t got = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    if (got < sizeof b) return 0;
    if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) return 1;
    if (b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return 2;
    if (b[0] == 'B' && b[1] == 'M') return 3;
    if (std::memcmp(b, "TXT", 3) == 0) return 4;
    if (b[0] == 'W' && b[1] >= '1' && b[1] <= '4') return 5;
    return 0;
}

int ReadFile(const char* fileName, int type, LiftImage* image) {
    try {
        switch (type) {
        case 1:
        // GIF and BMP are recognized but not read, and the image is left untouched.
        case 3: return 0;
        case 2: return LoadPBM(fileName, image);
        case 4: return LoadTXT(fileName, image);
        case 5: return LoadWTF(fileName, image);
        default: Error("ReadFile", 24, kErrorFatal); return 0;
        }
    } catch (...) {
        // A fatal read leaves nothing behind in the record.
        FreeLiftImage(image);
        throw;
    }
}

void SetOutputType(const char* extension, int inputType, LiftImage* image, bool waveletFlag) {
    const char* ext = extension ? extension : "";
    if (std::strcmp(ext, "gif") == 0) {
        Error("SetOutputType", 25, kErrorWarning, "GIF not supported yet. Using same type as input file.\n");
        // An empty extension matches none of the names below, so the input type decides, just as
        // for a null extension.
        ext = "";
    } else if (std::strcmp(ext, "bmp") == 0) {
        Error("SetOutputType", 25, kErrorWarning, "BMP not supported yet. Using same type as input file.\n");
        ext = "";
    }
    if (std::strcmp(ext, "pbm") == 0) { image->format = 1; image->kind = 2; return; }
    if (std::strcmp(ext, "pgm") == 0) { image->format = 1; image->kind = 1; return; }
    if (std::strcmp(ext, "ppm") == 0) { image->format = 1; image->kind = 0; return; }
    if (std::strcmp(ext, "txt") == 0) { image->format = 4; return; }
    // 7 stands for the wavelet form and 6 for packets, the same values LoadWTF sets.
    if (std::strcmp(ext, "wgm") == 0 || std::strcmp(ext, "wpm") == 0) { image->format = waveletFlag ? 7 : 6; return; }
    switch (inputType) {
    case 1: image->format = 0; break;
    case 2: image->format = 1; break;
    case 3: image->format = 3; break;
    case 4: image->format = 4; break;
    case 5: image->format = 6; break;
    default: Error("SetOutputType", 24, kErrorFatal);
    }
}

} // namespace dornakell::lifting
