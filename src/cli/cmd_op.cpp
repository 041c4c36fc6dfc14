// "op": a file opened as its window shows it, the image-menu commands applied
// in the order given (with the window's undo copy and region of interest),
// then saved as Save As would.
#include "Cli.h"
#include "CliCommon.h"
#include "document/Window.h"
#include "ops/ImageCommands.h"
#include "raster/CDibImage.h"

namespace dornakell::cli {
namespace {

// One operation of the command line, checked before any work starts.
struct Step {
    // The option's name without its dashes; Run picks the command by comparing this text.
    std::string name;
    // Parse puts in exactly as many numbers as the operation takes (crop 4, tint 3, resize 2,
    // rotate 1), because Run indexes them without looking at the size. Empty for flags and for
    // "--region off".
    std::vector<long long> values;
    bool off = false;  // "--region off"
};

// Upper bound for crop and region coordinates, 1048576, so Run's casts to int lose nothing.
constexpr long long kCoordMax = 1 << 20;

// The first and last allowed values serve as ParseInt's bounds, so the list must not be empty and
// must ascend. With {90, 180, 270}, 100 lies within the bounds but matches no entry, and the error
// ends in "expected 90|180|270".
long long OneOf(const std::string& text, std::initializer_list<long long> allowed, const std::string& what) {
    const long long v = ParseInt(text, *allowed.begin(), *(allowed.end() - 1), what);
    for (long long a : allowed)
        if (v == a) return v;
    std::string list;
    for (long long a : allowed) {
        if (!list.empty()) list += '|';
        list += std::to_string(a);
    }
    throw UsageError(what + ": " + text + ": expected " + list);
}

// Only operations become steps. The RAW layout and the quality are settings of the whole command:
// they count wherever they stand, and the last one given wins.
struct Parsed {
    std::vector<std::string> positionals;
    document::RawParams raw;
    int quality = 50;
    std::vector<Step> steps;
};

// Walks the raw arguments itself because order and repetition matter here: "--flip-h --undo
// --flip-h" must give three steps. Throws UsageError at the first bad argument, before a file is
// opened.
Parsed Parse(const std::vector<std::string>& raw) {
    Parsed p;
    // A new operation needs its name in one of these two tables and a branch in Run; without the
    // branch it would be accepted and counted but do nothing.
    static const char* const kFlags[] = {"flip-h", "flip-v", "undo", "lowpass", "highpass", "edges",
                                         "median", "equalize", "gray", "invert"};
    static const char* const kValued[] = {"crop", "resize", "rotate", "depth", "palette-method", "brightness",
                                          "tint", "region", "bit-window", "raw-size", "raw-bits", "quality"};
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        if (a.rfind("--", 0) != 0) {
            p.positionals.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        bool hasValue = false;
        // Splits at the first '=', so the value may hold more of them. The value is copied before
        // the name is cut short. "--crop=" counts as having an empty value and does not take the
        // next argument.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        bool flag = false, valued = false;
        for (const char* f : kFlags) flag |= name == f;
        for (const char* f : kValued) valued |= name == f;
        if (!flag && !valued) throw UsageError("unknown option " + a);
        if (flag) {
            if (hasValue) throw UsageError("option --" + name + " takes no value");
            p.steps.push_back({name, {}, false});
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= raw.size()) throw UsageError("option --" + name + " needs a value");
            // The next argument is taken as it stands, even if it starts with "--", and the loop
            // then goes on after it.
            value = raw[++i];
        }
        const std::string what = "--" + name;
        Step s{name, {}, false};
        if (name == "raw-size") {
            auto wh = ParseIntList(value, 2, 1, document::kMaxRawSide, what);
            p.raw.width = int(wh[0]);
            p.raw.height = int(wh[1]);
            continue;
        } else if (name == "raw-bits") {
            // Stores a choice index, not a bit count: 16 gives 1, 8 gives 0.
            p.raw.bits = OneOf(value, {8, 16}, what) == 16 ? 1 : 0;
            continue;
        } else if (name == "quality") {
            p.quality = int(ParseInt(value, 0, 100, what));
            continue;
        } else if (name == "crop") {
            s.values = ParseIntList(value, 4, 0, kCoordMax, what);
        } else if (name == "region") {
            if (value == "off") s.off = true;
            else s.values = ParseIntList(value, 4, 0, kCoordMax, what);
        } else if (name == "resize") {
            s.values = ParseIntList(value, 2, ops::kResizeMin, ops::kResizeMax, what);
        } else if (name == "rotate") {
            s.values = {OneOf(value, {90, 180, 270}, what)};
        } else if (name == "depth") {
            s.values = {OneOf(value, {8, 16, 24, 32}, what)};
        } else if (name == "palette-method") {
            s.values = {ParseInt(value, 0, 2, what)};
        } else if (name == "brightness") {
            s.values = {ParseInt(value, ops::kBrightnessMin, ops::kBrightnessMax, what)};
        } else if (name == "tint") {
            s.values = ParseIntList(value, 3, 0, 255, what);
        } else if (name == "bit-window") {
            s.values = ParseIntList(value, 2, 1, 16, what);
            // The list check lets both numbers go up to 16, and BITS is narrowed here: "4,8"
            // passes, "4,12" is refused.
            if (s.values[1] > 8) throw UsageError(what + ": " + value + ": BITS must be from 1 to 8");
        }
        p.steps.push_back(std::move(s));
    }
    return p;
}

int Run(Args& args, Context& ctx) {
    Parsed p = Parse(args.Raw());
    // Parse read the raw list without going through args, so args is told here that nothing is
    // left over.
    args.MarkAllUsed();
    if (p.positionals.size() != 2) throw UsageError("expected IN and OUT");
    if (p.steps.empty()) throw UsageError("expected at least one operation");
    const std::string& in = p.positionals[0];
    const std::string& out = p.positionals[1];
    CheckSaveName(out);

    auto w = OpenOrFail(in, p.raw, ctx);
    if (!w->image.HasImage()) throw Failure(in + ": not a picture the codec layer can read");
    // The first paint's undo copy.
    CDibImage undo;
    // Gives an "--undo" that comes first a picture to go back to.
    undo.CopyFrom(w->image);
    ops::RegionOfInterest roi;
    // The commands share this one view of image, undo copy and region, so what one step changes is
    // what the next one sees.
    ops::ImageWindowRef win{w->image, undo, roi};

    // Saving comes after the loop, so a step that throws leaves OUT unwritten.
    for (const Step& s : p.steps) {
        const auto& v = s.values;
        const std::string& n = s.name;
        if (n == "crop") {
            // The crop rectangle travels in the shared region and replaces one set by an earlier
            // "--region"; whether the region is shown is not changed here.
            roi.rect = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
            ops::CropCommand(win);
        } else if (n == "region") {
            if (s.off) {
                // The rectangle stays and is still reported at the end.
                roi.shown = false;
            } else {
                roi.rect = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
                roi.shown = true;
            }
        } else if (n == "resize") {
            // The callback stands in for the dialog: it ignores the values offered and answers
            // with the parsed ones, never with an empty optional.
            ops::ResizeCommand(win, [&](const ops::ResizeValues&) {
                return std::optional<ops::ResizeValues>({{int(v[0]), int(v[1])}});
            });
        } else if (n == "flip-h") {
            ops::FlipHorizontalCommand(win);
        } else if (n == "flip-v") {
            ops::FlipVerticalCommand(win);
        } else if (n == "rotate") {
            // The angle becomes a choice index: 90 gives 0, 180 gives 1, 270 gives 2.
            ops::RotateCommand(win, [&](int) { return std::optional<int>(int(v[0]) / 90 - 1); });
        } else if (n == "undo") {
            ops::UndoCommand(win);
        } else if (n == "lowpass") {
            ops::FilterCommand(win, ops::FilterKind::LowPass);
        } else if (n == "highpass") {
            ops::FilterCommand(win, ops::FilterKind::HighPass);
        } else if (n == "edges") {
            ops::FilterCommand(win, ops::FilterKind::Edges);
        } else if (n == "median") {
            ops::FilterCommand(win, ops::FilterKind::Median);
        } else if (n == "equalize") {
            ops::FilterCommand(win, ops::FilterKind::Contrast);
        } else if (n == "depth") {
            // Stays true if the command returns without asking for a depth. The run then fails
            // with an empty text, for which Main prints no line of its own.
            bool refused = true;
            ops::ColourDepthCommand(win, ctx.host, [&](const ops::DepthDialogSetup&) {
                refused = false;
                // The choice index again: 8 gives 0, 16 gives 1, 24 gives 2, 32 gives 3.
                return std::optional<int>(int(v[0]) / 8 - 1);
            });
            if (refused) throw Failure("");
        } else if (n == "palette-method") {
            ops::PaletteTypeCommand(win, [&](int) { return std::optional<int>(int(v[0])); });
        } else if (n == "brightness") {
            ops::BrightnessCommand(win, [&] { return std::optional<int>(int(v[0])); });
        } else if (n == "tint") {
            ops::TintCommand(win, [&](ops::Rgb8) {
                // Parse has limited each part to 0 ... 255, so the casts drop nothing.
                return std::optional<ops::Rgb8>({{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])}});
            });
        } else if (n == "gray") {
            ops::ColourCommand(win, ops::ColourKind::Gray);
        } else if (n == "invert") {
            ops::ColourCommand(win, ops::ColourKind::Invert);
        } else if (n == "bit-window") {
            // Works on the opened window itself, not through win.
            BitWindowOrFail(*w, int(v[0]), int(v[1]), in, ctx);
        }
    }

    // Set before the save, so that with --json Main still prints these fields when the save fails.
    ctx.out.Set("width", w->image.Width());
    ctx.out.Set("height", w->image.Height());
    ctx.out.Set("bits_per_pixel", w->image.BitsPerPixel());
    ctx.out.Set("palette_method", w->image.PaletteMethod());
    Json region = Json::Object();
    region.Set("left", roi.rect.left);
    region.Set("top", roi.rect.top);
    region.Set("right", roi.rect.right);
    region.Set("bottom", roi.rect.bottom);
    region.Set("shown", roi.shown);
    ctx.out.Set("region", std::move(region));
    ctx.out.Set("raw16", w->raw16);
    ctx.out.Set("title", w->title);
    // Checked again because the steps may have changed the picture since it was opened.
    if (!w->image.HasImage()) throw Failure(in + ": the picture is empty");
    auto saved = document::SaveWindowAs(*w, out, p.quality, ctx.state, ctx.host);
    if (saved.kind != document::SaveOutcome::Kind::Saved) throw Failure("");
    // Set only after a successful save, so a result without "file" means OUT was not saved.
    ctx.out.Set("file", out);
    ctx.Print(in + " -> " + out + " (" + std::to_string(w->image.Width()) + " x " +
              std::to_string(w->image.Height()) + ", " + std::to_string(w->image.BitsPerPixel()) + " bits, " +
              std::to_string(p.steps.size()) + " operations)");
    return 0;
}

