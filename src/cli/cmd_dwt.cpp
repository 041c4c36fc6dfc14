// "dwt": the classical transform alone, forward or inverse, on a gray image
// or a raw float plane, written as a raw float plane.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "session/SafeFile.h"
#include "Cli.h"
#include "CliCommon.h"
#include "dicom/DeepFiles.h"
#include "classic/ClassicWavelet.h"
#include "gray/Obraz.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/PathNames.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

// Applies one classical wavelet transform to a single plane of floats and stores the result as
// bare floats. The plane comes from one of three sources: a raw float file, a deep picture, or an
// 8-bit gray picture held in an Obraz. Each source fills the same plane, w and h, so the transform
// and the report need not know where the data came from. Options are parsed and limited before a
// file is read, and ReadFloats and WriteFloats turn file trouble into Failure.
std::vector<float> ReadFloats(const std::string& path, int w, int h) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot open " + path);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<float> v(count);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(count * sizeof(float)));
    // A short file is refused, while bytes beyond the needed count are ignored: 4 x 2 floats need
    // 32 bytes, and a file of 40 is read up to byte 32. The floats are taken in the machine's own
    // byte order.
    if (static_cast<size_t>(in.gcount()) != count * sizeof(float))
        throw Failure(path + " holds fewer than " + std::to_string(w) + " x " + std::to_string(h) + " floats");
    return v;
}

// No size is stored with the samples, so whoever reads the file back has to supply it, as --floats
// W,H does for an --inverse run.
void WriteFloats(const std::string& path, const std::vector<float>& v) {
    if (!safefile::WriteWhole(path, v.data(), v.size() * sizeof(float))) throw Failure(texts::CannotWrite(path));
}

int Run(Args& args, Context& ctx) {
    const auto bankText = args.Value("bank");
    const auto levelsText = args.Value("levels");
    const bool inverse = args.Flag("inverse");
    const auto extText = args.Value("extension");
    const auto floatsText = args.Value("floats");
    const auto rawText = args.Value("raw-size");
    const bool raw16 = RawBitsOption(args) == 1;
    const auto pos = args.Positionals();
    args.Finish();
    if (pos.size() != 2) throw UsageError("expected IN and OUT.f32");
    if (!bankText) throw UsageError("--bank N is required");
    if (!levelsText) throw UsageError("--levels L is required");
    const int bank = static_cast<int>(ParseInt(*bankText, 1, FilterTable::kCount, "--bank"));
    const int levels = static_cast<int>(ParseInt(*levelsText, 0, 100, "--levels"));
    // Leaving the option out is the same as giving -1, and the engine receives that value
    // unchanged.
    const int extension = extText ? static_cast<int>(ParseInt(*extText, -1, 1, "--extension")) : -1;
    // floatsSize stays empty without --floats, which makes the size test below pass over it;
    // rawSize is tested even when it is the default.
    std::vector<long long> floatsSize, rawSize = {512, 512};
    if (floatsText) floatsSize = ParseIntList(*floatsText, 2, 1, 1 << 20, "--floats");
    if (rawText) rawSize = ParseIntList(*rawText, 2, 1, 1 << 20, "--raw-size");
    // Each side may reach 1048576, so a product can be 2^40: that fits long long but not int. The
    // test therefore comes before the sides are narrowed to int.
    for (const auto* s : {&floatsSize, &rawSize})
        if (s->size() == 2 && (*s)[0] * (*s)[1] > kMaxGrayPixels)
            throw UsageError("picture of " + std::to_string((*s)[0]) + " x " + std::to_string((*s)[1]) +
                             " is too large");

    const std::string& in = pos[0];
    CheckInput(in);
    CheckOutputNotInput(pos[1]);
    std::vector<float> plane;
    int w = 0, h = 0;
    // --floats takes precedence over the content: the file is read as floats without being
    // examined for another format.
    if (floatsText) {
        w = static_cast<int>(floatsSize[0]);
        h = static_cast<int>(floatsSize[1]);
        plane = ReadFloats(in, w, h);
    } else if (dicom::DeepInput deep = dicom::LoadDeepInput(in, raw16 && EndsInRaw(in), int(rawSize[0]), int(rawSize[1]));
               deep.state != dicom::DeepInput::State::NotDeep) {
        // A deep source: its values scaled to 0 ... 255 in floating point.
        if (deep.state == dicom::DeepInput::State::Failed) throw Failure(deep.error);
        // deep was declared in the condition, so it is still in scope here, and its plane is moved
        // out instead of copied.
        w = deep.width;
        h = deep.height;
        plane = std::move(deep.plane);
    } else {
        Obraz img;
        bool ok;
        if (EndsInRaw(in)) {
            // A RAW file states no size, so the image must be created with the given one before
            // reading. A width of 0 afterwards counts as a failure and skips the read.
            img = Obraz(static_cast<int>(rawSize[0]), static_cast<int>(rawSize[1]), ctx.host);
            ok = img.m_nWidth > 0 && img.ReadRaw8(in, ctx.host);
        } else {
            ok = img.ReadPgm(in, ctx.host);  // a parse error is shown by main
        }
        if (!ok) throw Failure("");
        w = img.m_nWidth;
        h = img.m_nHeight;
        // The pixels are moved out of img, which must not be used as a picture after this.
        plane = std::move(img.m_pData);
    }
    std::vector<float> out(plane.size());
    // An empty plane bypasses the engine, and the empty result still goes to WriteFloats.
    if (!plane.empty()) {
        ClassicWavelet engine(FilterTable::Get().Bank(bank), &ctx.host);
        // Both directions take the same bank, levels and extension, so an inverse run has to
        // repeat the settings of the forward run it is to undo.
        if (inverse) engine.Inverse(plane.data(), out.data(), w, h, levels, extension);
        else engine.Forward(plane.data(), out.data(), w, h, levels, extension);
    }
    WriteFloats(pos[1], out);
    ctx.out.Set("bank", bank);
    ctx.out.Set("levels", levels);
    ctx.out.Set("extension", extension);
    ctx.out.Set("inverse", inverse);
    ctx.out.Set("width", w);
    ctx.out.Set("height", h);
    ctx.out.Set("out", pos[1]);
    ctx.Print(std::string(inverse ? "inverse" : "forward") + " bank " + std::to_string(bank) + ", " +
              std::to_string(levels) + " levels, " + std::to_string(w) + " x " + std::to_string(h) + " -> " +
              pos[1]);
    return 0;
}

// The constructor of this static object makes the command known before main starts; Run is handed
// over as a function.
Register reg({"dwt", "the classical wavelet transform of a gray image or a float plane",
              "dwt IN OUT.f32 --bank N --levels L [--inverse] [--extension -1|0|1] [--floats W,H] "
              "[--raw-size W,H] [--raw-bits 8|16] [--json]",
              Run});

} // namespace
} // namespace dornakell::cli
