// "convert": a file opened as its window shows it, saved as Save As would.
#include <strings.h>

#include <cstring>

#include "Cli.h"
#include "CliCommon.h"
#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "document/Window.h"
#include "raster/CDibImage.h"
#include "raster/codecs/Codec.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

// Turns one picture file into another by one of two routes. Run reads and checks the options and
// names first; then, with --values and no --bit-window, a DICOM file or a deep PGM goes straight
// from its reader to a value writer. Other input is opened as a window, whose picture or values
// are then written by WriteShownPgm, a value writer or SaveWindowAs, depending on --values and the
// ending of OUT. Problems leave Run as exceptions, and the facts gathered on the way go into
// ctx.out for the report.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test has to come first: the subtraction is unsigned and would wrap for a name
    // shorter than the tail. For "out.PGM" and ".pgm" the comparison starts at index 7 - 4 = 3.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The shown picture as an 8-bit P5 (its gray levels; a colour picture's
// luminance), written beside path and renamed over it.
bool WriteShownPgm(const CDibImage& image, const std::string& path) {
    if (!image.HasImage()) return false;
    std::vector<uint32_t> rgb;
    RenderRgb32(image, rgb);
    const int w = image.Width(), h = image.Height();
    // The header promises w x h samples, so a buffer of another size is refused here. The factors
    // are widened before multiplying, which keeps a large picture from overflowing int.
    if (w <= 0 || h <= 0 || rgb.size() != size_t(w) * size_t(h)) return false;
    // The samples start right after the newline behind 255. A 3 x 2 picture gets "P5\n3 2\n255\n"
    // followed by 6 bytes.
    const std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.reserve(bytes.size() + rgb.size());
    for (uint32_t v : rgb) {
        const int r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
        // The weights add up to 1000 and the 500 rounds to nearest: pure red 255 gives (76245 +
        // 500) / 1000 = 76. Equal channels would come out unchanged from the formula too, so the
        // first case just skips the arithmetic.
        bytes.push_back(r == g && g == b ? uint8_t(g) : uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000));
    }
    return imageload::detail::WriteFile(path, bytes);
}

