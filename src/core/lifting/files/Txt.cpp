// The TXT format: "TXT", optional '#' comment lines, "width height", one
// more integer, then the samples as text numbers, row by row.
#include "lifting/files/ReaderInternal.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"

namespace dornakell::lifting {

int LoadTXT(const char* fileName, LiftImage* image) {
    detail::ClearImage(image);
    ReaderState st;
    detail::FileCloser file{OpenFile(fileName, "r")};
    FILE* f = file.f;
    st.fileSize = detail::FileSize(f);
    // Only an end of file counts as failure here; the failing read is released.
    auto readError = [&]() {
        file.Close();
        FreeLiftImage(image);
        Error("LoadTXT", 20, kErrorWarning);
        return 0;
    };
    if (std::fscanf(f, "TXT ") == EOF) return readError();
    const int more = GetComment(f, image, &st);
    if (more == 0) {
        file.Close();
        FreeLiftImage(image);
        Error("LoadTXT", 25, kErrorWarning, "Premature end-of-file!\n");
        return 0;
    }
    if (st.garbage) {
        file.Close();
        FreeLiftImage(image);
        Error("LoadTXT", 25, kErrorWarning, "Garbage characters in image data.");
        return 0;
    }
    int width = 0, height = 0, unused = 0;
    if (std::fscanf(f, "%d %d\n", &width, &height) != 2) return readError();
    if (std::fscanf(f, "%d\n", &unused) != 1) return readError();
    if (width < 0 || height < 0) return readError();
    if (!detail::Justified(&st, static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height)) ||
        !IMG_InitMem(image, width, height, 1, 8))
        Error("loadpbm", 17, kErrorFatal);
    image->format = 4;
    image->kind = 1;
    std::snprintf(image->formatText, sizeof image->formatText, "TXT, %s format.  (%ld bytes)", "ascii", st.fileSize);
    std::snprintf(image->sizeText, sizeof image->sizeText, "%dx%d TXT", width, height);
    float* out = image->planes[0][0];
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    float last = 0.0f;
    size_t i = 0;
    for (; i < n; ++i) {
        float v = 0.0f;
        const int got = std::fscanf(f, "%f ", &v);
        if (got == EOF) break;
        if (got != 1) return readError();
        out[i] = last = v;
    }
    // At the end of the file the remaining samples repeat the last value read.
    for (; i < n; ++i) out[i] = last;
    return 1;
}

} // namespace dornakell::lifting
