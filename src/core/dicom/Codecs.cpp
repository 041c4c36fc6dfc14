/*
 * Runs GDCM over one file and copies its decoded frames into the caller's struct, then offers that
 * function beside the JPEG 2000 ones in a single constant table. GdcmDecode moves status on as it
 * passes each stage, so the value left at an early return or a throw tells how far it came.
 */
#include "dicom/Codecs.h"

#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>

#include <mutex>

namespace dornakell::dicom::codecs {

namespace {

// The trace switches belong to the whole process, so they are set once, even when several threads
// decode at the same time.
void QuietGdcm()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gdcm::Trace::SetDebug(false);
        gdcm::Trace::SetWarning(false);
        gdcm::Trace::SetError(false);
    });
}

} // namespace

void GdcmDecode(const std::string& path, const std::function<bool(uint64_t)>& accept, GdcmFrames* out)
{
    GdcmFrames& f = *out;
    f.status = 1;
    try {
        QuietGdcm();
        gdcm::ImageReader reader;
        reader.SetFileName(path.c_str());
        if (!reader.Read()) return;
        const gdcm::Image& image = reader.GetImage();
        const unsigned int* dims = image.GetDimensions();
        const gdcm::PixelFormat& pf = image.GetPixelFormat();
        f.bitsAllocated = pf.GetBitsAllocated();
        f.bitsStored = pf.GetBitsStored();
        f.samplesPerPixel = pf.GetSamplesPerPixel();
        f.planar = image.GetPlanarConfiguration() == 1;
        f.cols = dims[0];
        f.rows = dims[1];
        const char* pi = image.GetPhotometricInterpretation().GetString();
        f.photometric = pi ? pi : "";
        const uint64_t frames = image.GetNumberOfDimensions() > 2 ? dims[2] : 1;
        // For 512 x 512 with one 16-bit sample this is 524288, so ten frames need a len of exactly
        // 5242880 before accept is asked.
        f.frameBytes = uint64_t(dims[0]) * dims[1] * uint64_t(f.samplesPerPixel) * uint64_t(f.bitsAllocated / 8);
        const size_t len = image.GetBufferLength();
        f.status = 2;
        if ((f.bitsAllocated == 8 || f.bitsAllocated == 16) && frames >= 1 && len == f.frameBytes * frames &&
            accept(len)) {
            f.status = 3;
            f.buffer.resize(len);
            if (image.GetBuffer(f.buffer.data())) f.status = 0;
        }
    } catch (...) {
        f.status = 4;
    }
}

const Table kTable{sizeof(Table), &j2k::Takes, &j2k::DecodeGrok, &j2k::DecodeOpenJpeg, &GdcmDecode};

} // namespace dornakell::dicom::codecs
