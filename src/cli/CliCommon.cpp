/*
 * Turns the options shared by the picture commands into document and DICOM settings, and keeps an
 * output from replacing the input. CheckInput notes the input with safefile and
 * CheckOutputNotInput asks that record, so the output check has an effect only after the input was
 * noted; OpenOrFail does the noting itself before it opens. Bad option text or an unknown
 * extension ends in UsageError, trouble with files or opening in Failure.
 */
#include "CliCommon.h"

#include <sys/stat.h>

#include <filesystem>

#include "session/SafeFile.h"
#include "session/Texts.h"

#include <cstring>
#include <strings.h>

#include "raster/CDibImage.h"

namespace dornakell::cli {

namespace {

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first, as the pointer would otherwise start before the string.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

} // namespace

document::RawParams RawOptions(Args& args) {
    document::RawParams raw;
    if (auto v = args.Value("raw-size")) {
        auto wh = ParseIntList(*v, 2, 1, document::kMaxRawSide, "--raw-size");
        raw.width = int(wh[0]);
        raw.height = int(wh[1]);
    }
    if (auto v = args.Value("raw-bits")) {
        const long long bits = ParseInt(*v, 8, 16, "--raw-bits");
        // ParseInt lets 9 to 15 through, so the two allowed depths are tested again.
        if (bits != 8 && bits != 16) throw UsageError("--raw-bits: " + *v + ": expected 8 or 16");
        // The field holds a choice, not a depth: 16 gives 1 and 8 gives 0.
        raw.bits = bits == 16 ? 1 : 0;
    }
    return raw;
}

// Value marks the option used, so a command calls either this or RawOptions: the second of the two
// would find no --raw-bits and fall back to its default.
int RawBitsOption(Args& args) {
    const auto v = args.Value("raw-bits");
    if (!v) return 0;
    const long long bits = ParseInt(*v, 8, 16, "--raw-bits");
    if (bits != 8 && bits != 16) throw UsageError("--raw-bits: " + *v + ": expected 8 or 16");
    return bits == 16 ? 1 : 0;
}

void CheckSaveName(const std::string& out) {
    if (!EndsWithNoCase(out, ".ppm") && CDibImage::ExtensionType(out) == -1)
        throw UsageError(out + ": the type is taken from the extension: .BMP .GIF .PCX .TGA .JPG .TIF or .ppm");
}

void CheckInput(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw Failure(texts::CannotOpenBecause(path, "to nie jest zwykły plik"));
    safefile::NoteInput(path);
}

void CheckInputNotAmongOutputs(const std::string& input, const std::string& dir) {
    struct stat in {};
    if (::stat(input.c_str(), &in) != 0) return;
    std::error_code ec;
    // A folder that does not exist or cannot be read sets ec, and the loop ends without a
    // complaint.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("Obraz po ", 0) != 0 && name != "in_place.m") continue;
        struct stat st {};
        // stat follows links and device plus inode identify the file, so a symbolic or hard link
        // to the input is caught under any of these names.
        if (::stat(it->path().c_str(), &st) == 0 && st.st_dev == in.st_dev && st.st_ino == in.st_ino)
            throw Failure(texts::CannotWrite(it->path().string()) + " To plik wejściowy.");
    }
}

void CheckOutputNotInput(const std::string& out) {
    if (safefile::IsNotedInput(out)) throw Failure(texts::CannotWrite(out) + " To plik wejściowy.");
}

dicom::VoiChoice VoiOptions(Args& args) {
    dicom::VoiChoice voi;
    if (auto v = args.Value("voi")) voi.index = int(ParseInt(*v, 1, 1 << 16, "--voi"));
    if (auto v = args.Value("window")) {
        const size_t comma = v->find(',');
        if (comma == std::string::npos) throw UsageError("--window: " + *v + ": expected C,W");
        const double c = ParseDouble(v->substr(0, comma), -1e9, 1e9, "--window");
        // "40,400" gives c = 40 and w = 400. A second comma stays in the width's text and makes
        // ParseDouble throw; the lower bound keeps the width above zero.
        const double w = ParseDouble(v->substr(comma + 1), 1e-9, 1e9, "--window");
        voi.window = dicom::VoiWindow{c, w, ""};
    }
    return voi;
}

std::optional<document::WindowImage> OpenOrFail(const std::string& in, const document::RawParams& raw,
                                                Context& ctx, const dicom::VoiChoice& voi) {
    CheckInput(in);
    auto w = document::OpenAsWindow(in, raw, ctx.state, ctx.host, voi);
    if (!w) {
        // "[]" is the dump of an empty array. Once a message was shown, the Failure stays empty so
        // that the reason is not printed twice.
        if (ctx.host.messages.Dump() != "[]") throw Failure("");
        throw Failure(in + ": the Open command opens nothing for this name");
    }
    return w;
}

void BitWindowOrFail(document::WindowImage& w, int low, int bits, const std::string& in, Context& ctx) {
    // A result other than these two stops with an empty Failure, leaving the explanation to the
    // host's messages.
    switch (document::ApplyBitWindow(w, low, bits, ctx.state, ctx.host)) {
    case document::BitWindowResult::Done: break;
    case document::BitWindowResult::NotRawWindow:
        throw Failure("--bit-window: " + in + " was not opened as a RAW scan");
    default: throw Failure("");
    }
}

} // namespace dornakell::cli
