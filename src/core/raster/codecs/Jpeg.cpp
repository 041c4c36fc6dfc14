// JPEG through libjpeg: gray into 8 bits with a gray ramp, everything else
// (YCbCr, RGB, CMYK, YCCK) into 24 bits. libjpeg reports errors by a jump
// back into the function that started the work; only objects made before
// that point live across it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// Progressive JPEG can code long stretches of empty blocks in a few bits.
constexpr size_t kJpegRatio = 1024;

// pub must stay the first member: libjpeg knows only its address, and the callbacks cast that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    volatile bool truncated = false;  // set by libjpeg callbacks, read after a jump
};

// libjpeg does not expect error_exit to return. The jump lands at the setjmp in Decode or Encode
// and runs no destructors, so nothing that needs one may be created after that point.
void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings, the rest trace messages. A warning does not stop libjpeg, so
    // Decode has to look at the flag itself.
    if (level >= 0) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    // libjpeg pads a truncated stream with gray and only warns: here the
    // file is simply not complete.
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) err->truncated = true;
    cinfo->err->num_warnings++;
}

// Keeps libjpeg's messages off stderr.
void Silent(j_common_ptr) {}

void InstallErrors(jpeg_error_mgr* pub) {
    // Must come first, since it fills in all the handlers, including the three replaced below.
    jpeg_std_error(pub);
    pub->error_exit = ErrorExit;
    pub->emit_message = EmitMessage;
    pub->output_message = Silent;
}

// a * b / 255 rounded to nearest, for values from 0 to 255. 255 acts as one: Mul255(255, 200) is
// 200.
uint8_t Mul255(int a, int b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Returns 0 or an error code; block receives the picture.
int Decode(const uint8_t* data, size_t size, dib::Block& block) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.pub;
    InstallErrors(&err.pub);
    // Returns 0 when first called and non-zero after a jump from ErrorExit. An error that follows
    // an end-of-data warning is reported as truncation.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.truncated ? kPicTruncated : kPicJpegLibrary;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but neither into RGB, so CMYK is asked for here and converted
    // in the row loop.
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    block = NewBlock(cinfo.image_width, cinfo.image_height, gray ? 8 : 24, size, kJpegRatio);
    if (block.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return GetLastPicLibError();
    }
    // libjpeg's own working memory (coefficient buffers of a progressive
    // file) is bounded by the picture's size too.
    cinfo.mem->max_memory_to_use = static_cast<long>(8 * block.size() + kFreeBudget);
    jpeg_start_decompress(&cinfo);
    dib::BlockInfo info;
    dib::Inspect(block, info);
    const int comps = cinfo.output_components;
    // Taken from libjpeg's image pool, which jpeg_destroy_decompress releases even after a jump; a
    // vector made here would leak.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * static_cast<JDIMENSION>(comps), 1);
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, which advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, line, 1) != 1) break;
        uint8_t* dst = Row(block, info, info.height - 1 - y);
        const uint8_t* src = line[0];
        if (gray) {
            std::memcpy(dst, src, static_cast<size_t>(info.width));
        } else if (!cmyk) {
            for (int x = 0; x < info.width; ++x) {
                // The block stores blue first, libjpeg delivers red first.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            for (int x = 0; x < info.width; ++x) {
                int c = src[4 * x], m = src[4 * x + 1], ye = src[4 * x + 2], k = src[4 * x + 3];
                // Adobe writes CMYK inverted: the stored value is 255 - ink.
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                // Here c, m, ye and k hold 255 - ink, the light each ink lets through, so a
                // channel is its own ink's light times black's. Without the Adobe marker, no cyan
                // and a black of 55 give c = 255, k = 200 and red 200.
                dst[3 * x] = Mul255(ye, k);
                dst[3 * x + 1] = Mul255(m, k);
                dst[3 * x + 2] = Mul255(c, k);
            }
        }
    }
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return kPicTruncated;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Asked again because jpeg_finish_decompress reads on to the end marker and may be the first
    // to run out of data.
    if (err.truncated) return kPicTruncated;
    if (gray) SetGrayRamp(block, 256);
    return kPicNoError;
}

// Lives in SaveJPG, outside the function that libjpeg jumps back into, so the buffer can still be
// freed after an error. libjpeg allocates it with malloc.
struct Output {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// The line buffer comes from the caller for the same reason: a vector made after setjmp would not
// be destroyed by a jump.
int Encode(const dib::Block& block, const dib::BlockInfo& info, int quality, Output& out,
           std::vector<uint8_t>& line) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.pub;
    InstallErrors(&err.pub);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return kPicJpegLibrary;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out.buffer, &out.size);
    // One channel is enough only if index and gray value are the same thing. An 8-bit picture with
    // any other table is expanded to RGB.
    const bool gray = info.bits == 8 && dib::IsGrayRamp(block.data() + dib::kHeaderBytes, 256);
    cinfo.image_width = static_cast<JDIMENSION>(info.width);
    cinfo.image_height = static_cast<JDIMENSION>(info.height);
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // Depends on in_color_space, so that is set first; it also resets the quantisation tables, so
    // the quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < info.height; ++y) {
        const int stored = info.height - 1 - y;
        if (gray) std::memcpy(line.data(), Row(block, info, stored), static_cast<size_t>(info.width));
        else RowRgb(block, info, stored, line.data());
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the stream; only then do out.buffer and out.size describe the complete file.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return kPicNoError;
}

} // namespace

dib::Block DecodeJpeg(const uint8_t* data, size_t size) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
        SetError(kPicNotThisFormat);
        return {};
    }
    return DecodeWith(Decode, data, size);
}

} // namespace detail

dib::Block LoadJPG(const std::string& path) {
    return detail::LoadWith(path, detail::DecodeJpeg);
}

bool SaveJPG(const std::string& path, const dib::Block& block, int quality) {
    dib::BlockInfo info;
    if (!detail::CheckBlock(block, info)) return false;
    // Refused up front with a size error; inside libjpeg it would end as a general library error.
    if (info.width > JPEG_MAX_DIMENSION || info.height > JPEG_MAX_DIMENSION) {
        detail::SetError(kPicBadSize);
        return false;
    }
    quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    detail::Output out;
    // Three bytes a pixel fit an RGB row and are more than a gray one needs.
    std::vector<uint8_t> line(static_cast<size_t>(info.width) * 3);
    const int code = detail::Encode(block, info, quality, out, line);
    std::vector<uint8_t> bytes;
    if (code == kPicNoError) bytes.assign(out.buffer, out.buffer + out.size);
    // Needed on failure as well, when libjpeg may already have allocated the buffer; freeing null
    // does nothing.
    std::free(out.buffer);
    return detail::SaveBytes(path, bytes, code);
}

} // namespace dornakell::imageload
