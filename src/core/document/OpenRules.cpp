#include "document/OpenRules.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "gray/GrayBitmap.h"
#include "gray/PgmFile.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell::document {
namespace {

const FilterEntry kFilters[kFilterCount] = {
    {"Pgm Files(*.PGM)", "*.PGM"},    {"Pbm Files(*.PBM)", "*.PBM"},  {"Raw Files(*.RAW)", "*.RAW"},
    {"BMP Files(*.BMP)", "*.BMP"},    {"GIF Files(*.GIF)", "*.GIF"},  {"PCX Files(*.PCX)", "*.PCX"},
    {"Targa Files(*.TGA)", "*.TGA"},  {"Jpeg Files(*.JPG)", "*.JPG"}, {"Tif Files(*.TIF)", "*.TIF"},
};
const char* const kExtensions[kFilterCount] = {".PGM", ".PBM", ".RAW", ".BMP", ".GIF",
                                               ".PCX", ".TGA", ".JPG", ".TIF"};

bool Is(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

void Say(Host& host, const std::string& text) {
    host.ShowMessage(text, texts::AppCaption(), MessageIcon::None);
}

bool Readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The first byte of each of the first n 2-byte samples of a 16-bit RAW
// (the low byte of a little-endian sample); missing samples give 0. Read in
// chunks, so a large scan never needs its 2n bytes in memory at once.
std::optional<std::vector<uint8_t>> ReadLowBytes16(const std::string& path, size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> pixels(n, 0);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    size_t done = 0;
    while (done < n) {
        const size_t want = std::min(chunk.size(), 2 * (n - done));
        const size_t got = std::fread(chunk.data(), 1, want, f);
        for (size_t i = 0; i < got; i += 2) pixels[done + i / 2] = chunk[i];
        done += (got + 1) / 2;
        if (got < want) break;
    }
    std::fclose(f);
    return pixels;
}

OpenOutcome Failed() {
    OpenOutcome o;
    o.kind = OpenOutcome::Kind::Failed;
    return o;
}

} // namespace

const char* ImageFilterText() {
    return "Pgm Files(*.PGM)|*.PGM|Pbm Files(*.PBM)|*.PBM|Raw Files(*.RAW)|*.RAW|BMP "
           "Files(*.BMP)|*.BMP|GIF Files(*.GIF)|*.GIF|PCX Files(*.PCX)|*.PCX|Targa "
           "Files(*.TGA)|*.TGA|Jpeg Files(*.JPG)|*.JPG|Tif Files(*.TIF)|*.TIF||";
}

const FilterEntry* ImageFilters() { return kFilters; }

const char* ExtensionOfFilter(int k) { return (k >= 1 && k <= kFilterCount) ? kExtensions[k - 1] : ""; }

bool FilterMatches(int k, const std::string& name) {
    const std::string ext = ExtensionOfFilter(k);
    return !ext.empty() && name.size() >= ext.size() &&
           UpperAscii(name.substr(name.size() - ext.size())) == ext;
}

std::string FileNameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

char FromEnd(const std::string& text, int k) {
    return (k >= 1 && static_cast<size_t>(k) <= text.size()) ? text[text.size() - k] : '\0';
}

OpenFamily ClassifyOpenName(const std::string& name) {
    if (Is(FromEnd(name, 3), 'p') && Is(FromEnd(name, 1), 'm')) return OpenFamily::Pgm;
    if (Is(FromEnd(name, 3), 'r'))
        return (Is(FromEnd(name, 2), 'a') && Is(FromEnd(name, 1), 'w')) ? OpenFamily::Raw
                                                                          : OpenFamily::NotRaw;
    return OpenFamily::Codec;
}

std::string GrayBitmapPathFor(const std::string& chosenPath, OpenFamily family) {
    std::string name = FileNameOf(chosenPath) + ".bmp";
    if (family == OpenFamily::Raw) name = UpperAscii(name);
    return TempDir::File(name);
}

OpenOutcome OpenChosenFile(const std::string& chosenPath, AppState& state, Host& host,
                           const RawPrompt& askRaw) {
    const std::string name = FileNameOf(chosenPath);
    const OpenFamily family = ClassifyOpenName(name);
    OpenOutcome out;
    out.sourceName = chosenPath;

    switch (family) {
    case OpenFamily::NotRaw:
        return out;  // nothing opened, nothing said

    case OpenFamily::Pgm: {
        PgmBytes pgm = LoadPgmBytes(chosenPath, host);
        if (!pgm.opened) return Failed();
        const std::string bmp = GrayBitmapPathFor(chosenPath, family);
        bool written = false;
        if (pgm.hasPixels && (pgm.maxval == 65536 || pgm.maxval == 255)) {
            state.bRaw16 = pgm.maxval == 65536 ? 1 : 0;
            if (!WriteGrayBitmap(bmp, static_cast<int>(pgm.width), static_cast<int>(pgm.height),
                                 pgm.pixels)) {
                Say(host, texts::CannotWrite(bmp));
                return Failed();
            }
            written = true;
        }
        if (!written) {
            // The open and its upper-cased repeat both miss the bitmap.
            Say(host, texts::CannotOpen(bmp));
            Say(host, texts::CannotOpen(bmp));
            return Failed();
        }
        out.kind = OpenOutcome::Kind::Document;
        out.docPath = bmp;
        out.title = name + ".bmp";
        out.tempBitmap = true;
        return out;
    }

    case OpenFamily::Raw: {
        if (!askRaw) return out;
        auto params = askRaw(RawParams{});
        if (!params) return out;  // cancelled
        const int w = params->width, h = params->height;
        if (w < 1 || h < 1 || w > kMaxRawSide || h > kMaxRawSide) {
            Say(host, texts::RangeInt(1, kMaxRawSide));
            return Failed();
        }
        const long long n = static_cast<long long>(w) * h;
        const bool sixteen = params->bits == 1;
        // The picture is n bytes whatever the sample size: the cap is on pixels.
        if (n > kMaxGrayPixels) {
            Say(host, texts::OutOfMemory());
            return Failed();
        }
        auto bytes = sixteen ? ReadLowBytes16(chosenPath, static_cast<size_t>(n))
                             : ReadLeadingBytes(chosenPath, static_cast<size_t>(n));
        if (!bytes) {
            Say(host, texts::CannotOpen(chosenPath));
            return Failed();
        }
        state.bRaw16 = sixteen ? 1 : 0;
        std::vector<uint8_t> pixels = std::move(*bytes);
        const std::string bmp = GrayBitmapPathFor(chosenPath, family);
        if (!WriteGrayBitmap(bmp, w, h, pixels)) {
            Say(host, texts::CannotWrite(bmp));
            return Failed();
        }
        out.kind = OpenOutcome::Kind::Document;
        out.docPath = bmp;
        out.title = FileNameOf(bmp);  // already upper case
        out.tempBitmap = true;
        return out;
    }

    case OpenFamily::Codec:
        if (!Readable(chosenPath)) {
            Say(host, texts::CannotOpen(chosenPath));
            return Failed();
        }
        out.kind = OpenOutcome::Kind::Document;
        out.docPath = chosenPath;
        out.title = UpperAscii(name);
        return out;
    }
    return out;
}

} // namespace dornakell::document
