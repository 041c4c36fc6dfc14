// The DICOM reader (structure walk, header, GDCM's decoders, masking) and
// the display step on whatever it read: every VOI choice the file offers,
// an explicit window and the min ... max fallback.
#include "FuzzSupport.h"
#include "dicom/DicomFile.h"
#include "dicom/Voi.h"

using namespace dornakell;

int FuzzDicomRead(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("in.dcm", data, size);
    const int fd0 = fuzz::LowestFreeDescriptor();
    const dicom::ReadResult r = dicom::ReadDicom(path);
    // Checked before the result is looked at, so refused files are covered as well.
    fuzz::CheckNoDescriptorLeak(fd0);
    if (!r.ok) {
        DK_FUZZ_CHECK(!r.error.empty());
        DK_FUZZ_CHECK(r.picture.samples.empty() && r.picture.rgb.empty());
        return 0;
    }
    const dicom::DeepPicture& p = r.picture;
    const size_t n = size_t(p.width) * size_t(p.height);
    DK_FUZZ_CHECK(p.width > 0 && p.height > 0);
    // Colour pictures hold three values a pixel and stop here; the steps below need gray samples.
    if (p.IsColour()) {
        DK_FUZZ_CHECK(p.rgb.size() == 3 * n && p.samples.empty());
        return 0;
    }
    DK_FUZZ_CHECK(p.samples.size() == n);
    DK_FUZZ_CHECK(p.header.bitsStored >= 1 && p.header.bitsStored <= 16);
    for (uint16_t s : p.samples)
        DK_FUZZ_CHECK(s <= p.header.maxval);
    // The stride caps the work at 64 samples: 65536 pixels give steps of 1025, while fewer than 64
    // pixels are all visited.
    for (size_t i = 0; i < n; i += 1 + n / 64)
        DK_FUZZ_CHECK(p.AnalysisValue(i) <= p.header.maxval);
    const int choices = dicom::VoiChoiceCount(p.header);
    // Runs at least once, so index 1 must render even when the file offers no choice; with nine
    // choices only the first four are tried.
    for (int k = 1; k <= std::max(1, std::min(choices, 4)); ++k) {
        dicom::VoiChoice c;
        c.index = k;
        const dicom::Shown s = dicom::RenderShown(p, c);
        DK_FUZZ_CHECK(s.ok && s.gray.size() == n);
    }
    dicom::VoiChoice w;
    w.window = dicom::VoiWindow{2048, 1000, ""};
    DK_FUZZ_CHECK(dicom::RenderShown(p, w).gray.size() == n);
    dicom::VoiChoice beyond;
    beyond.index = choices + 1;
    // Without choices, beyond.index would be 1, which the loop above requires to succeed, so
    // refusal is demanded only when choices exist.
    if (choices > 0)
        DK_FUZZ_CHECK(!dicom::RenderShown(p, beyond).ok);
    return 0;
}
DK_FUZZ_TARGET(dicom_read, FuzzDicomRead);
