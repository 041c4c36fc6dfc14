/*
 * Holds a gray picture as row-major floats, fills it from raw bytes or a PGM, and writes it back
 * as bytes. New sizes pass through Allocate, and the members change only after it succeeds, so the
 * values and the two size fields stay in step. The raw reader needs the size set beforehand, while
 * ReadPgm gives an empty image the file's size through Resize. Most failures are told to the Host
 * and returned as false; a PGM header that cannot be parsed throws instead.
 */
#include "gray/Obraz.h"
#include "session/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "session/FatalError.h"
#include "session/FileBudget.h"
#include "session/FirstTouch.h"
#include "session/Texts.h"
#include "session/Threads.h"

namespace dornakell {
namespace {

void Say(Host& host, const std::string& text) {
    host.ShowMessage(text, texts::AppCaption(), MessageIcon::None);
}

// width x height zeros, or false when the size is refused or memory fails.
bool Allocate(std::vector<float>& out, long long w, long long h) {
    // The parameters are 64-bit so that the product of two int sizes cannot overflow before it is
    // compared with the limit.
    if (w < 0 || h < 0 || w * h > kMaxGrayPixels) return false;
    try {
        // A large plane's pages are faulted in on the threads first.
        ReserveFaulted(out, static_cast<size_t>(w * h));
        out.assign(static_cast<size_t>(w * h), 0.0f);
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same false as a refused size, so callers have one
        // failure path.
        return false;
    }
    return true;
}

} // namespace

Obraz::Obraz() = default;

Obraz::Obraz(int width, int height, Host& host) {
    // Tested before the height, so (-1, -1) ends as a silent 0 x 0 and not as a refused size.
    if (width == -1) return;  // 0 x 0
    if (height == -1) height = width;
    std::vector<float> data;
    if (!Allocate(data, width, height)) {
        Say(host, graytexts::CantAllocObraz(width, height));
        return;
    }
    // Reached only with the memory in hand; until here the members keep their 0 x 0 defaults.
    m_pData = std::move(data);
    m_nWidth = width;
    m_nHeight = height;
}

// When the allocation was refused the image is 0 x 0, and ReadRaw8 still runs but asks for 0
// bytes, so a second message about the file can follow.
Obraz::Obraz(const std::string& path, int width, int height, Host& host) : Obraz(width, height, host) {
    ReadRaw8(path, host);
}

Obraz::Obraz(const std::string& path, Host& host) { ReadPgm(path, host); }

Obraz::Obraz(const Obraz& other)
    : m_pData(other.m_pData), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {}

Obraz& Obraz::operator=(const Obraz& other) {
    if (this != &other) {
        m_pData = other.m_pData;
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
    }
    return *this;
}

Obraz::Obraz(Obraz&& other) noexcept
    : m_pData(std::move(other.m_pData)), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {
    // The source must not keep a size without values behind it, so it becomes a valid 0 x 0 image
    // that can be used again.
    other.m_pData.clear();
    other.m_nWidth = other.m_nHeight = 0;
}

Obraz& Obraz::operator=(Obraz&& other) noexcept {
    // Without this test, moving an image onto itself would clear its own values below.
    if (this != &other) {
        m_pData = std::move(other.m_pData);
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
        other.m_pData.clear();
        other.m_nWidth = other.m_nHeight = 0;
    }
    return *this;
}

Obraz::~Obraz() {
    m_pData.clear();
    m_pData.shrink_to_fit();
    m_nWidth = -1;
    m_nHeight = -1;
}

// The number of bytes comes from the values already allocated, not from the file, so the size has
// to be set first. A short file is reported but still counts as success.
bool Obraz::ReadRaw8(const std::string& path, Host& host) {
    const size_t n = m_pData.size();
    size_t got = 0;
    auto bytes = ReadLeadingBytes(path, n, &got);
    if (!bytes) {
        Say(host, graytexts::UnableToOpen(path));
        return false;
    }
    if (got < n) Say(host, graytexts::ReadShort(static_cast<long long>(n), path));
    for (size_t i = 0; i < n; ++i) m_pData[i] = static_cast<float>((*bytes)[i]);
    return true;
}

bool Obraz::ReadPgm(const std::string& path, Host& host) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        host.ShowMessage(" " + path, graytexts::OpenErrorCaption(), MessageIcon::Stop);
        return false;
    }
    // Closes the file on every way out, including the parse exceptions thrown below.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};

    PgmByteReader rd(f);
    auto magic = rd.ReadMagic();
    if (!magic) throw PgmParseError(graytexts::ParseError(path));
    long long v[3];
    for (long long& x : v) {
        auto n = rd.ReadNumber();
        if (!n) throw PgmParseError(graytexts::ParseError(path));
        x = *n;
    }
    // maxval is only reported; samples are not scaled by it, so a file with maximum 15 yields
    // values up to 15.0 and not 255.0.
    const long long fw = v[0], fh = v[1], maxval = v[2];

    if (m_nWidth <= 0 && m_nHeight <= 0) {
        // A short file is read with zeros, but a header that claims far more
        // than the file could ever hold is refused like a picture too large
        // for memory, before anything is allocated.
        const long long fileSize = OpenFileSize(f);
        // A negative file size counts as 0 bytes. The order of the two tests matters: Resize
        // allocates, so it may run only after the header's claim has been accepted.
        if (!FileCanJustify(static_cast<uint64_t>(fw) * static_cast<uint64_t>(fh),
                            fileSize < 0 ? 0 : static_cast<uint64_t>(fileSize)) ||
            !Resize(static_cast<int>(fw), static_cast<int>(fh))) {
            Say(host, graytexts::CantAllocImage(fw, fh));
            return false;
        }
    } else if (fw != m_nWidth || fh != m_nHeight) {
        // Only a notice: reading goes on with the image's own size. A 4 x 4 image given an 8 x 8
        // file takes 16 bytes and lays them out 4 to a row, without rescaling.
        Say(host, graytexts::DimensionConflict());
    }

    char line[64];
    // Prints the image's size, which after a conflict differs from the one in the header.
    auto typeLine = [&](const char* type) {
        std::snprintf(line, sizeof line, " is %d x %d with max gray level %lld\n", m_nWidth, m_nHeight,
                      maxval);
        return "File " + path + " is of type " + type + "," + line;
    };
    if (*magic == '5') {
        host.ConsoleOut(typeLine("PGM"));
        const long long n = static_cast<long long>(m_pData.size());
        std::vector<uint8_t> bytes;
        ReserveFaulted(bytes, static_cast<size_t>(n));
        bytes.assign(static_cast<size_t>(n), 0);
        const size_t got = ReadPixelTail(f, rd.HeaderEnd(), bytes.data(), n);
        if (static_cast<long long>(got) < n) Say(host, graytexts::ReadShort(n, path));
        // Each sample on its own: blocks of them on the threads.
        float* out = m_pData.data();
        // The block count is rounded up and the last block cut at n: 100000 values make 2 blocks,
        // the second ending at 100000 and not 131072. Blocks do not overlap, so the threads write
        // without locking.
        ParallelFor((n + 65535) / 65536, 1, [&](long long b0, long long b1) {
            const long long end = std::min(n, b1 * 65536);
            for (long long i = b0 * 65536; i < end; ++i)
                out[static_cast<size_t>(i)] = static_cast<float>(bytes[static_cast<size_t>(i)]);
        });
    } else if (*magic == '6') {
        // No samples are read, yet the result is true; an image that came in empty now has the
        // file's size and zeros.
        host.ConsoleOut(typeLine("PPM"));
        Say(host, graytexts::PpmAsPgm());
    }
    return true;
}

