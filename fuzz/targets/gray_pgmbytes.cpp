// LoadPgmBytes, the Open command's PGM reader, then the gray bitmap the
// command makes of its pixels, loaded and turned upright as the new window
// does.
#include "CodecTarget.h"
#include "gray/GrayBitmap.h"
#include "gray/PgmFile.h"

using namespace dornakell;

int FuzzGrayPgmBytes(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("in.pgm", data, size);
    const int fd0 = fuzz::LowestFreeDescriptor();
    NullHost host;
    const PgmBytes pgm = LoadPgmBytes(path, host);
    DK_FUZZ_CHECK(pgm.opened);
    if (pgm.hasPixels) {
        DK_FUZZ_CHECK(pgm.format == '5');
        DK_FUZZ_CHECK(pgm.width >= 0 && pgm.height >= 0);
        DK_FUZZ_CHECK(pgm.width * pgm.height <= kMaxGrayPixels);
        DK_FUZZ_CHECK(pgm.pixels.size() == size_t(pgm.width * pgm.height));
        // The follow-on only for pictures of up to 4M pixels: larger ones
        // are the reader's own question (and would only slow the search).
        const bool small = pgm.width * pgm.height <= (1LL << 22);
        const std::vector<uint8_t> file =
            small ? MakeGrayBitmap(int(pgm.width), int(pgm.height), pgm.pixels)
                  : std::vector<uint8_t>();
        if (!file.empty() && pgm.width > 0 && pgm.height > 0) {
            const std::string bmp = fuzz::WriteInput("in.pgm.bmp", file.data(), file.size());
            CDibImage image;
            DK_FUZZ_CHECK(image.LoadFile(bmp));
            DK_FUZZ_CHECK(image.Width() == pgm.width && image.Height() == pgm.height);
            fuzz::CheckLoadedPicture(image);
            fuzz::FollowOnPicture(image);
        }
    } else {
        DK_FUZZ_CHECK(pgm.pixels.empty());
    }
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(gray_pgmbytes, FuzzGrayPgmBytes);
