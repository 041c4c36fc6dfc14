/*
 * Loads binary PGM pictures, and plain leading bytes, through stdio. LoadPgmBytes runs one
 * PgmByteReader over the header and then takes the pixels from the tail of the same FILE*. The
 * reader's push-back slot and the file position together say where the header ended, so HeaderEnd
 * has to be asked before anything seeks away. Trouble is shown through the Host, and loading goes
 * on with substitute values where it can.
 */
#include "gray/PgmFile.h"

#include <cmath>
#include <cstdio>

#include "session/FileBudget.h"
#include "session/FirstTouch.h"
#include "session/Texts.h"

namespace dornakell {
namespace {

void Say(Host& host, const std::string& text) {
    host.ShowMessage(text, texts::AppCaption(), MessageIcon::None);
}

} // namespace

long long OpenFileSize(std::FILE* f) {
    long long here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    long long size = ftello(f);
    // HeaderEnd works from the current position, so measuring the size between header and pixels
    // must not move it.
    fseeko(f, here, SEEK_SET);
    return size;
}

size_t ReadPixelTail(std::FILE* f, long long headerEnd, uint8_t* dst, long long n) {
    const long long size = OpenFileSize(f);
    // With n = 12, a 20-byte file is read from offset 8 and a 10-byte one from headerEnd. An
    // unknown size (-1) also falls back to headerEnd.
    const long long from = size >= n ? size - n : headerEnd;
    if (n <= 0 || from < 0 || fseeko(f, from, SEEK_SET) != 0) return 0;
    return std::fread(dst, 1, static_cast<size_t>(n), f);
}

int PgmByteReader::Get() {
    // Empty is -2 and not -1, so that a pushed-back end of file is handed out again as -1.
    if (m_back != -2) {
        int c = m_back;
        m_back = -2;
        return c;
    }
    if (m_read >= kMaxHeaderBytes) return -1;
    ++m_read;
    int c = std::fgetc(m_file);
    return c == EOF ? -1 : c;
}

void PgmByteReader::Unget(int c) { m_back = c; }

long long PgmByteReader::HeaderEnd() const {
    const long long pos = ftello(m_file);
    // The pushed-back byte has already been taken from the file. A blank there is the separator,
    // so the pixels start at pos; any other byte is the first pixel, one earlier.
    const bool blank = m_back == ' ' || (m_back >= '\t' && m_back <= '\r');
    return (m_back >= 0 && !blank) ? pos - 1 : pos;
}

int PgmByteReader::SkipComments(int c) {
    while (c == '#') {
        do c = Get(); while (c >= 0 && c != '\n');
        if (c < 0) break;  // the end of the file also ends a comment
        do c = Get(); while (c >= 0 && c < 0x20);
    }
    return c;
}

void PgmByteReader::SkipBlanksAndComments() {
    int c;
    do c = Get(); while (c >= 0 && c <= 0x20);
    Unget(SkipComments(c));
}

std::optional<long long> PgmByteReader::ReadNumber() {
    SkipBlanksAndComments();
    // A space can still come first here, because SkipComments stops at it after a comment line.
    int c = Get();
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = Get();
    if (c < '0' || c > '9') {
        Unget(c);
        return std::nullopt;
    }
    long long v = 0;
    while (c >= '0' && c <= '9') {
        // Digits past the limit are consumed but no longer counted: 9999999999 becomes 2147483647,
        // and v * 10 cannot overflow.
        if (v < 0x7fffffffLL) v = v * 10 + (c - '0');
        if (v > 0x7fffffffLL) v = 0x7fffffffLL;
        c = Get();
    }
    Unget(c);
    return v;
}

std::optional<int> PgmByteReader::ReadMagic() {
    int c = ' ';
    while (c != 'P' && c != '#') {
        c = Get();
        if (c < 0) return std::nullopt;  // no "P": a parse error, not an endless search
    }
    // After a comment the byte returned is the "P" itself, so it is dropped: "#x\nP5" gives '5'.
    SkipComments(c);
    return Get();
}

PgmBytes LoadPgmBytes(const std::string& path, Host& host) {
    PgmBytes r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Say(host, graytexts::UnableToOpen(path));
        return r;
    }
    r.opened = true;
    PgmByteReader rd(f);
    auto magic = rd.ReadMagic();
    if (!magic) {
        Say(host, graytexts::InternalFileError());
        r.width = r.height = r.maxval = 1;
        std::fclose(f);
        return r;
    }
    r.format = *magic;
    long long* fields[3] = {&r.width, &r.height, &r.maxval};
    for (long long* field : fields) {
        auto n = rd.ReadNumber();
        // The offending byte was put back, so a letter here makes the remaining fields fail too,
        // each with its own message.
        if (!n) {
            Say(host, graytexts::InternalFileError());
            *field = 1;
        } else {
            *field = *n;
        }
    }
    // Formats other than '5' and '6' return their header numbers without pixels or a message.
    if (r.format == '5') {
        const long long n = r.width * r.height;  // each at most 0x7fffffff: no overflow
        const long long fileSize = OpenFileSize(f);
        // Short files give zeros, but not absurdly short ones: such a header
        // is refused like a picture too large for memory.
        if (n > kMaxGrayPixels ||
            !FileCanJustify(static_cast<uint64_t>(n), fileSize < 0 ? 0 : static_cast<uint64_t>(fileSize))) {
            Say(host, texts::OutOfMemory());
        } else {
            ReserveFaulted(r.pixels, static_cast<size_t>(n));  // a large picture's pages faulted in on the threads
            r.pixels.assign(static_cast<size_t>(n), 0);
            r.hasPixels = true;
            // The pixels are the last n bytes; a file shorter than that is
            // read from where the header ended and the rest stays 0.
            const size_t got = ReadPixelTail(f, rd.HeaderEnd(), r.pixels.data(), n);
            // A short read is only reported; hasPixels stays true.
            if (static_cast<long long>(got) < n) Say(host, graytexts::ReadShort(n, path));
        }
    } else if (r.format == '6') {
        Say(host, graytexts::PpmAsPgmOpen());
    }
    std::fclose(f);
    return r;
}

std::optional<std::vector<uint8_t>> ReadLeadingBytes(const std::string& path, size_t count,
                                                     size_t* got) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // On this path *got is left unchanged.
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes(count, 0);
    size_t n = count ? std::fread(bytes.data(), 1, count, f) : 0;
    std::fclose(f);
    if (got) *got = n;
    return bytes;
}

namespace graytexts {
std::string CantAllocObraz(long long w, long long h) {
    return "Can't allocate memory for Obraz of size " + std::to_string(w) + " by " +
           std::to_string(h) + "\n";
}
std::string CantAllocImage(long long w, long long h) {
    return "Can't allocate memory for image of size " + std::to_string(w) + " by " +
           std::to_string(h) + "\n";
}
std::string UnableToOpen(const std::string& path) { return "Unable to open file " + path + "\n"; }
std::string ReadShort(long long n, const std::string& path) {
    return "Read < " + std::to_string(n) + " chars when loading file " + path + "\n";
}
std::string ParseError(const std::string& path) { return path + "\nError parsing file!"; }
}  // namespace graytexts

} // namespace dornakell
