// The BMP reader of the codec layer (FileType + Load, then the window's
// first steps), see CodecTarget.h.
#include "CodecTarget.h"

int FuzzCodecBmp(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzCodec(dornakell::imageload::kTypeBmp, "in.bmp", data, size);
}
DK_FUZZ_TARGET(codec_bmp, FuzzCodecBmp);