int Run(Args& args, Context& ctx) {
    const document::RawParams raw = RawOptions(args);
    const dicom::VoiChoice voi = VoiOptions(args);
    const bool values = args.Flag("values");
    std::optional<std::pair<int, int>> window;  // low, bits
    if (auto v = args.Value("bit-window")) {
        auto lb = ParseIntList(*v, 2, 1, 16, "--bit-window");
        // The list is parsed with one range, 1 to 16, for both numbers, so the tighter limit on
        // BITS needs its own test: 12,8 passes and 4,12 is refused.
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
    CheckInput(in);
    CheckOutputNotInput(out);
    const bool toPgm = EndsWithNoCase(out, ".pgm");
    // Matters for the --values test below and for nothing else: without --values a .tif name goes
    // through SaveWindowAs like the other save types.
    const bool toTif = EndsWithNoCase(out, ".tif") || EndsWithNoCase(out, ".tiff");
    if (values && !toPgm && !toTif) throw UsageError("--values: OUT must end in .pgm or .tif");
    // A .pgm file is written without SaveWindowAs, so its name is exempt from the check of save
    // names.
    if (!toPgm) CheckSaveName(out);

    // The values of a DICOM file or a 16-bit PGM need no window: they are
    // read and written as they are (the shown picture is not made).
    if (values && !window) {
        dicom::DeepPicture deep;
        std::string error;
        // found tells that one of the two direct readers took the file; error, when not empty,
        // tells that this reader then failed.
        bool found = true;
        if (dicom::LooksLikeDicom(in)) {
            dicom::ReadResult r = dicom::ReadDicom(in);
            if (r.ok) deep = std::move(r.picture); else error = r.error;
        } else if (const long long maxval = dicom::PgmMaxval(in);
                   maxval >= 256 && maxval <= 65535 && document::ClassifyOpenName(document::FileNameOf(in)) == document::OpenFamily::Pgm) {
            // Reached for a maxval of 256 to 65535 under a name classed as PGM, whose samples need
            // two bytes each.
            dicom::DeepRead r = dicom::ReadDeepPgm(in);
            if (r.ok) deep = std::move(r.picture); else error = r.error;
        } else {
            // Other input, such as a PGM of maxval 255, goes on to the window route below, where
            // --values fails if the window holds no values.
            found = false;
        }
        if (found) {
            if (!error.empty()) {
                ctx.host.ShowMessage(error, texts::AppCaption(), MessageIcon::Stop);
                // The host has already been given the message, so the exception carries no text of
                // its own.
                throw Failure("");
            }
            // Tested before a writer is called, so a colour source creates no output file.
            if (deep.IsColour()) throw Failure(in + ": --values: the picture has no values deeper than 8 bits");
            // If OUT is not .pgm it must be .tif or .tiff here, because --values with another
            // ending was refused above.
            const bool ok = toPgm ? dicom::WriteValuesPgm(deep, out) : dicom::WriteValuesTiff(deep, out);
            if (!ok) {
                ctx.host.ShowMessage(texts::CannotWrite(out), texts::AppCaption(), MessageIcon::None);
                throw Failure("");
            }
            // No window exists on this route to supply a title, so it is put together here: the
            // file name scan.dcm gives "scan.dcm.bmp".
            const std::string title = document::FileNameOf(in) + ".bmp";
            ctx.out.Set("width", deep.width);
            ctx.out.Set("height", deep.height);
            // The fixed 8 stands beside maxval and depth, which carry the range and the stored
            // bits of the values written.
            ctx.out.Set("bits_per_pixel", 8);
            ctx.out.Set("raw16", 1);
            ctx.out.Set("title", title);
            ctx.out.Set("maxval", static_cast<long long>(deep.header.maxval));
            ctx.out.Set("depth", deep.header.bitsStored);
            ctx.out.Set("file", out);
            ctx.Print(in + " -> " + out + " (" + std::to_string(deep.width) + " x " + std::to_string(deep.height) +
                      ", the values: " + std::to_string(deep.header.bitsStored) + " bits)");
            return 0;
        }
    }

    auto w = OpenOrFail(in, raw, ctx, voi);
    // Done before the size, the title and the picture are taken from the window, so the report and
    // the writers below see its state after the bit window.
    if (window) BitWindowOrFail(*w, window->first, window->second, in, ctx);
    ctx.out.Set("width", w->image.Width());
    ctx.out.Set("height", w->image.Height());
    ctx.out.Set("bits_per_pixel", w->image.BitsPerPixel());
    ctx.out.Set("raw16", w->raw16);
    const std::string title = w->title;  // as the window reads after its focus, before any save
    ctx.out.Set("title", title);
    // Thrown after the fields above are set, so ctx.out already holds the size and title when the
    // command fails here.
    if (!w->image.HasImage()) throw Failure(in + ": not a picture the codec layer can read");

    if (values || toPgm) {
        if (values && !w->values) throw Failure(in + ": --values: the picture has no values deeper than 8 bits");
        // Without --values this branch implies .pgm, hence the shown picture. With --values the
        // ending picks the writer, and w->values may be dereferenced because the line above has
        // tested it.
        const bool ok = !values ? WriteShownPgm(w->image, out)
                        : toPgm ? dicom::WriteValuesPgm(*w->values, out)
                                : dicom::WriteValuesTiff(*w->values, out);
        if (!ok) {
            ctx.host.ShowMessage(texts::CannotWrite(out), texts::AppCaption(), MessageIcon::None);
            throw Failure("");
        }
        if (values) {
            ctx.out.Set("maxval", static_cast<long long>(w->values->header.maxval));
            ctx.out.Set("depth", w->values->header.bitsStored);
        }
    } else {
        auto saved = document::SaveWindowAs(*w, out, quality, ctx.state, ctx.host);
        // An outcome other than Saved ends the command with an empty text, so nothing is added
        // here to what the save itself reported.
        if (saved.kind != document::SaveOutcome::Kind::Saved) throw Failure("");
    }
    ctx.out.Set("file", out);
    ctx.Print(in + " -> " + out + " (" + std::to_string(w->image.Width()) + " x " +
              std::to_string(w->image.Height()) + ", " + std::to_string(w->image.BitsPerPixel()) +
              " bits, window \"" + title + "\")");
    return 0;
}

// Constructing this static object registers the command before main runs. The unnamed namespace
// lets each command file have its own Run and reg without a clash at link time.
Register reg({"convert", "open a picture as its window shows it and save it as Save As would",
              "convert IN OUT [--raw-size W,H] [--raw-bits 8|16] [--bit-window LOW,BITS] [--quality Q]\n"
              "        [--values] [--voi N] [--window C,W] [--json]\n"
              "  IN is opened as the Open command and the first paint do (PGM/PBM and RAW through\n"
              "  their gray bitmap; RAW size default 512,512, 8 bits). OUT is written exactly under\n"
              "  the name given, its type taken from its extension (.BMP .GIF .PCX .TGA .JPG .TIF in\n"
              "  any case; JPEG needs a 24-bit picture, quality 0..100, default 50); .ppm writes a P6\n"
              "  dump of the displayed pixels. --bit-window LOW,BITS (1..16, 1..8) shows a 16-bit RAW\n"
              "  through that window of bits (any deep picture: its values' bits). DICOM files are\n"
              "  recognised by content; a deep source (DICOM, PGM of maxval 256..65535, 16-bit RAW)\n"
              "  shows window N of the file (--voi N, default 1), --window C,W, or its minimum ...\n"
              "  maximum. OUT.pgm writes the shown picture as 8-bit P5; with --values OUT.pgm or\n"
              "  OUT.tif writes the values (16-bit P5 of maxval 2^BitsStored - 1, 16-bit gray TIFF).",
              Run});

} // namespace
} // namespace dornakell::cli
