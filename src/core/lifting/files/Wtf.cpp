// The W formats: W1/W2 gray/colour "packets" files with a subband layout,
// W3/W4 gray/colour "wavelet" files; samples are little-endian 32-bit floats.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lifting/files/ReaderInternal.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"

namespace dornakell::lifting {

namespace {

// Loads the W formats into float planes. LoadWTF reads the header, and its digit selects gray or
// colour and packets or wavelet; loadwgm and loadwpm both pass on to LoadW, which allocates the
// planes and reads the samples. Packets files carry a run-length coded layout between header and
// samples, which ReadLayout expands into the image. A truncated file still loads, with zeros for
// the missing samples, while garbage in the header ends the read.
void Warn(const char* where, const char* text) { Error(where, 25, kErrorWarning, text); }

// Reads the (run, value) byte pairs into the image's layout. Missing bytes
// count as 0, so pairs beyond the end of the file add nothing: only the pairs
// the file still holds are read (the count alone never sizes an allocation).
void ReadLayout(FILE* f, LiftImage* image, int pairs, const ReaderState* st) {
    image->layout = nullptr;
    // Set before the early return below, so that an image without a layout has a null pointer and
    // length 0 together.
    image->layoutLength = 0;
    const long here = std::ftell(f);
    const long left = here >= 0 && st->fileSize > here ? st->fileSize - here : 0;
    // Widened before doubling, because a large pair count times 2 would overflow an int.
    const size_t want = pairs > 0 ? static_cast<size_t>(pairs) * 2 : 0;
    std::vector<unsigned char> bytes(std::min(want, static_cast<size_t>(left)), 0);
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    // A run byte at the very end without its value is dropped.
    bytes.resize(got - got % 2);
    long long total = 0;
    // The runs are summed first to size the vector in one step: the bytes 3 1 2 0 give a total of
    // 5 and the layout 1 1 1 0 0.
    for (size_t i = 0; i < bytes.size(); i += 2) total += bytes[i];
    if (total == 0) return;  // an empty layout has no vector
    // layoutLength and the index k are ints, so a longer layout could not be addressed.
    if (total > INT_MAX) Error("vector", 15, kErrorFatal);
    // int_vector takes its first and last index, hence the - 1.
    int* layout = int_vector(0, static_cast<int>(total) - 1);
    int k = 0;
    for (size_t i = 0; i < bytes.size(); i += 2)
        for (int r = 0; r < bytes[i]; ++r) layout[k++] = bytes[i + 1];
    image->layout = layout;
    image->layoutLength = static_cast<int>(total);
}

float LittleEndianFloat(const unsigned char* b) {
    // Put together by shifts, so the result does not depend on the machine's byte order: 00 00 80
    // 3F gives 0x3F800000, which is 1.0.
    const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float v;
    // Copying the bytes avoids reading an integer through a float pointer, which the language
    // leaves undefined.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int LoadW(FILE* f, LiftImage* image, bool wavelet, ReaderState* st, bool colour) {
    const char* where = colour ? "loadwpm" : "loadwgm";
    const int planes = colour ? 3 : 1;
    const unsigned long long samples =
        static_cast<unsigned long long>(image->width) * static_cast<unsigned long long>(image->height);
    // Each sample takes 4 bytes of the file. The test stands first so that a refused size
    // allocates nothing.
    if (!detail::Justified(st, 4ULL * planes * samples) ||
        !IMG_InitMem(image, image->width, image->height, planes, colour ? 24 : 8))
        Error(where, 17, kErrorFatal);
    image->kind = colour ? 0 : 1;
    std::snprintf(image->formatText, sizeof image->formatText, colour ? "WPM, %s format.  (%ld bytes)"
                                                                      : "WGM, %s format.  (%ld bytes)",
                  wavelet ? "wavelet" : "packets", st->fileSize);
    std::snprintf(image->sizeText, sizeof image->sizeText, colour ? "%dx%d WPM." : "%dx%d WGM.", image->width,
                  image->height);
    // Has to run before the sample loop, or the layout's bytes would be read as floats.
    if (!wavelet) ReadLayout(f, image, st->pairs, st);
    const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    size_t read = 0;
    unsigned char b[4];
    for (size_t k = 0; k < n; ++k) {
        // Colour files store the three floats of a pixel side by side, so the planes are filled in
        // step.
        for (int p = 0; p < planes; ++p) {
            float v = 0.0f;
            // A float cut off by the end of the file stays 0 and is not counted.
            if (std::fread(b, 1, 4, f) == 4) {
                v = LittleEndianFloat(b);
                ++read;
            }
            image->planes[p][0][k] = v;
        }
    }
    if (read < n * planes) Warn(where, "File appears to be truncated.\n");
    if (st->garbage) {
        Warn(where, "Garbage characters in image data.");
        return 0;
    }
    return 1;
}

} // namespace

int loadwgm(FILE* f, LiftImage* image, bool wavelet, ReaderState* st) { return LoadW(f, image, wavelet, st, false); }
int loadwpm(FILE* f, LiftImage* image, bool wavelet, ReaderState* st) { return LoadW(f, image, wavelet, st, true); }

int LoadWTF(const char* fileName, LiftImage* image) {
    detail::ClearImage(image);
    // ClearImage does not reset the length, and wavelet files do not pass through ReadLayout,
    // which would.
    image->layoutLength = 0;
    ReaderState st;
    detail::FileCloser file{OpenFile(fileName, "r")};
    FILE* f = file.f;
    st.fileSize = detail::FileSize(f);
    const int m1 = detail::ReadMagic(f, 'W', '4', "LoadWTF");
    if (!m1) return 0;
    const int width = getint(f, image, &st);
    const int height = getint(f, image, &st);
    st.pairs = 0;
    if (m1 == '1' || m1 == '2') {
        st.pairs = getint(f, image, &st);
        // A packets file needs at least one pair; a header that ends early gives 0 and is refused
        // here too.
        if (st.pairs < 1) st.garbage = true;
    }
    if (st.garbage) return detail::GarbageHeader(file, image, "LoadWTF");
    image->width = width;
    image->height = height;
    image->format = m1 <= '2' ? 6 : 7;
    const bool wavelet = m1 == '3' || m1 == '4';
    // Odd digits are gray, even ones colour.
    const int ok = (m1 == '1' || m1 == '3') ? loadwgm(f, image, wavelet, &st) : loadwpm(f, image, wavelet, &st);
    file.Close();
    if (!ok) FreeLiftImage(image);
    return ok;
}

} // namespace dornakell::lifting
