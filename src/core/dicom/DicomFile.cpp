#include "dicom/DicomFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dicom/Codecs.h"
#include "dicom/DataSetWalk.h"
#include "dicom/J2kFrame.h"
#include "session/FdIo.h"
#include "session/FileBudget.h"
#include "session/Threads.h"

namespace dornakell::dicom {

namespace {

using walk::Tag;

// Largest picture read: as the gray readers (2^28 samples).
constexpr uint64_t kMaxSamples = uint64_t(1) << 28;

struct SyntaxName {
    const char* uid;
    const char* name;
};
const SyntaxName kSyntaxes[] = {
    {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
    {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
    {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
    {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian"},
    {"1.2.840.10008.1.2.4.50", "JPEG Baseline (Process 1)"},
    {"1.2.840.10008.1.2.4.51", "JPEG Extended (Process 2 & 4)"},
    {"1.2.840.10008.1.2.4.57", "JPEG Lossless (Process 14)"},
    {"1.2.840.10008.1.2.4.70", "JPEG Lossless (Process 14, Selection Value 1)"},
    {"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless"},
    {"1.2.840.10008.1.2.4.81", "JPEG-LS Near-Lossless"},
    {"1.2.840.10008.1.2.4.90", "JPEG 2000 (Lossless Only)"},
    {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
    {"1.2.840.10008.1.2.5", "RLE Lossless"},
};
const SyntaxName kKnownOthers[] = {
    {"1.2.840.10008.1.2.4.100", "MPEG2 Main Profile / Main Level"},
    {"1.2.840.10008.1.2.4.101", "MPEG2 Main Profile / High Level"},
    {"1.2.840.10008.1.2.4.102", "MPEG-4 AVC/H.264 High Profile"},
    {"1.2.840.10008.1.2.4.103", "MPEG-4 AVC/H.264 BD-compatible High Profile"},
    {"1.2.840.10008.1.2.4.92", "JPEG 2000 Part 2 Multi-component (Lossless Only)"},
    {"1.2.840.10008.1.2.4.93", "JPEG 2000 Part 2 Multi-component"},
    {"1.2.840.10008.1.2.4.94", "JPIP Referenced"},
    {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 (Lossless Only)"},
    {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
};

std::string Name(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

struct Header {
    const walk::DataSet& ds;
    const std::map<uint32_t, walk::Element>& els;

    const walk::Element* Find(uint32_t tag) const
    {
        auto it = els.find(tag);
        return it == els.end() ? nullptr : &it->second;
    }
    std::string Str(uint32_t tag) const
    {
        const walk::Element* e = Find(tag);
        return e ? walk::Text(ds, *e) : std::string();
    }
    std::vector<double> Numbers(uint32_t tag) const
    {
        std::vector<double> out;
        const walk::Element* e = Find(tag);
        if (!e) return out;
        for (const std::string& s : walk::Texts(ds, *e)) {
            if (s.empty()) continue;
            char* endp = nullptr;
            const double v = std::strtod(s.c_str(), &endp);
            if (endp != s.c_str() && std::isfinite(v)) out.push_back(v);
        }
        return out;
    }
    // A US (or SS) value: in implicit files, and in explicit ones of those VRs.
    bool Us(uint32_t tag, size_t index, uint16_t* v) const
    {
        const walk::Element* e = Find(tag);
        return e && walk::U16(ds, *e, index, v);
    }
};

void ReadWindows(const Header& h, DeepHeader* out)
{
    const std::vector<double> c = h.Numbers(Tag(0x0028, 0x1050));
    const std::vector<double> w = h.Numbers(Tag(0x0028, 0x1051));
    std::vector<std::string> ex;
    if (const walk::Element* e = h.Find(Tag(0x0028, 0x1055))) ex = walk::Texts(h.ds, *e);
    for (size_t i = 0; i < std::min(c.size(), w.size()); ++i)
        out->windows.push_back({c[i], w[i], i < ex.size() ? ex[i] : std::string()});
    if (out->voiLutFunction.empty()) out->voiLutFunction = h.Str(Tag(0x0028, 0x1056));
}

void ReadLuts(const Header& h, const walk::Element& seq, bool isSigned, DeepHeader* out)
{
    if (!seq.items) return;
    for (const auto& item : *seq.items) {
        Header ih{h.ds, item};
        uint16_t n, first, bits;
        const walk::Element* data = ih.Find(Tag(0x0028, 0x3006));
        if (!ih.Us(Tag(0x0028, 0x3002), 0, &n) || !ih.Us(Tag(0x0028, 0x3002), 1, &first) ||
            !ih.Us(Tag(0x0028, 0x3002), 2, &bits) || !data)
            continue;
        VoiLut lut;
        const size_t entries = n == 0 ? 65536 : n;
        lut.firstMapped = isSigned ? int32_t(int16_t(first)) : int32_t(first);
        lut.bits = bits < 1 || bits > 16 ? 16 : bits;
        if (data->length == entries && lut.bits <= 8) {
            // 8-bit entries packed one a byte (seen in older files)
            const uint8_t* p = h.ds.bytes.data() + data->offset;
            lut.data.assign(p, p + entries);
        } else {
            const size_t have = size_t(data->length / 2);
            const size_t k = std::min(have, entries);
            lut.data.resize(k);
            for (size_t i = 0; i < k; ++i) walk::U16(h.ds, *data, i, &lut.data[i]);
        }
        lut.explanation = ih.Str(Tag(0x0028, 0x3003));
        if (!lut.data.empty()) out->voiLuts.push_back(std::move(lut));
    }
}

// The frame-level display facts of an enhanced multi-frame file, when the
// top level has none: the shared functional groups, else the first frame's.
void ReadFunctionalGroups(const Header& top, DeepHeader* out)
{
    for (uint32_t groups : {Tag(0x5200, 0x9229), Tag(0x5200, 0x9230)}) {
        const walk::Element* g = top.Find(groups);
        if (!g || !g->items || g->items->empty()) continue;
        Header gh{top.ds, g->items->front()};
        if (out->windows.empty())
            if (const walk::Element* voi = gh.Find(Tag(0x0028, 0x9132)); voi && voi->items && !voi->items->empty())
                ReadWindows(Header{top.ds, voi->items->front()}, out);
        if (!out->hasRescale)
            if (const walk::Element* pv = gh.Find(Tag(0x0028, 0x9145)); pv && pv->items && !pv->items->empty()) {
                Header ph{top.ds, pv->items->front()};
                const auto s = ph.Numbers(Tag(0x0028, 0x1053)), i = ph.Numbers(Tag(0x0028, 0x1052));
                if (!s.empty() && !i.empty()) {
                    out->rescaleSlope = s[0];
                    out->rescaleIntercept = i[0];
                    out->hasRescale = true;
                }
            }
    }
}

// What the decoding process hands back.
struct Decoded {
    bool ok = false;
    std::string why;
    int gba = 0, gbs = 0;
    bool planar = false;
    std::string photometric;
    std::vector<uint16_t> words;   // 16-bit grey: the first frame
    std::vector<uint8_t> bytes;    // everything else: the first frame
};

struct DecodedHead {
    int32_t status;   // 0 done; else the step that failed
    int32_t gba, gbs, spp, planar;
    uint32_t dims[2];
    uint64_t frameBytes;
    char photometric[32];
};

void ChildFault(int sig) { ::_exit(128 + sig); }

#if defined(__SANITIZE_ADDRESS__)
#define DK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DK_UNDER_ASAN 1
#endif
#endif

// GDCM sizes its buffers from what the file says before anything checks
// it: the decoding process may take what the file can justify (three times:
// the compressed copy, the decoder's planes, the frame) beyond what it
// already maps, and no more; the stacks of the decoder's threads come on
// top (each reserves the default stack size, whatever the file). (The
// address sanitizer maps terabytes of shadow, so there the fuzzer's and the
// sanitizer's own limits do it.)
void LimitChildMemory(uint64_t fileSize, int threads)
{
#ifndef DK_UNDER_ASAN
    long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages <= 0) return;
    // The JPEG 2000 decoder runs a thread pool; glibc would give each
    // contending thread an arena of its own, reserving 64-128 MB of address
    // space apiece, and the decode would then fail the limit only on a busy
    // machine. One arena keeps the reservations what the data needs.
    ::mallopt(M_ARENA_MAX, 1);
    // The parent's large buffers freed before the fork raised malloc's
    // threshold for mapping a block of its own (to 12-27 MB for a full-field
    // frame); the decoder's many blocks below it would then come from the
    // one heap, whose holes stay resident: 20 MB more at the peak with
    // sixteen threads. Its own default again.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const uint64_t mapped = uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t justified = 64 * fileSize + (uint64_t(16) << 20);
    struct rlimit lim {};
    uint64_t stack = uint64_t(8) << 20;
    if (::getrlimit(RLIMIT_STACK, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur > 0)
        stack = std::min<uint64_t>(lim.rlim_cur, uint64_t(64) << 20);
    const uint64_t stacks = uint64_t(std::max(threads, 1)) * (stack + (uint64_t(1) << 20));
    lim.rlim_cur = lim.rlim_max = rlim_t(mapped + 3 * justified + stacks + (uint64_t(256) << 20));
    ::setrlimit(RLIMIT_AS, &lim);
#else
    (void)fileSize;
    (void)threads;
#endif
}

// The JPEG 2000 decoder's threads for one frame: the program's setting, at
// most 32 (more gain little on one frame, and each reserves a stack within
// the decoding process's memory limit).
int DecoderThreads() { return std::min(ThreadCount(), 32); }

// The child's side of a grey JPEG 2000 frame: the codestream read from the
// file's fragments is decoded and the samples go down the pipe a block at a
// time. Returns whether all of it went. On one thread Grok decodes (about
// 5 % less processor time than openjpeg for a full-field frame), openjpeg
// when Grok refuses the stream before handing anything on; with several,
// openjpeg (its threads finish a frame sooner than Grok's on a busy
// machine, and it holds less memory). The values are the same.
bool DecodeJ2kChild(const codecs::Table& decoders, int fd, const std::string& path, const j2k::Fragments& parts,
                    uint32_t cols, uint32_t rows, int bitsAllocated, const std::string& photometric,
                    J2kRoute route)
{
    DecodedHead head{};
    head.status = 1;
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool sent = false;
    const j2k::Ready ready = [&](const j2k::Frame& f) {
        head.status = 0;
        head.gba = f.bitsAllocated;
        head.gbs = f.precision;
        head.spp = 1;
        head.planar = 0;
        head.dims[0] = cols;
        head.dims[1] = rows;
        head.frameBytes = uint64_t(cols) * rows * uint64_t(f.bitsAllocated / 8);
        std::snprintf(head.photometric, sizeof head.photometric, "%s", photometric.c_str());
        sent = true;
        return WriteAll(fd, &head, sizeof head);
    };
    const j2k::Sink sink = [&](const void* data, size_t bytes) { return WriteAll(fd, data, bytes); };
    const int threads = DecoderThreads();
    const bool grok = route == J2kRoute::Grok || (route == J2kRoute::Default && threads <= 1);
    bool ok = false;
    if (in >= 0 && grok) ok = decoders.j2kDecodeGrok(in, parts, cols, rows, bitsAllocated, threads, ready, sink);
    if (in >= 0 && !ok && !sent && route != J2kRoute::Grok)
        ok = decoders.j2kDecodeOpenJpeg(in, parts, cols, rows, bitsAllocated, threads, ready, sink);
    if (in >= 0) ::close(in);
    if (!sent) {
        head.status = 1;
        ok = WriteAll(fd, &head, sizeof head);
    }
    return ok;
}

// The child's side: GDCM reads the file and decodes it (or Grok and
// openjpeg, for parts); the first frame goes down the pipe. Never returns.
[[noreturn]] void DecodeChild(const codecs::Table& decoders, int fd, const std::string& path, uint64_t fileSize,
                              const j2k::Fragments* parts, uint32_t cols, uint32_t rows, int bitsAllocated,
                              const std::string& photometric, J2kRoute route)
{
    // A fault in the decoder ends this process quietly: no handler of the
    // parent (a crash reporter, a fuzzer's) is to take it for its own.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
        struct sigaction sa {};
        sa.sa_handler = ChildFault;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    // The count this process's memory limit is worked out for stays its
    // count, whatever a batch hands out meanwhile (SetThreadCountSource).
    SetThreadCount(ThreadCount());
    // Grok's threads, and openjpeg's when it takes over.
    LimitChildMemory(fileSize, parts ? 2 * DecoderThreads() + 1 : 1);
    if (parts) {
        const bool ok = DecodeJ2kChild(decoders, fd, path, *parts, cols, rows, bitsAllocated, photometric, route);
        ::close(fd);
        ::_exit(ok ? 0 : 5);
    }
    codecs::GdcmFrames f;
    decoders.gdcmDecode(
        path, [&](uint64_t len) { return FileCanJustify(len, fileSize) && len <= (uint64_t(1) << 31); }, &f);
    DecodedHead head{};
    head.status = f.status;
    head.gba = f.bitsAllocated;
    head.gbs = f.bitsStored;
    head.spp = f.samplesPerPixel;
    head.planar = f.planar;
    head.dims[0] = f.cols;
    head.dims[1] = f.rows;
    head.frameBytes = f.frameBytes;
    std::snprintf(head.photometric, sizeof head.photometric, "%s", f.photometric.c_str());
    const std::vector<char>& buffer = f.buffer;
    bool ok = WriteAll(fd, &head, sizeof head);
    if (ok && head.status == 0) ok = WriteAll(fd, buffer.data(), size_t(head.frameBytes));
    ::close(fd);
    ::_exit(ok ? 0 : 5);
}

// GDCM decodes in a child process: it trusts what a codestream says (a JPEG
// 2000 stream of other sizes than the header writes past its buffer) and its
// own assertions end the process, so a file that breaks it must break only
// the child. The parent gets the first frame, or a reason.
Decoded DecodeIsolated(const codecs::Table& decoders, const std::string& path, uint32_t cols, uint32_t rows,
                       uint32_t spp, uint64_t fileSize, const j2k::Fragments* parts, int bitsAllocated,
                       const std::string& photometric, J2kRoute route)
{
    Decoded d;
    d.why = "the pixel data cannot be decoded";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return d;
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);   // fewer switches for a large frame (best effort)
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return d;
    }
    if (pid == 0) {
        ::close(fds[0]);
        DecodeChild(decoders, fds[1], path, fileSize, parts, cols, rows, bitsAllocated, photometric, route);
    }
    ::close(fds[1]);
    DecodedHead head{};
    bool ok = ReadAll(fds[0], &head, sizeof head);
    if (ok && head.status == 0) {
        const uint64_t want = uint64_t(cols) * rows * spp * uint64_t(head.gba / 8);
        if (head.dims[0] != cols || head.dims[1] != rows || uint32_t(head.spp) != spp || head.frameBytes != want) {
            d.why = "the pixel data does not match its header";
            ok = false;
        } else if (head.gba == 16 && spp == 1) {
            d.words.resize(size_t(want / 2));
            ok = ReadAll(fds[0], d.words.data(), size_t(want));
        } else {
            d.bytes.resize(size_t(want));
            ok = ReadAll(fds[0], d.bytes.data(), size_t(want));
        }
    } else if (ok) {
        d.why = head.status == 2 ? "the frames promise more than the file can hold"
                                 : "the pixel data cannot be decoded";
        ok = false;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFSIGNALED(status)) d.why = "the decoder failed on the pixel data";
        ok = false;
    }
    if (!ok) {
        d.words.clear();
        d.bytes.clear();
        return d;
    }
    d.gba = head.gba;
    d.gbs = head.gbs;
    d.planar = head.planar != 0;
    d.photometric = head.photometric;
    d.ok = true;
    return d;
}

// The codestream's own header against the DICOM header, before any decoder
// sees it: the decoders size their buffers from the codestream (GDCM then
// copies it into one of the DICOM header's size). Empty when they agree or
// the stream's header cannot be found (the decoder then decides).
std::string CheckCodestream(const std::string& ts, const uint8_t* p, uint64_t n, uint32_t cols, uint32_t rows,
                            uint32_t spp, uint32_t bitsAllocated)
{
    auto be16 = [&](uint64_t o) { return uint32_t(p[o]) << 8 | p[o + 1]; };
    auto be32 = [&](uint64_t o) { return be16(o) << 16 | be16(o + 2); };
    const bool j2k = ts == "1.2.840.10008.1.2.4.90" || ts == "1.2.840.10008.1.2.4.91";
    const bool rle = ts == "1.2.840.10008.1.2.5";
    if (j2k) {
        for (uint64_t o = 0; o + 4 <= n && o < 4096; ++o) {
            if (p[o] != 0xFF || p[o + 1] != 0x4F || p[o + 2] != 0xFF || p[o + 3] != 0x51) continue;
            const uint64_t siz = o + 4;   // Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, tiles, Csiz
            if (siz + 38 > n) return "its JPEG 2000 stream is cut short";
            const uint32_t x = be32(siz + 4), y = be32(siz + 8), x0 = be32(siz + 12), y0 = be32(siz + 16);
            const uint32_t c = be16(siz + 36);
            if (x < x0 || y < y0 || x - x0 != cols || y - y0 != rows || c != spp)
                return "its JPEG 2000 stream holds another picture (" + std::to_string(x - x0) + " x " +
                       std::to_string(y - y0) + ", " + std::to_string(c) + " components) than its header";
            if (siz + 38 + 3 * uint64_t(c) > n) return "its JPEG 2000 stream is cut short";
            for (uint32_t k = 0; k < c; ++k) {
                const uint8_t* comp = p + siz + 38 + 3 * k;
                if ((comp[0] & 0x7F) + 1u > 16 || comp[1] != 1 || comp[2] != 1)
                    return "its JPEG 2000 stream has components this reader does not take";
            }
            return "";
        }
        return "";
    }
    if (rle) {
        if (n < 64) return "its RLE header is cut short";
        const uint32_t segments = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (segments != spp * (bitsAllocated / 8)) return "its RLE header has " + std::to_string(segments) + " segments";
        uint32_t last = 64;
        for (uint32_t k = 0; k < segments; ++k) {
            const uint8_t* q = p + 4 + 4 * k;
            const uint32_t off = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
            if (off < last || off > n) return "its RLE segments lie outside the fragment";
            last = off;
        }
        return "";
    }
    // JPEG and JPEG-LS: the frame header (SOFn, or SOF55 for JPEG-LS).
    uint64_t o = 0;
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return "its JPEG stream does not start with SOI";
    o = 2;
    while (o + 4 <= n) {
        if (p[o] != 0xFF) return "";   // not a marker where one belongs: the decoder decides
        const uint8_t m = p[o + 1];
        if (m == 0xFF) { ++o; continue; }
        const uint32_t len = be16(o + 2);
        const bool sof = (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xF7;
        if (sof) {
            if (o + 10 > n) return "its JPEG stream is cut short";
            const uint32_t precision = p[o + 4], y = be16(o + 5), x = be16(o + 7), c = p[o + 9];
            if (x != cols || (y != rows && y != 0) || c != spp || precision > 16 || precision < 2)
                return "its JPEG stream holds another picture (" + std::to_string(x) + " x " + std::to_string(y) +
                       ", " + std::to_string(c) + " components, " + std::to_string(precision) + " bits) than its header";
            return "";
        }
        if (m == 0xDA) return "";       // scan before any frame header: the decoder decides
        o += 2 + len;
    }
    return "";
}

ReadResult Fail(const std::string& path, const std::string& why)
{
    ReadResult r;
    r.error = "DICOM file " + Name(path) + ": " + why;
    return r;
}

} // namespace

bool LooksLikeDicom(const uint8_t* data, size_t size)
{
    return size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0;
}

bool LooksLikeDicom(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[132];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return LooksLikeDicom(head, got);
}

bool TransferSyntaxSupported(const std::string& uid)
{
    for (const auto& s : kSyntaxes)
        if (uid == s.uid) return true;
    return false;
}

std::string TransferSyntaxName(const std::string& uid)
{
    for (const auto& s : kSyntaxes)
        if (uid == s.uid) return s.name;
    for (const auto& s : kKnownOthers)
        if (uid == s.uid) return s.name;
    return "";
}

ReadResult ReadDicom(const std::string& path, J2kRoute route)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) return Fail(path, "cannot be opened");
    if (!LooksLikeDicom(path)) return Fail(path, "not a DICOM file (no \"DICM\" at byte 128)");

    walk::DataSet ds = walk::Walk(path, size);
    if (!ds.error.empty()) return Fail(path, ds.error);
    const std::string tsName = TransferSyntaxName(ds.transferSyntax);
    if (!TransferSyntaxSupported(ds.transferSyntax))
        return Fail(path, "transfer syntax " + ds.transferSyntax + (tsName.empty() ? "" : " (" + tsName + ")") +
                              " is not supported");

    Header h{ds, ds.top};
    ReadResult r;
    DeepHeader& dh = r.picture.header;
    dh.kind = SourceKind::Dicom;
    dh.transferSyntax = ds.transferSyntax;
    dh.transferSyntaxName = tsName;

    uint16_t rows = 0, cols = 0, ba = 0, bs = 0, hb = 0, pr = 0, spp = 1;
    if (!h.Us(Tag(0x0028, 0x0010), 0, &rows) || !h.Us(Tag(0x0028, 0x0011), 0, &cols))
        return Fail(path, "no picture in it (no Rows or Columns)");
    if (!h.Find(Tag(0x7FE0, 0x0010))) return Fail(path, "no pixel data in it");
    if (!h.Us(Tag(0x0028, 0x0100), 0, &ba)) return Fail(path, "no BitsAllocated in it");
    if (!h.Us(Tag(0x0028, 0x0101), 0, &bs)) bs = ba;
    if (!h.Us(Tag(0x0028, 0x0102), 0, &hb)) hb = uint16_t(bs ? bs - 1 : 0);
    h.Us(Tag(0x0028, 0x0103), 0, &pr);
    h.Us(Tag(0x0028, 0x0002), 0, &spp);
    if (rows == 0 || cols == 0) return Fail(path, "an empty picture (" + std::to_string(cols) + " x " + std::to_string(rows) + ")");
    if (ba != 8 && ba != 16) return Fail(path, "BitsAllocated " + std::to_string(ba) + " is not supported (8 or 16)");
    if (bs < 1 || bs > ba) return Fail(path, "BitsStored " + std::to_string(bs) + " does not fit BitsAllocated " + std::to_string(ba));
    if (hb < bs - 1 || hb >= ba) return Fail(path, "HighBit " + std::to_string(hb) + " does not fit BitsStored " + std::to_string(bs));
    if (pr > 1) return Fail(path, "PixelRepresentation " + std::to_string(pr) + " is not 0 or 1");
    std::string photometric = h.Str(Tag(0x0028, 0x0004));
    if (photometric.empty()) photometric = spp == 3 ? "RGB" : "MONOCHROME2";
    if (spp == 1) {
        if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2")
            return Fail(path, "photometric interpretation " + photometric + " is not supported");
    } else if (spp == 3) {
        if (photometric != "RGB" && photometric.rfind("YBR_", 0) != 0)
            return Fail(path, "photometric interpretation " + photometric + " is not supported");
        if (ba != 8) return Fail(path, "colour of " + std::to_string(ba) + " bits a sample is not supported");
    } else {
        return Fail(path, "SamplesPerPixel " + std::to_string(spp) + " is not supported");
    }
    int frames = 1;
    if (auto nf = h.Numbers(Tag(0x0028, 0x0008)); !nf.empty()) {
        if (nf[0] < 1 || nf[0] > 1e6) return Fail(path, "NumberOfFrames " + h.Str(Tag(0x0028, 0x0008)) + " is absurd");
        frames = int(nf[0]);
    }
    const uint64_t pixels = uint64_t(rows) * cols;
    const uint64_t frameBytes = pixels * spp * (ba / 8);
    if (pixels * spp > kMaxSamples || !FileCanJustify(frameBytes, size))
        return Fail(path, "the header promises " + std::to_string(cols) + " x " + std::to_string(rows) +
                              " pixels, more than the file can hold");
    const walk::Element& pix = ds.top.at(Tag(0x7FE0, 0x0010));
    const bool encapsulated = !pix.fragments.empty();
    if (!encapsulated) {
        if (pix.length < frameBytes)
            return Fail(path, "the pixel data holds " + std::to_string(pix.length) + " bytes, the header promises " +
                                  std::to_string(frameBytes));
        if (ds.transferSyntax.rfind("1.2.840.10008.1.2.4", 0) == 0 || ds.transferSyntax == "1.2.840.10008.1.2.5")
            return Fail(path, "the pixel data of a compressed transfer syntax is not encapsulated");
    } else if (ds.transferSyntax == "1.2.840.10008.1.2" || ds.transferSyntax == "1.2.840.10008.1.2.1" ||
               ds.transferSyntax == "1.2.840.10008.1.2.2" || ds.transferSyntax == "1.2.840.10008.1.2.1.99") {
        return Fail(path, "encapsulated pixel data in an uncompressed transfer syntax");
    }

    dh.bitsAllocated = ba;
    dh.bitsStored = bs;
    dh.highBit = hb;
    dh.isSigned = pr == 1;
    dh.maxval = uint32_t((uint64_t(1) << bs) - 1);
    dh.photometric = photometric;
    dh.samplesPerPixel = spp;
    dh.frames = frames;
    {
        const auto s = h.Numbers(Tag(0x0028, 0x1053)), i = h.Numbers(Tag(0x0028, 0x1052));
        if (!s.empty() && !i.empty() && s[0] != 0.0) {
            dh.rescaleSlope = s[0];
            dh.rescaleIntercept = i[0];
            dh.hasRescale = true;
        }
    }
    ReadWindows(h, &dh);
    if (const walk::Element* seq = h.Find(Tag(0x0028, 0x3010))) ReadLuts(h, *seq, dh.isSigned, &dh);
    ReadFunctionalGroups(h, &dh);
    uint16_t pad;
    if (h.Us(Tag(0x0028, 0x0120), 0, &pad))
        dh.paddingValue = dh.isSigned ? int32_t(int16_t(pad)) : int32_t(pad);
    if (h.Us(Tag(0x0028, 0x0121), 0, &pad))
        dh.paddingRangeLimit = dh.isSigned ? int32_t(int16_t(pad)) : int32_t(pad);
    dh.presentationIntent = h.Str(Tag(0x0008, 0x0068));
    dh.manufacturer = h.Str(Tag(0x0008, 0x0070));
    dh.laterality = h.Str(Tag(0x0020, 0x0062));
    if (dh.laterality.empty()) dh.laterality = h.Str(Tag(0x0020, 0x0060));
    dh.view = h.Str(Tag(0x0018, 0x5101));
    if (dh.view.empty())
        if (const walk::Element* vc = h.Find(Tag(0x0054, 0x0220)); vc && vc->items && !vc->items->empty())
            dh.view = Header{ds, vc->items->front()}.Str(Tag(0x0008, 0x0104));
    {
        auto ps = h.Numbers(Tag(0x0028, 0x0030));
        if (ps.size() < 2) ps = h.Numbers(Tag(0x0018, 0x1164));
        if (ps.size() >= 2) dh.pixelSpacing = std::array<double, 2>{ps[0], ps[1]};
    }
    // The decoders are loaded in this process, before the decoding one is
    // started from it.
    std::string why;
    const codecs::Table* decoders = codecs::Get(&why);
    if (!decoders) return Fail(path, why);
    // A grey JPEG 2000 frame that is one bare codestream goes to Grok:
    // a single frame is all the fragments, each frame of several is one.
    j2k::Fragments j2kParts;
    if (encapsulated) {
        const auto [off, len] = pix.fragments.front();
        const std::string bad = CheckCodestream(ds.transferSyntax, ds.bytes.data() + off, len, cols, rows, spp, ba);
        if (!bad.empty()) return Fail(path, bad);
        const bool j2k = ds.transferSyntax == "1.2.840.10008.1.2.4.90" || ds.transferSyntax == "1.2.840.10008.1.2.4.91";
        if (j2k && route != J2kRoute::Gdcm && spp == 1 && decoders->j2kTakes(ds.bytes.data() + off, len) &&
            (frames == 1 || pix.fragments.size() == size_t(frames))) {
            for (const auto& [o, n] : pix.fragments) {
                j2kParts.emplace_back(ds.fileOffset + o, n);
                if (frames > 1) break;
            }
        }
    }
    // The walk's copy of the file goes before GDCM reads its own.
    ds.bytes.clear();
    ds.bytes.shrink_to_fit();
    ds.top.clear();

    Decoded dec =
        DecodeIsolated(*decoders, path, cols, rows, spp, size, j2kParts.empty() ? nullptr : &j2kParts, ba, photometric,
                       route);
    if (!dec.ok) return Fail(path, dec.why + " (" + tsName + ")");
    const int gba = dec.gba;
    if (dec.gbs != bs) dh.codestreamBits = dec.gbs;
    const bool direct = gba == 16 && spp == 1;
    std::vector<uint16_t>& samples = r.picture.samples;
    std::vector<uint8_t>& buffer = dec.bytes;
    if (direct) samples = std::move(dec.words);
    {
        r.picture.width = cols;
        r.picture.height = rows;
        if (spp == 3) {
            r.picture.rgb.resize(pixels * 3);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(buffer.data());
            const bool planar = dec.planar;
            for (uint64_t i = 0; i < pixels; ++i)
                for (int c = 0; c < 3; ++c)
                    r.picture.rgb[i * 3 + c] = planar ? b[c * pixels + i] : b[i * 3 + c];
            const std::string shown = dec.photometric;
            if (shown.rfind("YBR_FULL", 0) == 0) {
                // Y Cb Cr (full range) to R G B, as PS3.3 C.7.6.3.1.2 gives it.
                for (uint64_t i = 0; i < pixels; ++i) {
                    const double y = r.picture.rgb[i * 3], cb = r.picture.rgb[i * 3 + 1] - 128.0,
                                 cr = r.picture.rgb[i * 3 + 2] - 128.0;
                    const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
                    for (int c = 0; c < 3; ++c)
                        r.picture.rgb[i * 3 + c] = uint8_t(std::lround(std::clamp(rgb[c], 0.0, 255.0)));
                }
            }
            dh.photometric = "RGB";
        } else if (!direct) {
            samples.resize(pixels);
            if (gba == 8) {
                for (uint64_t i = 0; i < pixels; ++i) samples[i] = uint8_t(buffer[i]);
            } else {
                std::memcpy(samples.data(), buffer.data(), pixels * 2);
            }
        }
        buffer.clear();
        buffer.shrink_to_fit();
        if (spp == 1) {
            // The stored value lies in bits highBit - bitsStored + 1 ... highBit;
            // whatever the bits around it hold (an overlay, a codestream of more
            // bits than the header says) is not part of it.
            const int shift = hb - bs + 1;
            const uint32_t mask = dh.maxval;
            const bool lossy = ds.transferSyntax == "1.2.840.10008.1.2.4.50" ||
                               ds.transferSyntax == "1.2.840.10008.1.2.4.51" ||
                               ds.transferSyntax == "1.2.840.10008.1.2.4.81" ||
                               ds.transferSyntax == "1.2.840.10008.1.2.4.91";
            if (lossy && shift == 0 && dh.codestreamBits > bs) {
                // A lossy stream of more bits than the header overshoots the
                // range at its edges: masking would turn the brightest pixels
                // black, so the values are clipped to the range instead.
                const int32_t lo = dh.isSigned ? -(int32_t(1) << (bs - 1)) : 0;
                const int32_t hi = dh.isSigned ? (int32_t(1) << (bs - 1)) - 1 : int32_t(mask);
                for (uint16_t& s : samples) {
                    int32_t v = dh.isSigned ? (gba == 16 ? int32_t(int16_t(s)) : int32_t(int8_t(s))) : int32_t(s);
                    v = std::clamp(v, lo, hi);
                    s = uint16_t(uint32_t(v) & mask);
                }
            } else {
                for (uint16_t& s : samples) s = uint16_t((uint32_t(s) >> shift) & mask);
            }
        }
    }
    r.ok = true;
    return r;
}

} // namespace dornakell::dicom
