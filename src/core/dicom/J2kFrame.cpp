/*
 * Decodes a grey JPEG 2000 frame with openjpeg straight from the file. JoinedStream turns the
 * fragments into one trimmed Source, and openjpeg pulls bytes from it through ReadFn, SkipFn and
 * SeekFn, which share its position. DecodeOpenJpeg checks the picture's size before and after
 * decoding, calls ready, then passes the plane through HandOn to the sink. ReadCodestream fills a
 * buffer from the same kind of Source instead, and Fits and HandOn take plain values, so they are
 * not tied to openjpeg.
 */
#include "dicom/J2kFrame.h"

#include <openjpeg.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <unistd.h>

namespace dornakell::dicom::j2k {

namespace {

// The fragments as one stream read from the file, ending at its last byte
// 0xD9 (the end of codestream marker): openjpeg refuses a stream with bytes
// after it, which some writers pad the last fragment with (GDCM trims them
// the same way).
struct Source {
    int fd = -1;
    // Borrowed, not copied: the fragment list must outlive the Source.
    const Fragments* parts = nullptr;
    uint64_t length = 0;
    // Moved by the three callbacks; ReadAt takes its own offset and leaves this alone.
    uint64_t pos = 0;

    // n bytes of the joined stream from at, or false.
    bool ReadAt(uint64_t at, uint8_t* out, size_t n) const
    {
        // base is where the current fragment starts in the joined stream. With fragments of 100
        // and 50 bytes, 20 bytes from 90 come as 10 from the end of the first; then at is 100 and
        // the other 10 come from the start of the second.
        uint64_t base = 0;
        for (const auto& [off, len] : *parts) {
            if (n == 0) return true;
            if (at < base + len) {
                const uint64_t within = at - base;
                const size_t k = size_t(std::min<uint64_t>(n, len - within));
                size_t done = 0;
                while (done < k) {
                    const ssize_t got = ::pread(fd, out + done, k - done, off_t(off + within + done));
                    if (got < 0 && errno == EINTR) continue;
                    // 0 means the file ends before the fragment does, which fails just as a read
                    // error does.
                    if (got <= 0) return false;
                    done += size_t(got);
                }
                out += k;
                at += k;
                n -= k;
            }
            base += len;
        }
        return n == 0;
    }
};

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T n, void* user)
{
    Source* s = static_cast<Source*>(user);
    // openjpeg takes -1 as the end of the stream; a failed read below returns the same.
    if (s->pos >= s->length) return OPJ_SIZE_T(-1);
    const size_t k = size_t(std::min<uint64_t>(n, s->length - s->pos));
    if (!s->ReadAt(s->pos, static_cast<uint8_t*>(buffer), k)) return OPJ_SIZE_T(-1);
    s->pos += k;
    return k;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user)
{
    Source* s = static_cast<Source*>(user);
    if (n < 0) {
        const uint64_t back = uint64_t(-n);
        if (back > s->pos) return -1;
        s->pos -= back;
        return n;
    }
    // Compared with what remains, not as pos + n, so a huge n cannot wrap round.
    if (uint64_t(n) > s->length - std::min(s->pos, s->length)) {
        s->pos = s->length;
        return -1;
    }
    s->pos += uint64_t(n);
    return n;
}

OPJ_BOOL SeekFn(OPJ_OFF_T to, void* user)
{
    Source* s = static_cast<Source*>(user);
    // The end itself is a valid target; the next read then reports the end.
    if (to < 0 || uint64_t(to) > s->length) return OPJ_FALSE;
    s->pos = uint64_t(to);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The joined length up to and with the last 0xD9, or 0 when there is none.
uint64_t TrimmedLength(const Source& s, uint64_t total)
{
    // Searches backwards in blocks: 10000 bytes are read as 5904 to 9999, then 1808 to 5903, then
    // 0 to 1807. A last 0xD9 at offset 9990 gives a length of 9991.
    uint8_t block[4096];
    uint64_t end = total;
    while (end > 0) {
        const size_t k = size_t(std::min<uint64_t>(sizeof block, end));
        if (!s.ReadAt(end - k, block, k)) return 0;
        for (size_t i = k; i-- > 0;)
            if (block[i] == 0xD9) return end - k + i + 1;
        end -= k;
    }
    return 0;
}

// The fragments as one stream, its length trimmed as GDCM trims it.
Source JoinedStream(int fd, const Fragments& fragments)
{
    Source src;
    src.fd = fd;
    src.parts = &fragments;
    uint64_t total = 0;
    for (const auto& f : fragments) total += f.second;
    // length is still 0 during this call, which does not matter: ReadAt goes by the fragments
    // alone.
    src.length = TrimmedLength(src, total);
    return src;
}

} // namespace

bool ReadCodestream(int fd, const Fragments& fragments, std::vector<uint8_t>* out)
{
    out->clear();
    if (fragments.empty()) return false;
    const Source src = JoinedStream(fd, fragments);
    // At most 2 GiB, checked before the buffer is allocated.
    if (src.length == 0 || src.length > (uint64_t(1) << 31)) return false;
    out->resize(size_t(src.length));
    if (src.ReadAt(0, out->data(), out->size())) return true;
    out->clear();
    return false;
}

bool Fits(uint32_t numcomps, uint32_t dx, uint32_t dy, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
          uint32_t prec, uint32_t cols, uint32_t rows)
{
    // The order tests come first so that the unsigned differences cannot wrap. An image area from
    // 8 to 520 is 512 wide.
    return numcomps == 1 && dx == 1 && dy == 1 && x1 >= x0 && y1 >= y0 && x1 - x0 == cols && y1 - y0 == rows &&
           prec >= 1 && prec <= 16;
}

bool HandOn(const int32_t* data, size_t stride, uint32_t cols, uint32_t rows, const Frame& frame, const Sink& sink)
{
    // Each sample cut to the width handed on, as GDCM does: a signed one
    // keeps its two's complement bits.
    const size_t blockRows = std::max<size_t>(1, (size_t(1) << 17) / cols);
    // A block is at most 131072 samples unless a single row is wider: 3000 columns give 43 rows.
    // cols must not be 0. Only the buffer of the width in use gets memory.
    std::vector<uint16_t> words(frame.bitsAllocated == 16 ? blockRows * cols : 0);
    std::vector<uint8_t> bytes(frame.bitsAllocated == 8 ? blockRows * cols : 0);
    for (size_t y = 0; y < rows; y += blockRows) {
        const size_t k = std::min<size_t>(blockRows, rows - y);
        for (size_t r = 0; r < k; ++r) {
            const int32_t* in = data + (y + r) * stride;
            if (frame.bitsAllocated == 16) {
                uint16_t* out = words.data() + r * cols;
                // -5 becomes 0xFFFB, which is -5 again when read as signed 16 bits.
                for (size_t i = 0; i < cols; ++i) out[i] = uint16_t(uint32_t(in[i]));
            } else {
                uint8_t* out = bytes.data() + r * cols;
                for (size_t i = 0; i < cols; ++i) out[i] = uint8_t(uint32_t(in[i]));
            }
        }
        // The buffer is refilled for the next block, so sink must use or copy the bytes before it
        // returns.
        const bool more = frame.bitsAllocated == 16 ? sink(words.data(), k * cols * 2) : sink(bytes.data(), k * cols);
        if (!more) return false;
    }
    return true;
}

bool Takes(const uint8_t* p, uint64_t n)
{
    return n >= 4 && p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51;
}

bool DecodeOpenJpeg(int fd, const Fragments& fragments, uint32_t cols, uint32_t rows, int headerBitsAllocated,
            int threads, const std::function<bool(const Frame&)>& ready, const Sink& sink)
{
    if (fragments.empty() || cols == 0 || rows == 0) return false;
    // Declared before the stream, so it is still alive when the stream, which keeps a pointer to
    // it, is destroyed.
    Source src = JoinedStream(fd, fragments);
    if (src.length == 0) return false;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!codec) return false;
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return false;
    // openjpeg wants this after the decoder's setup and before the header is read.
    if (threads > 1) opj_codec_set_threads(codec.get(), threads);

    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(size_t(1) << 20, OPJ_TRUE));
    if (!stream) return false;
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), src.length);
    opj_stream_set_read_function(stream.get(), ReadFn);
    opj_stream_set_skip_function(stream.get(), SkipFn);
    opj_stream_set_seek_function(stream.get(), SeekFn);

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        // No owner holds raw yet, so a partly read image is released by hand.
        opj_image_destroy(raw);
        return false;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // The codestream's own picture, against the header's, before any plane
    // is allocated (the reader has checked the SIZ marker; this is what
    // openjpeg itself made of it).
    if (!image || image->numcomps != 1 || !image->comps) return false;
    const opj_image_comp_t& c0 = image->comps[0];
    if (!Fits(image->numcomps, c0.dx, c0.dy, image->x0, image->y0, image->x1, image->y1, c0.prec, cols, rows))
        return false;
    // Both must succeed before ready is called, so a stream that fails near its end hands on no
    // samples.
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return false;
    // The codestream goes before the samples are handed on.
    stream.reset();
    codec.reset();
    const opj_image_comp_t& c = image->comps[0];
    // A factor other than 0 means a plane decoded at reduced resolution.
    if (!c.data || c.w != cols || c.h != rows || c.factor != 0) return false;

    Frame frame;
    frame.precision = int(c.prec);
    frame.isSigned = c.sgnd != 0;
    // 8 bits only when header and codestream both allow it: 10-bit samples under an 8-bit header
    // go on as 16.
    frame.bitsAllocated = headerBitsAllocated == 8 && c.prec <= 8 ? 8 : 16;
    if (!ready(frame)) return false;

    return HandOn(c.data, cols, cols, rows, frame, sink);
}

} // namespace dornakell::dicom::j2k