bool Obraz::WritePgm(const std::string& path, Host& host) const {
    safefile::AtomicFile f;
    if (!f.Open(path)) {
        Say(host, graytexts::UnableToOpen(path));
        return false;
    }
    bool ok = f.Write("P5\n#" + path + "\n" + std::to_string(m_nWidth) + " " + std::to_string(m_nHeight) + "\n255\n");
    std::vector<uint8_t> bytes(m_pData.size());
    for (size_t i = 0; i < m_pData.size(); ++i) bytes[i] = ClampToByte(m_pData[i]);
    if (ok) ok = f.Write(bytes.data(), bytes.size());
    // Commit comes only after both writes succeeded, so a failed write does not replace an
    // existing file at path.
    ok = ok && f.Commit();
    if (!ok) Say(host, texts::CannotWrite(path));
    return ok;
}

// Builds the new plane beside the old one, which is why a refusal leaves the image as it was.
// Going from 4 x 3 to 2 x 5 copies columns 0 and 1 of rows 0 to 2 and leaves rows 3 and 4 at 0.0.
bool Obraz::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<float> data;
    if (!Allocate(data, width, height)) return false;
    const int cw = std::min(width, std::max(m_nWidth, 0));
    const int ch = std::min(height, std::max(m_nHeight, 0));
    for (int y = 0; y < ch; ++y)
        std::copy_n(m_pData.begin() + static_cast<ptrdiff_t>(y) * m_nWidth, cw,
                    data.begin() + static_cast<ptrdiff_t>(y) * width);
    // The size is replaced last, because the copy above still needs the old m_nWidth to find each
    // source row.
    m_pData = std::move(data);
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

} // namespace dornakell
