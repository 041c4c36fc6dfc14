// Obraz::ReadPgm, the analyses' PGM reader: into an empty image (it takes
// the file's size) and into a 7 x 5 image (it must keep its own size), then
// the copy the analyses take of their input.
#include "FuzzSupport.h"
#include "gray/Obraz.h"
#include "session/FatalError.h"

using namespace dornakell;

namespace {

void CheckValues(const Obraz& image)
{
    DK_FUZZ_CHECK(image.m_nWidth >= 0 && image.m_nHeight >= 0);
    DK_FUZZ_CHECK(image.m_pData.size() == size_t(image.m_nWidth) * size_t(image.m_nHeight));
    for (float v : image.m_pData)
        DK_FUZZ_CHECK(v >= 0.0f && v <= 255.0f);   // one byte a value
}

} // namespace

int FuzzGrayPgm(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("in.pgm", data, size);
    const int fd0 = fuzz::LowestFreeDescriptor();
    NullHost host;
    try {
        Obraz image;
        image.ReadPgm(path, host);
        CheckValues(image);
        Obraz copy(image);
        DK_FUZZ_CHECK(copy.m_pData == image.m_pData);
    } catch (const FatalError& e) {
        DK_FUZZ_CHECK(e.Code() == 1);   // the parse error, and nothing else
    }
    try {
        Obraz sized(7, 5, host);
        sized.ReadPgm(path, host);
        DK_FUZZ_CHECK(sized.m_nWidth == 7 && sized.m_nHeight == 5);
        CheckValues(sized);
    } catch (const FatalError& e) {
        DK_FUZZ_CHECK(e.Code() == 1);
    }
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(gray_pgm, FuzzGrayPgm);
