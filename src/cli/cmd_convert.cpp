// "convert": a file opened as its window shows it, saved as Save As would.
#include "Cli.h"
#include "CliCommon.h"
#include "document/Window.h"
#include "raster/CDibImage.h"

namespace dornakell::cli {
namespace {

int Run(Args& args, Context& ctx) {
    const document::RawParams raw = RawOptions(args);
    std::optional<std::pair<int, int>> window;  // low, bits
    if (auto v = args.Value("bit-window")) {
        auto lb = ParseIntList(*v, 2, 1, 16, "--bit-window");
        if (lb[1] > 8) throw UsageError("--bit-window: " + *v + ": BITS must be from 1 to 8");
        window = {int(lb[0]), int(lb[1])};
    }
    int quality = 50;
    if (auto v = args.Value("quality")) quality = int(ParseInt(*v, 0, 100, "--quality"));
    auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 2) throw UsageError("expected IN and OUT");
    const std::string& in = pos[0];
    const std::string& out = pos[1];
    CheckSaveName(out);

    auto w = OpenOrFail(in, raw, ctx);
    if (window) BitWindowOrFail(*w, window->first, window->second, in, ctx);
    ctx.out.Set("width", w->image.Width());
    ctx.out.Set("height", w->image.Height());
    ctx.out.Set("bits_per_pixel", w->image.BitsPerPixel());
    ctx.out.Set("raw16", w->raw16);
    const std::string title = w->title;  // as the window reads after its focus, before any save
    ctx.out.Set("title", title);
    if (!w->image.HasImage()) throw Failure(in + ": not a picture the codec layer can read");

    auto saved = document::SaveWindowAs(*w, out, quality, ctx.state, ctx.host);
    if (saved.kind != document::SaveOutcome::Kind::Saved) throw Failure("");
    ctx.out.Set("file", out);
    ctx.Print(in + " -> " + out + " (" + std::to_string(w->image.Width()) + " x " +
              std::to_string(w->image.Height()) + ", " + std::to_string(w->image.BitsPerPixel()) +
              " bits, window \"" + title + "\")");
    return 0;
}

Register reg({"convert", "open a picture as its window shows it and save it as Save As would",
              "convert IN OUT [--raw-size W,H] [--raw-bits 8|16] [--bit-window LOW,BITS] [--quality Q] [--json]\n"
              "  IN is opened as the Open command and the first paint do (PGM/PBM and RAW through\n"
              "  their gray bitmap; RAW size default 512,512, 8 bits). OUT is written exactly under\n"
              "  the name given, its type taken from its extension (.BMP .GIF .PCX .TGA .JPG .TIF in\n"
              "  any case; JPEG needs a 24-bit picture, quality 0..100, default 50); .ppm writes a P6\n"
              "  dump of the displayed pixels. --bit-window LOW,BITS (1..16, 1..8) shows a 16-bit RAW\n"
              "  through that window of bits.",
              Run});

} // namespace
} // namespace dornakell::cli
