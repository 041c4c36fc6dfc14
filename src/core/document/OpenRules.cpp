/*
 * Turns a chosen path into the document a window opens: the file itself, or a bitmap written in
 * the private folder for gray, RAW and DICOM input. OpenChosenFile sorts the path by file type,
 * content and name, in that order, then reads the pixels, takes a numbered path from
 * GrayBitmapPathFor and writes the bitmap there. Deep pictures that are gray go through the
 * display step first and keep their values in the outcome. The copy register, shared under a lock,
 * links each bitmap to its source file. The row order written must agree with TestTempName, which
 * later decides whether the picture is flipped.
 */
#include "document/OpenRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "document/FirstPaint.h"
#include "gray/GrayBitmap.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "gray/PgmFile.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell::document {
namespace {

// Why a gray file did not open when its copy could not be written (the
// message names the user's file, never the copy).
constexpr const char* kCopyNotWritten = "its copy in the program's private folder cannot be written";

const FilterEntry kFilters[kFilterCount] = {
    {"Pgm Files(*.PGM)", "*.PGM"},    {"Pbm Files(*.PBM)", "*.PBM"},  {"Raw Files(*.RAW)", "*.RAW"},
    {"BMP Files(*.BMP)", "*.BMP"},    {"GIF Files(*.GIF)", "*.GIF"},  {"PCX Files(*.PCX)", "*.PCX"},
    {"Targa Files(*.TGA)", "*.TGA"},  {"Jpeg Files(*.JPG)", "*.JPG"}, {"Tif Files(*.TIF)", "*.TIF"},
};
// Runs parallel to kFilters: entry k - 1 of both belongs to filter k, so a change to one needs the
// same change in the other.
const char* const kExtensions[kFilterCount] = {".PGM", ".PBM", ".RAW", ".BMP", ".GIF",
                                               ".PCX", ".TGA", ".JPG", ".TIF"};

// lower must be a small ASCII letter: for 'p' the second test is against 'P'. The '\0' of a too
// short name matches neither.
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

const char* OpenFilterText() {
    return "Pgm Files(*.PGM)|*.PGM|Pbm Files(*.PBM)|*.PBM|Raw Files(*.RAW)|*.RAW|BMP "
           "Files(*.BMP)|*.BMP|GIF Files(*.GIF)|*.GIF|PCX Files(*.PCX)|*.PCX|Targa "
           "Files(*.TGA)|*.TGA|Jpeg Files(*.JPG)|*.JPG|Tif Files(*.TIF)|*.TIF|"
           "DICOM (*.dcm *.dicom)|*.dcm;*.dicom|Wszystkie pliki (*)|*||";
}

// The two value formats come after the nine, so filters 1 to 9 keep their numbers and these get
// kValuesPgmFilter and kValuesTifFilter.
const char* ValuesSaveFilterText() {
    return "Pgm Files(*.PGM)|*.PGM|Pbm Files(*.PBM)|*.PBM|Raw Files(*.RAW)|*.RAW|BMP "
           "Files(*.BMP)|*.BMP|GIF Files(*.GIF)|*.GIF|PCX Files(*.PCX)|*.PCX|Targa "
           "Files(*.TGA)|*.TGA|Jpeg Files(*.JPG)|*.JPG|Tif Files(*.TIF)|*.TIF|"
           "Pgm 16 bit – wartości (*.PGM)|*.PGM|Tiff 16 bit – wartości (*.TIF)|*.TIF||";
}

const FilterEntry* ImageFilters() { return kFilters; }

const char* ExtensionOfFilter(int k) { return (k >= 1 && k <= kFilterCount) ? kExtensions[k - 1] : ""; }

bool FilterMatches(int k, const std::string& name) {
    // An index outside 1 to 9, such as kValuesPgmFilter, gives an empty extension and so no match.
    // For k = 1 and scan.pgm the last four characters become .PGM and match.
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
    // The middle letter is free, so .pgm, .pbm and .ppm all land here. No dot is asked for.
    if (Is(FromEnd(name, 3), 'p') && Is(FromEnd(name, 1), 'm')) return OpenFamily::Pgm;
    // An r in this place settles the name: x.raw is Raw, while x.ras or x.rgb is NotRaw and never
    // reaches Codec.
    if (Is(FromEnd(name, 3), 'r'))
        return (Is(FromEnd(name, 2), 'a') && Is(FromEnd(name, 1), 'w')) ? OpenFamily::Raw
                                                                          : OpenFamily::NotRaw;
    return OpenFamily::Codec;
}

namespace {
// The private copies made, and the file each stands for.
std::mutex g_copiesLock;
// Entries stay for the life of the program: FirstPaintLoad deletes the bitmap, yet IsPrivateCopyOf
// must still recognise its source on later focus changes.
std::map<std::string, std::string> g_copies;
std::atomic<unsigned long> g_copyCounter{0};

// What follows the counter: the last four characters of the name and ".bmp".
std::string CopyTail(const std::string& copy) {
    // The folder is cut off first because it may hold a dash itself. The counter is digits only,
    // so the first dash left ends it: 12-.pgm.bmp gives .pgm.bmp.
    const std::string name = FileNameOf(copy);
    const size_t dash = name.find('-');
    return dash == std::string::npos ? std::string() : name.substr(dash + 1);
}
} // namespace

std::string GrayBitmapPathFor(const std::string& chosenPath, OpenFamily family) {
    // Named by a counter, so that any legal name of the user's (up to
    // NAME_MAX) has one; its last four characters and ".bmp" keep what the
    // first paint's name tests look at (N-.pgm.bmp, N-.RAW.BMP).
    const std::string name = FileNameOf(chosenPath);
    // A name of four characters or fewer is used whole. In the RAW family scan.raw gives .RAW.BMP.
    std::string tail = (name.size() > 4 ? name.substr(name.size() - 4) : name) + ".bmp";
    if (family == OpenFamily::Raw) tail = UpperAscii(tail);
    // fetch_add returns the old value, so the first copy is number 1 and two threads cannot get
    // the same number.
    const std::string path = TempDir::File(std::to_string(g_copyCounter.fetch_add(1) + 1) + "-" + tail);
    std::lock_guard<std::mutex> lock(g_copiesLock);
    // Registered before the bitmap exists, so an entry does not prove that the write succeeded.
    g_copies[path] = chosenPath;
    return path;
}

bool IsPrivateCopyOf(const std::string& copy, const std::string& chosenPath) {
    std::lock_guard<std::mutex> lock(g_copiesLock);
    const auto it = g_copies.find(copy);
    return it != g_copies.end() && it->second == chosenPath;
}

bool SameKindOfCopy(const std::string& a, const std::string& b) {
    const std::string ta = CopyTail(a);
    // 1-.pgm.bmp and 2-.pgm.bmp agree here even when they come from different files, so the caller
    // must compare the sources too. The empty test keeps two names without a dash from counting as
    // equal.
    return !ta.empty() && ta == CopyTail(b) && TempDir::Owns(a) && TempDir::Owns(b);
}

// gray must hold width x height bytes for a gray picture; for a colour one it is not looked at and
// may be empty.
bool WriteShownBitmap(const std::string& bmp, const dicom::DeepPicture& values, const std::vector<uint8_t>& gray) {
    // The first paint flips a bitmap whose name passes the gray-bitmap test
    // (it expects the top row first); any other is stored upright.
    const bool topFirst = TestTempName(bmp).grayBitmap;
    const int w = values.width, h = values.height;
    if (!values.IsColour()) {
        if (topFirst) return WriteGrayBitmap(bmp, w, h, gray);
        // Turns the rows over: with h = 3, row 0 gets picture row 2. This serves a name such as
        // 1-.dcm.bmp, which fails the gray-bitmap test and will not be flipped.
        std::vector<uint8_t> rows(gray.size());
        for (int y = 0; y < h; ++y)
            std::copy_n(gray.begin() + std::ptrdiff_t(size_t(h - 1 - y) * w), w, rows.begin() + std::ptrdiff_t(size_t(y) * w));
        return WriteGrayBitmap(bmp, w, h, rows);
    }
    dib::Block block = dib::MakeBlockForOverwrite(w, h, 24);
    dib::BlockInfo info;
    if (block.empty() || !dib::Inspect(block, info)) return false;
    for (int y = 0; y < h; ++y) {
        // stored row 0 is the bottom row of an upright bitmap
        const int src = topFirst ? y : h - 1 - y;
        // Target rows step by info.rowBytes, which includes padding to a multiple of four (w = 5:
        // 15 bytes of colour in 16), while source rows are packed.
        uint8_t* row = block.data() + info.pixelOffset + size_t(y) * info.rowBytes;
        const uint8_t* rgb = values.rgb.data() + size_t(src) * w * 3;
        for (int x = 0; x < w; ++x) {
            // A 24-bit bitmap stores blue first, the source red first.
            row[3 * x] = rgb[3 * x + 2];
            row[3 * x + 1] = rgb[3 * x + 1];
            row[3 * x + 2] = rgb[3 * x];
        }
    }
    CDibImage image;
    image.SetImageHandle(std::move(block));
    return image.SaveFile(bmp, CDibImage::ExtensionType(".bmp"));
}

namespace {

// A DICOM file, or a PGM of maxval 256 ... 65535: its values and the
// temporary bitmap of its shown picture.
OpenOutcome OpenDeep(const std::string& chosenPath, bool isDicom, AppState& state, Host& host,
                     const dicom::VoiChoice& voi) {
    dicom::DeepPicture picture;
    std::string error;
    if (isDicom) {
        dicom::ReadResult r = dicom::ReadDicom(chosenPath);
        if (r.ok) picture = std::move(r.picture);
        else error = r.error;
    } else {
        dicom::DeepRead r = dicom::ReadDeepPgm(chosenPath);
        if (r.ok) picture = std::move(r.picture);
        else error = r.error;
    }
    dicom::Shown shown;
    // Colour needs no window: shown.gray stays empty and WriteShownBitmap takes the pixels from
    // rgb.
    if (error.empty() && !picture.IsColour()) {
        shown = dicom::RenderShown(picture, voi);
        if (!shown.ok) error = FileNameOf(chosenPath) + ": " + shown.error;
    }
    if (!error.empty()) {
        host.ShowMessage(error, texts::AppCaption(), MessageIcon::Stop);
        return Failed();
    }
    // Passing Pgm keeps the case of the name whatever it is: a DICOM file scan.raw gives .raw.bmp,
    // not .RAW.BMP.
    const std::string bmp = GrayBitmapPathFor(chosenPath, OpenFamily::Pgm);
    if (!WriteShownBitmap(bmp, picture, shown.gray)) {
        Say(host, texts::CannotOpenBecause(chosenPath, kCopyNotWritten));
        return Failed();
    }
    // Set only once the bitmap is written, so a failed deep open leaves the state as it was.
    state.bRaw16 = picture.IsColour() ? 0 : 1;
    OpenOutcome out;
    out.kind = OpenOutcome::Kind::Document;
    out.sourceName = chosenPath;
    out.docPath = bmp;
    out.title = FileNameOf(chosenPath) + ".bmp";
    out.tempBitmap = true;
    // The move empties picture, so this comes after its last use. Colour leaves values null, and
    // users of the outcome must test for that.
    if (!picture.IsColour()) out.values = std::make_shared<const dicom::DeepPicture>(std::move(picture));
    return out;
}

} // namespace

OpenOutcome OpenChosenFile(const std::string& chosenPath, AppState& state, Host& host,
                           const RawPrompt& askRaw, const dicom::VoiChoice& voi) {
    const std::string name = FileNameOf(chosenPath);
    const OpenFamily family = ClassifyOpenName(name);
    // A device or FIFO would be read for ever (or block): only regular files
    // open, links followed.
    struct stat st {};
    if (::stat(chosenPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Say(host, texts::CannotOpenBecause(chosenPath, "to nie jest zwykły plik"));
        return Failed();
    }
    OpenOutcome out;
    out.sourceName = chosenPath;
    // Asked before the family is used, so a DICOM file called scan.raw never brings up the RAW
    // dialog.
    if (dicom::LooksLikeDicom(chosenPath)) return OpenDeep(chosenPath, true, state, host, voi);
    if (family == OpenFamily::Pgm) {
        const long long maxval = dicom::PgmMaxval(chosenPath);
        // A maximum of 4095 goes this way; 255 and 65536 fall through to LoadPgmBytes below.
        if (maxval >= 256 && maxval <= 65535) return OpenDeep(chosenPath, false, state, host, voi);
    }

    switch (family) {
    case OpenFamily::NotRaw:
        return out;  // nothing opened, nothing said

    case OpenFamily::Pgm: {
        PgmBytes pgm = LoadPgmBytes(chosenPath, host);
        if (!pgm.opened) return Failed();
        const std::string bmp = GrayBitmapPathFor(chosenPath, family);
        bool written = false;
        // Anything else leaves written false: a maximum of 100 ends in the message below, with
        // that number in its text.
        if (pgm.hasPixels && (pgm.maxval == 65536 || pgm.maxval == 255)) {
            state.bRaw16 = pgm.maxval == 65536 ? 1 : 0;
            if (!WriteGrayBitmap(bmp, static_cast<int>(pgm.width), static_cast<int>(pgm.height),
                                 pgm.pixels)) {
                Say(host, texts::CannotOpenBecause(chosenPath, kCopyNotWritten));
                return Failed();
            }
            written = true;
        }
        if (!written) {
            // One message, naming the user's file: the bitmap was never written.
            const std::string reason =
                !pgm.hasPixels ? std::string("the file holds no 8-bit gray picture")
                               : "a PGM of maximum gray level " + std::to_string(pgm.maxval) +
                                     " is not read (only 255 and 256 ... 65536)";
            Say(host, texts::CannotOpenBecause(chosenPath, reason));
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
        // Widened before multiplying: 65535 x 65535 is 4294836225, more than a 32-bit int holds.
        const long long n = static_cast<long long>(w) * h;
        const bool sixteen = params->bits == 1;
        // The picture is n bytes whatever the sample size: the cap is on pixels.
        if (n > kMaxGrayPixels) {
            Say(host, texts::OutOfMemory());
            return Failed();
        }
        // Only the 8-bit branch can leave this empty; the 16-bit one fills it or returns.
        std::optional<std::vector<uint8_t>> bytes;
        if (sixteen) {
            // The values, shown through the display step (their minimum ...
            // maximum): their low bytes alone would be noise.
            if (!Readable(chosenPath)) {
                Say(host, texts::CannotOpen(chosenPath));
                return Failed();
            }
            dicom::DeepRead deep = dicom::ReadRaw16(chosenPath, w, h);
            dicom::Shown shown;
            if (deep.ok) shown = dicom::RenderShown(deep.picture, voi);
            if (!deep.ok || !shown.ok) {
                host.ShowMessage(deep.ok ? shown.error : deep.error, texts::AppCaption(), MessageIcon::Stop);
                return Failed();
            }
            bytes = std::move(shown.gray);
            out.values = std::make_shared<const dicom::DeepPicture>(std::move(deep.picture));
        } else {
            bytes = ReadLeadingBytes(chosenPath, static_cast<size_t>(n));
        }
        if (!bytes) {
            Say(host, texts::CannotOpen(chosenPath));
            return Failed();
        }
        state.bRaw16 = sixteen ? 1 : 0;
        std::vector<uint8_t> pixels = std::move(*bytes);
        const std::string bmp = GrayBitmapPathFor(chosenPath, family);
        if (!WriteGrayBitmap(bmp, w, h, pixels)) {
            Say(host, texts::CannotOpenBecause(chosenPath, kCopyNotWritten));
            return Failed();
        }
        out.kind = OpenOutcome::Kind::Document;
        out.docPath = bmp;
        // The title takes the whole name in capitals, such as SCAN.RAW.BMP, while the file itself
        // has the short numbered name.
        out.title = UpperAscii(name + ".bmp");
        out.tempBitmap = true;
        return out;
    }

    case OpenFamily::Codec:
        // Tests only that the file opens; its format is judged later by LoadFile, and
        // LoadFailureReason words a failure. The user's own path becomes the document, so
        // tempBitmap stays false and bRaw16 is left alone.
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