// The limits in this text are typed by hand; keep them in step with the ranges Parse checks, such
// as ops::kResizeMax.
Register reg({"op", "apply image-menu operations to a picture and save it",
              "op IN OUT OPERATION... [--raw-size W,H] [--raw-bits 8|16] [--quality Q] [--json]\n"
              "  IN is opened and OUT saved as `convert` does; the operations run in the order\n"
              "  given, each as its menu command does (undo copy first, dialogs answered with\n"
              "  the values given):\n"
              "    --crop L,T,R,B        the region's rectangle, then \"Ob&etnij obraz\"\n"
              "    --resize W,H          1..2500 each\n"
              "    --flip-h  --flip-v  --rotate 90|180|270  --undo\n"
              "    --lowpass  --highpass  --edges  --median  --equalize\n"
              "    --depth 8|16|24|32    --palette-method 0|1|2 (popularity, median cut, fixed)\n"
              "    --brightness B        1..200 (100 changes nothing)\n"
              "    --tint R,G,B  --gray  --invert\n"
              "    --region L,T,R,B      region of interest on, for the operations after it\n"
              "    --region off          region of interest off\n"
              "    --bit-window LOW,BITS a 16-bit RAW scan's bits (no undo copy)",
              Run});

} // namespace
} // namespace dornakell::cli
