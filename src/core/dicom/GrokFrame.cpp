// A grey JPEG 2000 frame decoded by Grok, the route of a one-thread run (its
// own threads finished a full-field frame later than openjpeg's, so several
// threads go to openjpeg). The codestream is read once from the file into
// memory, which Grok decodes in place.
#include "dicom/J2kFrame.h"

#include <grok.h>

#include <atomic>
#include <memory>

namespace dornakell::dicom::j2k {

namespace {

void Quiet(const char*, void*) {}

// Grok decodes what it can of a damaged or cut stream and says so only in a
// warning (a tile part longer than the stream is "truncated", and decoded in
// part): any warning or error makes this route refuse the frame, and
// openjpeg, which refuses such streams, decides.
std::atomic<bool> complained{false};
void Complain(const char*, void*) { complained = true; }

struct CodecDeleter {
    void operator()(grk_codec* c) const { grk_object_unref(c); }
};

// Grok's thread pool is made once a process, with the count of the first
// call (the decoding process is a fresh one each time). What
// grk_initialize returns says whether its optional plugin loaded, not
// whether the library can decode: it is not asked.
void Initialise(int threads)
{
    static const bool done = [threads] {
        grk_set_msg_handlers(Quiet, nullptr, Complain, nullptr, Complain, nullptr);
        grk_initialize(nullptr, uint32_t(threads < 1 ? 1 : threads));
        return true;
    }();
    (void)done;
}

} // namespace

bool DecodeGrok(int fd, const Fragments& fragments, uint32_t cols, uint32_t rows, int headerBitsAllocated,
                int threads, const Ready& ready, const Sink& sink)
{
    if (fragments.empty() || cols == 0 || rows == 0) return false;
    std::vector<uint8_t> stream;
    // A stream cut short has no end-of-codestream marker where the reading
    // stopped (it cannot occur inside the coded data).
    if (!ReadCodestream(fd, fragments, &stream) || stream.size() < 2 || stream[stream.size() - 2] != 0xFF)
        return false;
    Initialise(threads);
    complained = false;

    grk_decompress_core_params params{};
    grk_decompress_set_default_params(&params);
    grk_stream_params source{};
    source.buf = stream.data();
    source.len = stream.size();
    std::unique_ptr<grk_codec, CodecDeleter> codec(grk_decompress_init(&source, &params));
    if (!codec) return false;
    grk_header_info header{};
    if (!grk_decompress_read_header(codec.get(), &header)) return false;
    // The codestream's own picture, against the header's, before any plane
    // is allocated (the reader has checked the SIZ marker; this is what
    // Grok itself made of it).
    const grk_image* image = grk_decompress_get_composited_image(codec.get());
    if (!image || image->numcomps != 1 || !image->comps) return false;
    const grk_image_comp& c0 = image->comps[0];
    if (!Fits(image->numcomps, c0.dx, c0.dy, image->x0, image->y0, image->x1, image->y1, c0.prec, cols, rows))
        return false;
    if (complained || !grk_decompress(codec.get(), nullptr) || complained) return false;
    image = grk_decompress_get_composited_image(codec.get());
    if (!image || image->numcomps != 1 || !image->comps) return false;
    const grk_image_comp& c = image->comps[0];
    if (!c.data || c.w != cols || c.h != rows || c.stride < cols || c.prec != c0.prec) return false;

    Frame frame;
    frame.precision = int(c.prec);
    frame.isSigned = c.sgnd;
    frame.bitsAllocated = headerBitsAllocated == 8 && c.prec <= 8 ? 8 : 16;
    if (!ready(frame)) return false;
    return HandOn(c.data, c.stride, cols, rows, frame, sink);
}

} // namespace dornakell::dicom::j2k
