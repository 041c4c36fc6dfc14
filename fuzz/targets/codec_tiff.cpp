// The TIFF reader of the codec layer (FileType + Load, then the window's
// first steps), see CodecTarget.h.
#include "CodecTarget.h"

int FuzzCodecTiff(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzCodec(dornakell::imageload::kTypeTiff, "in.tif", data, size);
}
DK_FUZZ_TARGET(codec_tiff, FuzzCodecTiff);
