// "info FILE": what the codec layer makes of a picture file.
#include "Cli.h"
#include "dicom/DicomFile.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {
// Describes one picture file without converting it. Run looks at the content first and hands a
// DICOM file to RunDicom, which reports the header facts in a nested object; other files are
// loaded through CDibImage and described by its properties. Both paths fill ctx.out for the report
// and print one summary line, and both signal an unreadable file with Failure. TextOrNull makes an
// absent header text appear as null instead of an empty string.
Json TextOrNull(const std::string& s) { return s.empty() ? Json() : Json(s); }

// A DICOM file: the shown picture's size and the header facts, never the
// patient's identity (the reader does not read it).
int RunDicom(const std::string& path, Context& ctx) {
    const dicom::ReadResult r = dicom::ReadDicom(path);
    // Tested before a field is set, so a DICOM file that cannot be read adds nothing to ctx.out.
    if (!r.ok) throw Failure(r.error);
    const dicom::DeepPicture& p = r.picture;
    const dicom::DeepHeader& h = p.header;
    ctx.out.Set("width", p.width);
    ctx.out.Set("height", p.height);
    // This is the depth of the shown picture, 24 for colour and 8 for gray; the depth of the
    // stored values is in bits_stored below.
    ctx.out.Set("bits_per_pixel", p.IsColour() ? 24 : 8);
    ctx.out.Set("format", "dicom");
    Json d = Json::Object();
    d.Set("transfer_syntax", h.transferSyntax);
    d.Set("bits_allocated", h.bitsAllocated);
    d.Set("bits_stored", h.bitsStored);
    d.Set("high_bit", h.highBit);
    d.Set("pixel_representation", h.isSigned ? 1 : 0);
    d.Set("photometric", h.photometric);
    d.Set("rescale_slope", h.rescaleSlope);
    d.Set("rescale_intercept", h.rescaleIntercept);
    // A file without windows yields an empty array, whereas missing single values below become
    // null.
    Json windows = Json::Array();
    for (const auto& w : h.windows) {
        Json j = Json::Object();
        j.Set("center", w.center);
        j.Set("width", w.width);
        windows.Push(std::move(j));
    }
    d.Set("windows", std::move(windows));
    d.Set("voi_lut_function", TextOrNull(h.voiLutFunction));
    // Just the number of tables is reported, not their contents.
    d.Set("voi_luts", static_cast<int>(h.voiLuts.size()));
    d.Set("presentation_intent", TextOrNull(h.presentationIntent));
    d.Set("laterality", TextOrNull(h.laterality));
    d.Set("view", TextOrNull(h.view));
    if (h.pixelSpacing) {
        Json ps = Json::Array();
        ps.Push(Json((*h.pixelSpacing)[0]));
        ps.Push(Json((*h.pixelSpacing)[1]));
        d.Set("pixel_spacing", std::move(ps));
    } else {
        // The key is set in both cases, so a reader of the output can tell a missing spacing by
        // null without testing for the key.
        d.Set("pixel_spacing", Json());
    }
    // Presence is tested, not the number, so a padding value of 0 is reported as 0 and not as
    // null.
    d.Set("padding_value", h.paddingValue ? Json(*h.paddingValue) : Json());
    d.Set("manufacturer", TextOrNull(h.manufacturer));
    ctx.out.Set("dicom", std::move(d));
    ctx.Print(path + ": DICOM, " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
              std::to_string(h.bitsStored) + " bits stored, " + h.photometric + ", " +
              (h.transferSyntaxName.empty() ? h.transferSyntax : h.transferSyntaxName));
    return 0;
}

int Run(Args& args, Context& ctx) {
    const auto files = args.Positionals();
    args.Finish();
    if (files.size() != 1) throw UsageError("expected one FILE");
    const std::string& path = files[0];
    // Decided by content, so a DICOM file under another extension is still described as one.
    if (dicom::LooksLikeDicom(path)) return RunDicom(path, ctx);
    CDibImage image;
    // The result is kept and tested later so that the fields below, last_error among them, are
    // reported for a failed load too.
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
        // An unknown type has its own wording here; other codes get their text from PicErrorText.
        const char* why = code == kDibUnknownType ? "not a supported picture" : imageload::PicErrorText(code);
        // A picture that is too large is shown as out of memory, other failures as a file that
        // cannot be opened. The exception below adds the precise reason and the code.
        ctx.host.ShowMessage(code == imageload::kPicTooLarge ? texts::OutOfMemory() : texts::CannotOpen(path),
                             texts::AppCaption(), MessageIcon::Stop);
        throw Failure(path + ": " + why + " (" + std::to_string(code) + ")");
    }
    ctx.Print(path + ": type " + std::to_string(image.FileType()) + ", " + std::to_string(image.Width()) +
              " x " + std::to_string(image.Height()) + ", " + std::to_string(image.BitsPerPixel()) +
              " bits, " + std::to_string(image.ColorCount()) + " colours");
    return 0;
}
// Registers Run, which covers both kinds of file, under the one command name before main starts.
Register reg({"info", "describe a picture file as the codec layer (or the DICOM reader) reads it", "info FILE [--json]", Run});
} // namespace
} // namespace dornakell::cli
