// "info FILE": what the codec layer makes of a picture file.
#include "Cli.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {
int Run(Args& args, Context& ctx) {
    const auto files = args.Positionals();
    args.Finish();
    if (files.size() != 1) throw UsageError("expected one FILE");
    const std::string& path = files[0];
    CDibImage image;
    const bool ok = image.LoadFile(path);
    ctx.out.Set("file_type", image.FileType());
    ctx.out.Set("width", image.Width());
    ctx.out.Set("height", image.Height());
    ctx.out.Set("bits_per_pixel", image.BitsPerPixel());
    ctx.out.Set("color_count", image.ColorCount());
    ctx.out.Set("color_table_bytes", image.ColorTableBytes());
    ctx.out.Set("last_error", image.LastError());
    if (!ok) {
        const int code = image.LastError();
        const char* why = code == kDibUnknownType ? "not a supported picture" : imageload::PicErrorText(code);
        ctx.host.ShowMessage(code == imageload::kPicTooLarge ? texts::OutOfMemory() : texts::CannotOpen(path),
                             texts::AppCaption(), MessageIcon::Stop);
        throw Failure(path + ": " + why + " (" + std::to_string(code) + ")");
    }
    ctx.Print(path + ": type " + std::to_string(image.FileType()) + ", " + std::to_string(image.Width()) +
              " x " + std::to_string(image.Height()) + ", " + std::to_string(image.BitsPerPixel()) +
              " bits, " + std::to_string(image.ColorCount()) + " colours");
    return 0;
}
Register reg({"info", "describe a picture file as the codec layer reads it", "info FILE [--json]", Run});
} // namespace
} // namespace dornakell::cli
