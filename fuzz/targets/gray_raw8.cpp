// Obraz's 8-bit RAW reader: the first four bytes are the width and height
// the caller supplies (signed 16-bit, folded to at most 1024; -1 and other
// negative values kept), the rest is the file.
#include <algorithm>

#include "FuzzSupport.h"
#include "gray/Obraz.h"

using namespace dornakell;

int FuzzGrayRaw8(const uint8_t* data, size_t size)
{
    fuzz::Reader in(data, size);
    const int width = fuzz::Bounded(in.Int16(), 1024);
    const int height = fuzz::Bounded(in.Int16(), 1024);
    const std::string path = fuzz::WriteInput("in.raw", in.Rest(), in.RestSize());
    const int fd0 = fuzz::LowestFreeDescriptor();
    NullHost host;
    Obraz image(path, width, height, host);
    DK_FUZZ_CHECK(image.m_nWidth >= 0 && image.m_nHeight >= 0);
    DK_FUZZ_CHECK(image.m_pData.size() == size_t(image.m_nWidth) * size_t(image.m_nHeight));
    const size_t n = image.m_pData.size();
    const size_t have = std::min(n, in.RestSize());
    for (size_t i = 0; i < n; ++i)   // the file's bytes, then 0.0
        DK_FUZZ_CHECK(image.m_pData[i] == (i < have ? float(in.Rest()[i]) : 0.0f));
    Obraz copy(image);
    DK_FUZZ_CHECK(copy.m_pData == image.m_pData);
    DK_FUZZ_CHECK(copy.Resize(image.m_nWidth / 2 + 1, image.m_nHeight + 1));
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(gray_raw8, FuzzGrayRaw8);
