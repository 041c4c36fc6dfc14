// The Open command's conversion path, as the command line's convert runs it:
// the chosen name decides the family (PGM/PBM through LoadPgmBytes, RAW
// through the RAW dialog's answers, everything else the codec), the gray
// bitmap is written, loaded, turned upright and deleted by the first paint.
// Input: one byte choosing the file name, the RAW dialog's width and height
// (signed 16-bit, folded to at most 4096), one byte whose bit 0 chooses
// "16 Bit", then the file's bytes.
#include <sys/stat.h>

#include "CodecTarget.h"
#include "document/FirstPaint.h"
#include "document/Window.h"

using namespace dornakell;

namespace {

const char* const kNames[] = {"x.pgm", "x.PBM", "x.ppm", "scan.raw", "SCAN.RAW", "x.rgb",
                              "x.bmp", "x.gif", "x.pcx", "x.tga", "x.jpg", "x.tif",
                              "x.pgm.bmp", "old.sxx", "x.syy", "x"};

} // namespace

int FuzzOpenConvert(const uint8_t* data, size_t size)
{
    fuzz::Reader in(data, size);
    const char* name = kNames[in.Byte() % (sizeof kNames / sizeof kNames[0])];
    document::RawParams raw;
    raw.width = fuzz::Bounded(in.Int16(), 4096);
    raw.height = fuzz::Bounded(in.Int16(), 4096);
    raw.bits = in.Byte() & 1;
    const std::string path = fuzz::WriteInput(name, in.Rest(), in.RestSize());
    const int fd0 = fuzz::LowestFreeDescriptor();

    AppState state;
    NullHost host;
    std::optional<document::WindowImage> window = document::OpenAsWindow(path, raw, state, host);
    if (window && window->image.HasImage()) {
        fuzz::CheckLoadedPicture(window->image);
        fuzz::FollowOnPicture(window->image);
    }
    // The user's file is never deleted or changed; the program's own
    // temporary bitmap is gone after the first paint when its name passes
    // the first paint's tests. (One that does not, x.ppm.bmp of a P5 file
    // named x.ppm, stays in the private folder until the program ends, as
    // the name rules say.)
    struct stat st {};
    DK_FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && size_t(st.st_size) == in.RestSize());
    fuzz::CheckNoTemporaryLeftovers(
        [](const std::string& p) { return document::TestTempName(p).Any(); });
    fuzz::CheckNoDescriptorLeak(fd0);
    return 0;
}
DK_FUZZ_TARGET(open_convert, FuzzOpenConvert);
