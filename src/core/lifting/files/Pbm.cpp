// PBM, PGM and PPM, ASCII (P1-P3) and raw (P4-P6), into float planes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lifting/files/ReaderInternal.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"
#include "session/Threads.h"

namespace dornakell::lifting {

namespace {

// Fills an image's float planes from a portable anymap. LoadPBM reads the header, lets the magic
// digit choose loadpbm, loadpgm or loadppm, and releases the image when that loader returns 0.
// Each loader first weighs the claimed size against the file size in ReaderState, then allocates,
// then reads. Short data costs a warning and leaves zeros, while garbage makes the read fail.
// Fatal errors leave by exception, so the open file and the byte buffers sit in guards that
// release them on the way out.
void Warn(const char* where, const char* text) { Error(where, 25, kErrorWarning, text); }

const char* Mode(bool raw) { return raw ? "raw" : "ascii"; }

size_t Pixels(const LiftImage* image) {
    return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

// A zeroed tracked byte buffer, or Error(where, 13, 1).
unsigned char* ZeroBytes(size_t n, const char* where) {
    // A count of 0 is refused like a failed allocation, so a PPM without pixels ends in fatal
    // error 13. The fatal Error throws, so memset is not reached with a null pointer.
    void* p = n > 0 && n <= 3 * kMaxImageFloats ? TryMalloc(n, __LINE__, "Files/pbm") : nullptr;
    if (!p) Error(where, 13, kErrorFatal);
    std::memset(p, 0, n);
    return static_cast<unsigned char*>(p);
}

struct BytesGuard {
    unsigned char* p;
    ~BytesGuard() { if (p) Free(p); }
};

// Truncation and garbage checks after the samples; false for garbage.
bool Finish(const char* where, size_t read, size_t expected, const ReaderState* st) {
    // Too few samples is no failure: the missing ones are 0 and the picture is kept.
    if (read < expected) Warn(where, "File appears to be truncated.\n");
    if (st->garbage) {
        Warn(where, "Garbage characters in image data.");
        return false;
    }
    return true;
}

// The next n bytes of a regular file as floats, those past its end 0, read
// by the threads: each reads its own parts straight from the file into its
// own rows, so the plane's fresh pages are faulted in on every thread and no
// copy of the file is made. False (nothing done) for other files.
bool ReadBytesAsFloats(FILE* f, float* out, size_t n, size_t& read) {
    struct stat st {};
    const int fd = ::fileno(f);
    // The header was read through the stream's buffer, so the descriptor's own offset may be
    // further on. ftello gives the logical position, and pread takes absolute offsets from it
    // without moving anything the threads share.
    const off_t at = ::ftello(f);
    if (fd < 0 || at < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Only what the file holds now is read; the rest stays 0, as a short
    // read leaves it.
    const size_t there = st.st_size > at ? static_cast<size_t>(st.st_size - at) : 0;
    // With n = 150000 the rounding up below gives 3 pieces, the last one 150000 - 131072 = 18928
    // bytes long.
    constexpr size_t kPiece = size_t{1} << 16;
    std::atomic<size_t> total{0};
    ParallelFor(static_cast<long long>((n + kPiece - 1) / kPiece), 4, [&](long long p0, long long p1) {
        // One buffer serves all the pieces of this range.
        std::vector<unsigned char> buf(kPiece);
        for (long long p = p0; p < p1; ++p) {
            const size_t from = static_cast<size_t>(p) * kPiece;
            const size_t len = std::min(kPiece, n - from);
            // With 70000 bytes left in the file, the piece at 65536 wants 4464 bytes and a piece
            // beyond that wants none.
            const size_t want = from < there ? std::min(len, there - from) : 0;
            size_t got = 0;
            while (got < want) {
                // pread may deliver less than asked, so the loop goes on from got. An interrupted
                // call is repeated; any other error, or the end of the file, ends the piece early
                // and leaves the total short, which Finish then reports.
                const ssize_t r = ::pread(fd, buf.data() + got, want - got, at + static_cast<off_t>(from + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<size_t>(r);
            }
            float* dst = out + from;
            for (size_t i = 0; i < got; ++i) dst[i] = static_cast<float>(buf[i]);
            // Covers the whole rest of the piece, so each float of the plane is written even when
            // nothing was read.
            std::fill(dst + got, dst + len, 0.0f);
            total.fetch_add(got, std::memory_order_relaxed);
        }
    });
    read = total.load();
    return true;
}

} // namespace

int loadpbm(FILE* f, LiftImage* image, bool raw, ReaderState* st) {
    // Counted in pixels even for the raw form: one bit of the file becomes a
    // whole float, so its bytes would let a tiny file claim 32 x more memory.
    if (!detail::Justified(st, Pixels(image))) Error("loadpbm", 17, kErrorFatal);
    if (!IMG_InitMem(image, image->width, image->height, 1, 1)) Error("loadpbm", 17, kErrorFatal);
    image->kind = 2;
    std::snprintf(image->formatText, sizeof image->formatText, "PBM, %s format.  (%ld bytes)", Mode(raw), st->fileSize);
    std::snprintf(image->sizeText, sizeof image->sizeText, "%dx%d PBM.", image->width, image->height);
    float* out = image->planes[0][0];
    const size_t n = Pixels(image);
    if (!raw) {
        // getint counted the header's numbers too. Without this reset they would hide missing
        // samples from Finish.
        st->samples = 0;
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(getbit(f, image, st));
        return Finish("loadpbm", static_cast<size_t>(st->samples), n, st) ? 1 : 0;
    }
    bool truncated = false;
    for (int r = 0; r < image->height; ++r) {
        int byte = 0;
        for (int c = 0; c < image->width; ++c) {
            // Each row starts on a new byte and its leftmost pixel is the top bit. A width of 10
            // takes 2 bytes a row, and the low 6 bits of the second are ignored.
            if (c % 8 == 0) {
                byte = std::getc(f);
                if (byte == EOF) {
                    // The rest of the picture becomes 0 bits, and the warning is given once, after
                    // the loops.
                    byte = 0;
                    truncated = true;
                }
            }
            out[static_cast<size_t>(r) * image->width + c] = (byte & 0x80) ? 1.0f : 0.0f;
            byte = (byte << 1) & 0xFF;
        }
    }
    if (truncated) Warn("loadpbm", "File appears to be truncated.\n");
    return 1;
}

int loadpgm(FILE* f, LiftImage* image, bool raw, int maxval, ReaderState* st) {
    // Raw samples take two bytes from maxval 256 on; text samples are counted as one each.
    if (!detail::Justified(st, static_cast<unsigned long long>(Pixels(image)) * (raw && maxval >= 256 ? 2 : 1)))
        Error("loadpgm", 17, kErrorFatal);
    if (!IMG_InitMem(image, image->width, image->height, 1, 8)) Error("loadpgm", 17, kErrorFatal);
    image->kind = 1;
    std::snprintf(image->formatText, sizeof image->formatText, "PGM, %s format.  (%ld bytes)", Mode(raw), st->fileSize);
    std::snprintf(image->sizeText, sizeof image->sizeText, "%dx%d PGM.", image->width, image->height);
    const int shift = detail::Shift(maxval);
    float* out = image->planes[0][0];
    const size_t n = Pixels(image);
    size_t read = 0;
    st->samples = 0;
    if (!raw) {
        // The shift brings samples into the byte range: maxval 1023 gives a shift of 2, so 1023
        // becomes 255.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(getint(f, image, st) >> shift);
        read = static_cast<size_t>(st->samples);
    } else if (maxval < 256) {
        if (!ReadBytesAsFloats(f, out, n, read)) {
            // Taken for input that is no regular file, such as a pipe. The buffer starts zeroed,
            // so a short fread leaves zeros behind.
            BytesGuard bytes{ZeroBytes(n, "loadpgm")};
            read = std::fread(bytes.p, 1, n, f);
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(bytes.p[i]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(getword(f, st) >> shift);
        read = static_cast<size_t>(st->samples);
    }
    return Finish("loadpgm", read, n, st) ? 1 : 0;
}

int loadppm(FILE* f, LiftImage* image, bool raw, int maxval, ReaderState* st) {
    const size_t n = Pixels(image);
    // The pixel limit is tested first, so the products that follow are formed for a bounded n.
    if (n > kMaxImageFloats ||
        !detail::Justified(st, 3ULL * n * (raw && maxval >= 256 ? 2 : 1)))
        Error("loadppm", 13, kErrorFatal);
    // The file interleaves the colours, so the samples are gathered here as bytes and split into
    // planes at the end.
    BytesGuard bytes{ZeroBytes(3 * n, "loadppm")};
    if (!IMG_InitMem(image, image->width, image->height, 3, 24)) Error("loadppm", 17, kErrorFatal);
    image->kind = 0;
    std::snprintf(image->formatText, sizeof image->formatText, "PPM, %s format.  (%ld bytes)", Mode(raw), st->fileSize);
    std::snprintf(image->sizeText, sizeof image->sizeText, "%dx%d PPM.", image->width, image->height);
    const int shift = detail::Shift(maxval);
    unsigned char* buf = bytes.p;
    size_t read = 0;
    st->samples = 0;
    if (!raw) {
        for (size_t i = 0; i < 3 * n; ++i) buf[i] = static_cast<unsigned char>(getint(f, image, st) >> shift);
        read = static_cast<size_t>(st->samples);
    } else if (maxval < 256) {
        read = std::fread(buf, 1, 3 * n, f);
    } else {
        for (size_t i = 0; i < 3 * n; ++i) buf[i] = static_cast<unsigned char>(getword(f, st) >> shift);
        read = static_cast<size_t>(st->samples);
    }
    // The planes are still unfilled here; LoadPBM releases them on the 0.
    if (!Finish("loadppm", read, 3 * n, st)) return 0;
    const int m = maxval >> shift;
    // Stretches a smaller range to 0..255. For maxval 15 a sample of 7 becomes 7 * 255 / 15 = 119,
    // and samples above 15 become 255. For maxval 300 the shift is 1 and m is 150, so 75 becomes
    // 127.
    if (m < 255 && m > 0) {
        unsigned char table[256];
        for (int b = 0; b < 256; ++b) table[b] = b <= m ? static_cast<unsigned char>((b * 255) / m) : 255;
        for (size_t i = 0; i < 3 * n; ++i) buf[i] = table[buf[i]];
    }
    for (int p = 0; p < 3; ++p) {
        float* out = image->planes[p][0];
        // Byte 7 is k = 2, p = 1: the second colour of the third pixel.
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<float>(buf[3 * k + p]);
    }
    return 1;
}

int LoadPBM(const char* fileName, LiftImage* image) {
    // Has to come before OpenFile, which can throw: ReadFile then frees the image, and stale
    // pointers in it would be freed too.
    detail::ClearImage(image);
    ReaderState st;
    detail::FileCloser file{OpenFile(fileName, "r")};
    FILE* f = file.f;
    st.fileSize = detail::FileSize(f);
    const int m1 = detail::ReadMagic(f, 'P', '6', "LoadPBM");
    if (!m1) return 0;
    const int width = getint(f, image, &st);
    const int height = getint(f, image, &st);
    int maxval = 0;
    if (m1 != '1' && m1 != '4') {
        maxval = getint(f, image, &st);
        // A header that ends early lands here as well, since getint returns 0 at the end of the
        // file.
        if (maxval < 1) st.garbage = true;
    }
    // Past this point width and height lie in 0..INT_MAX: getint reads no sign and marks '-' as
    // garbage.
    if (st.garbage) return detail::GarbageHeader(file, image, "LoadPBM");
    image->width = width;
    image->height = height;
    image->format = m1 <= '3' ? 2 : 1;
    const bool raw = m1 >= '4';
    int ok = 0;
    if (m1 == '1' || m1 == '4') ok = loadpbm(f, image, raw, &st);
    else if (m1 == '2' || m1 == '5') ok = loadpgm(f, image, raw, maxval, &st);
    else ok = loadppm(f, image, raw, maxval, &st);
    // Close also clears the pointer, so the guard's destructor does not close the file again.
    file.Close();
    if (!ok) FreeLiftImage(image);
    return ok;
}

} // namespace dornakell::lifting
