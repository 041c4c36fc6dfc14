// The TGA reader of the codec layer (FileType + Load, then the window's
// first steps), see CodecTarget.h.
#include "CodecTarget.h"

int FuzzCodecTga(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzCodec(dornakell::imageload::kTypeTga, "in.tga", data, size);
}
DK_FUZZ_TARGET(codec_tga, FuzzCodecTga);
