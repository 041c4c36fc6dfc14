/*
 * Reads lesion truth from a folder of masks, a CSV table or a film list into one TruthSet keyed by
 * image name. ReadTruth takes the first reader in TruthReaders that recognises the path; text goes
 * on to ParseMias or ParseCsv, and a folder's pictures go to ReadMaskFile. Mask pictures of
 * whatever format end in MaskLesions, which makes one region per connected component. Film list
 * coordinates stay as written until TruthSet::For flips them, since only there the picture height
 * is known. Bad input is reported by throwing TruthError.
 */
#include "evaluation/Truth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "evaluation/Candidates.h"
#include "evaluation/TextFile.h"
#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "gray/PgmFile.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"

namespace dornakell::evaluation {
namespace {

// Coordinates beyond this are no picture's.
constexpr double kMaxCoordinate = 1e7;

// Runs of blanks count as one separator, so no token is ever empty.
std::vector<std::string> SplitBlank(const std::string& line) {
    std::vector<std::string> t;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t s = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > s) t.push_back(line.substr(s, i - s));
    }
    return t;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The whole token must be a number: "12px" is refused, as are infinity, NaN and values beyond
// kMaxCoordinate. v may have been overwritten even when the result is false.
bool ParseNumber(const std::string& t, double& v) {
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && std::fabs(v) <= kMaxCoordinate;
}

// Compares with A to Z directly, so the locale has no say. Single letters are refused.
bool IsClassWord(const std::string& t) {
    if (t.size() < 2) return false;
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool IsRefWord(const std::string& t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// Splits text into lines (LF, CRLF or CR), refusing absurdly long ones.
std::vector<std::string> Lines(const std::string& text, const std::string& name) {
    // Blank lines are kept, because callers take index + 1 as the line number for their messages.
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // Steps over the LF of a CRLF pair; otherwise it would count as a second, empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(cur));
            // A moved-from string has no specified content, so it is cleared before the next line
            // is gathered.
            cur.clear();
        } else {
            if (c == '\0') throw TruthError(name + ": not a text file");
            cur += c;
            if (cur.size() > (1u << 20)) throw TruthError(name + ":" + std::to_string(lines.size() + 1) + ": line too long");
        }
    }
    // Only a last line without a line end is still pending here; text that ends in a line break
    // adds no extra line.
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

std::string Where(const std::string& name, size_t line) { return name + ":" + std::to_string(line) + ": "; }

// CSV fields, with double quotes around a field allowed ("" inside is ").
std::vector<std::string> SplitCsv(const std::string& line) {
    // There is always at least one field, and a comma at the end gives an empty last one. The line
    // a,"b, ""c""", yields three fields: a, then b, "c", then an empty one. Trimming comes after
    // the quotes are removed, so blanks at the ends of a quoted field are lost too.
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') { cur += '"'; ++i; }
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            f.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(Trim(cur));
    return f;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Enough of the file for a reader to recognise its format without loading it whole.
std::string Head(const std::string& path) { return ReadTextHead(path, 4096); }

// Skips leading blank lines, as ParseCsv does, so both look at the same header line.
std::string FirstLine(const std::string& head) {
    size_t i = 0;
    while (i < head.size()) {
        size_t e = head.find_first_of("\r\n", i);
        if (e == std::string::npos) e = head.size();
        const std::string l = Trim(head.substr(i, e - i));
        if (!l.empty()) return l;
        i = e + 1;
    }
    return {};
}

// Needs a comma and a column called "image" in any letter case. The remaining columns are checked
// later by ParseCsv, which can then say what is missing.
bool CsvHeader(const std::string& head) {
    const std::string l = FirstLine(head);
    if (l.find(',') == std::string::npos) return false;
    for (const auto& f : SplitCsv(l))
        if (Lower(f) == "image") return true;
    return false;
}

std::string ReadWhole(const std::string& path) {
    std::string text, err;
    if (!ReadTextFile(path, kMaxEvaluationFileBytes, text, &err)) throw TruthError(path + ": " + err);
    return text;
}

class MiasReader : public TruthReader {
public:
    const char* Name() const override { return "mias"; }
    // Accepts anything, so this reader has to stay last in TruthReaders.
    bool Recognises(const std::string&, const std::string&) const override { return true; }
    TruthSet Read(const std::string& path) const override { return ParseMias(ReadWhole(path), path); }
};

class CsvReader : public TruthReader {
public:
    const char* Name() const override { return "csv"; }
    bool Recognises(const std::string&, const std::string& head) const override { return CsvHeader(head); }
    TruthSet Read(const std::string& path) const override {
        // The folder of the table goes along because relative mask paths in it are resolved from
        // there.
        return ParseCsv(ReadWhole(path), path, std::filesystem::path(path).parent_path().string());
    }
};

bool IsMaskName(const std::filesystem::path& p) {
    const std::string ext = Lower(p.extension().string());
    static const char* const kExt[] = {".pgm", ".bmp", ".gif", ".pcx", ".tga", ".jpg", ".jpeg", ".tif", ".tiff", ".dcm"};
    return std::any_of(std::begin(kExt), std::end(kExt), [&](const char* e) { return ext == e; });
}

// A folder of mask pictures, each named after its image ("mdb209.pgm" or
// "mdb209_mask.pgm").
class MaskFolderReader : public TruthReader {
public:
    const char* Name() const override { return "masks"; }
    bool Recognises(const std::string& path, const std::string&) const override {
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    }
    TruthSet Read(const std::string& path) const override {
        TruthSet t;
        t.format = Name();
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // A failure to open the folder or to step to the next entry ends the loop with ec set, so
        // the check below refuses the folder instead of using part of it.
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && IsMaskName(it->path())) files.push_back(it->path());
        if (ec) throw TruthError(path + ": cannot list the folder");
        // Directory order is unspecified; sorting makes the order of lesions, and so their
        // numbering, repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::string key = ImageKey(f.string());
            // "mdb209_mask" becomes "mdb209", so it joins the image of that name. A file called
            // just "_mask" keeps its name, as the key would otherwise be empty.
            if (key.size() > 5 && Lower(key.substr(key.size() - 5)) == "_mask") key.resize(key.size() - 5);
            // Done before the lesions are read, so a mask without any marked pixel still enters
            // its image.
            t.AddImage(key);
            for (auto& l : ReadMaskFile(f.string(), "")) t.Add(key, std::move(l));
        }
        if (t.ImageCount() == 0) throw TruthError(path + ": no mask pictures in the folder");
        return t;
    }
};

} // namespace

// Drops the folder and the last extension only: "films/a.b.pgm" gives "a.b". A leading dot does
// not start an extension, so ".pgm" stays whole. Letter case is kept and therefore matters when
// names are joined.
std::string ImageKey(const std::string& pathOrName) {
    const std::filesystem::path p(pathOrName);
    std::string name = p.filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// An unknown image gives an empty list. Lesions without a region are passed on with a null region,
// so that callers can still count them.
std::vector<PlacedLesion> TruthSet::For(const std::string& key, int height) const {
    std::vector<PlacedLesion> out;
    const auto it = m_images.find(key);
    if (it == m_images.end()) return out;
    out.reserve(it->second.size());
    for (const Lesion& l : it->second) {
        PlacedLesion p;
        // Points into this set: the result must not outlive it, nor be used after KeepLabels or
        // another change to its lesions.
        p.lesion = &l;
        if (l.region) p.region = l.bottomLeftOrigin ? l.region->FlippedY(height) : l.region;
        out.push_back(std::move(p));
    }
    return out;
}

// Labels must match exactly. An image that loses its last lesion stays in the set with an empty
// list.
void TruthSet::KeepLabels(const std::set<std::string>& labels) {
    for (auto& [key, lesions] : m_images)
        std::erase_if(lesions, [&](const Lesion& l) { return labels.count(l.label) == 0; });
}

// Also counts lesions that have no region.
size_t TruthSet::LesionCount() const {
    size_t n = 0;
    for (const auto& [key, lesions] : m_images) n += lesions.size();
    return n;
}

TruthSet ParseMias(const std::string& text, const std::string& name) {
    TruthSet t;
    t.format = "mias";
    const auto lines = Lines(text, name);
    for (size_t n = 0; n < lines.size(); ++n) {
        const auto tok = SplitBlank(lines[n]);
        // REF TISSUE CLASS [SEVERITY X Y RADIUS]; anything else (the file's
        // own introduction and notes) is not a film.
        if (tok.size() < 3 || !IsRefWord(tok[0]) || tok[1].size() != 1 || !std::isupper(static_cast<unsigned char>(tok[1][0])) ||
            !IsClassWord(tok[2]))
            continue;
        // The line "film7 G MASS M 300 200 40" gives image film7 a lesion labelled MASS with a
        // circle of radius 40 at x = 300, y = 200 counted from the bottom. In a picture 1024 rows
        // high, For places it at y = 1023 - 200 = 823.
        const std::string& key = tok[0];
        t.AddImage(key);
        // A normal film has no lesion, but its image has already been entered.
        if (tok[2] == "NORM") continue;
        Lesion l;
        l.label = tok[2];
        l.line = static_cast<int>(n + 1);
        l.bottomLeftOrigin = true;
        double x = 0, y = 0, r = 0;
        // If the fifth word is missing or no number, the lesion is kept without a region. Once X
        // is a number, Y and RADIUS must follow, and a broken centre is an error instead of a
        // lesion without a place.
        if (tok.size() >= 5 && ParseNumber(tok[4], x)) {
            if (tok.size() < 7 || !ParseNumber(tok[5], y) || !ParseNumber(tok[6], r))
                throw TruthError(Where(name, n + 1) + "the centre needs X, Y and RADIUS");
            if (r < 0) throw TruthError(Where(name, n + 1) + "negative radius");
            l.region = std::make_shared<CircleRegion>(x, y, r);
        }
        t.Add(key, std::move(l));
    }
    if (t.ImageCount() == 0) throw TruthError(name + ": no film lines (REF TISSUE CLASS ...) and no CSV header");
    return t;
}

TruthSet ParseCsv(const std::string& text, const std::string& name, const std::string& folder) {
    TruthSet t;
    const auto lines = Lines(text, name);
    size_t n = 0;
    while (n < lines.size() && Trim(lines[n]).empty()) ++n;
    if (n == lines.size()) throw TruthError(name + ": empty");
    const auto header = SplitCsv(lines[n]);
    std::map<std::string, size_t> col;
    // If a column name occurs twice, emplace keeps the first.
    for (size_t i = 0; i < header.size(); ++i) col.emplace(Lower(header[i]), i);
    auto has = [&](std::initializer_list<const char*> names) {
        return std::all_of(names.begin(), names.end(), [&](const char* c) { return col.count(c) != 0; });
    };
    enum { Circles, Boxes, Masks } kind;
    // The first match wins: a header with x, y, radius and also mask is read as circles, and its
    // mask column is ignored.
    if (has({"image", "x", "y", "radius"})) kind = Circles;
    else if (has({"image", "x1", "y1", "x2", "y2"})) kind = Boxes;
    else if (has({"image", "mask"})) kind = Masks;
    else
        throw TruthError(Where(name, n + 1) +
                         "the header needs image,x,y,radius or image,x1,y1,x2,y2 or image,mask (and may add label)");
    t.format = kind == Circles ? "csv-circles" : kind == Boxes ? "csv-boxes" : "csv-masks";
    const bool hasLabel = col.count("label") != 0;
    const size_t labelCol = hasLabel ? col["label"] : 0;
    for (++n; n < lines.size(); ++n) {
        if (Trim(lines[n]).empty()) continue;
        const auto f = SplitCsv(lines[n]);
        auto field = [&](const char* c) -> std::string {
            // Names asked for here are known to be in the header, so operator[] adds no entry. A
            // row shorter than the header gives empty fields.
            const size_t i = col[c];
            return i < f.size() ? f[i] : std::string();
        };
        const std::string image = field("image");
        if (image.empty()) throw TruthError(Where(name, n + 1) + "no image");
        const std::string key = ImageKey(image);
        t.AddImage(key);
        const std::string label = hasLabel && labelCol < f.size() ? f[labelCol] : std::string();
        // Returns false only when all the named fields are empty. A row with x filled in but
        // radius empty is an error, because the empty field fails ParseNumber.
        auto numbers = [&](std::initializer_list<const char*> names, std::vector<double>& v) {
            bool allEmpty = true;
            for (const char* c : names) allEmpty = allEmpty && field(c).empty();
            if (allEmpty) return false;  // an image listed without a lesion
            for (const char* c : names) {
                double d;
                if (!ParseNumber(field(c), d))
                    throw TruthError(Where(name, n + 1) + "\"" + field(c) + "\" is not a number for " + c);
                v.push_back(d);
            }
            return true;
        };
        std::vector<double> v;
        Lesion l;
        l.label = label;
        l.line = static_cast<int>(n + 1);
        if (kind == Circles) {
            // The image was entered above, so skipping the rest leaves it in the truth without a
            // lesion.
            if (!numbers({"x", "y", "radius"}, v)) continue;
            if (v[2] < 0) throw TruthError(Where(name, n + 1) + "negative radius");
            l.region = std::make_shared<CircleRegion>(v[0], v[1], v[2]);
            t.Add(key, std::move(l));
        } else if (kind == Boxes) {
            if (!numbers({"x1", "y1", "x2", "y2"}, v)) continue;
            l.region = std::make_shared<BoxRegion>(v[0], v[1], v[2], v[3]);
            t.Add(key, std::move(l));
        } else {
            const std::string mask = field("mask");
            if (mask.empty()) continue;
            std::filesystem::path p(mask);
            // Relative to the table's folder, not to the working directory; absolute paths are
            // used as given.
            if (p.is_relative() && !folder.empty()) p = std::filesystem::path(folder) / p;
            // One mask can hold several components, so a single row may add several lesions, all
            // with the row's label.
            for (auto& m : ReadMaskFile(p.string(), label)) t.Add(key, std::move(m));
        }
    }
    return t;
}

// Works in two passes: the first gathers box, coordinate sums and area for all components at once,
// the second cuts out each component's own bits. In labels, 0 is background and k + 1 belongs to
// acc[k].
std::vector<Lesion> MaskLesions(const uint8_t* mask, int width, int height, const std::string& label) {
    std::vector<int32_t> labels;
    const int count = LabelComponents(mask, width, height, labels);
    struct Acc {
        int x1, y1, x2 = -1, y2 = -1;
        double sx = 0, sy = 0;
        long long area = 0;
    };
    // The box starts inverted, with x1 = width, y1 = height and x2 = y2 = -1, so the first pixel
    // of a component sets all four sides.
    std::vector<Acc> acc(static_cast<size_t>(count), Acc{width, height});
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int32_t l = labels[y * w + x];
            if (!l) continue;
            Acc& a = acc[static_cast<size_t>(l - 1)];
            a.x1 = std::min(a.x1, x);
            a.x2 = std::max(a.x2, x);
            a.y1 = std::min(a.y1, y);
            a.y2 = std::max(a.y2, y);
            a.sx += x;
            a.sy += y;
            ++a.area;
        }
    std::vector<Lesion> out;
    out.reserve(acc.size());
    for (int k = 0; k < count; ++k) {
        const Acc& a = acc[static_cast<size_t>(k)];
        // Relies on each label up to count owning at least one pixel; without one the box size
        // would be negative and the centroid a division by zero.
        const size_t bw = static_cast<size_t>(a.x2 - a.x1 + 1), bh = static_cast<size_t>(a.y2 - a.y1 + 1);
        std::vector<uint8_t> bits(bw * bh, 0);
        for (size_t y = 0; y < bh; ++y)
            for (size_t x = 0; x < bw; ++x)
                bits[y * bw + x] = labels[(a.y1 + y) * w + a.x1 + x] == k + 1;
        Lesion l;
        l.label = label;
        // The centroid is the mean of the pixel coordinates: pixels at x = 4, 5 and 6 give 15 / 3
        // = 5. It can lie outside a curved component.
        l.region = std::make_shared<MaskRegion>(a.x1, a.y1, a.x2, a.y2, std::move(bits), a.sx / double(a.area),
                                                a.sy / double(a.area), a.area);
        out.push_back(std::move(l));
    }
    return out;
}

// Any non-zero pixel belongs to a lesion, whatever its value. The formats are tried in a fixed
// order: DICOM, PGM with more than 8 bits, ordinary PGM, then the picture codecs.
std::vector<Lesion> ReadMaskFile(const std::string& path, const std::string& label) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw TruthError(path + ": mask picture not found (or not a file)");
    // PGM through the gray reader, everything else through the codecs.
    std::string magic;
    {
        std::string head, err;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) throw TruthError(path + ": cannot open the mask picture");
        char b[2] = {0, 0};
        const size_t got = std::fread(b, 1, 2, f);
        std::fclose(f);
        // A file shorter than two bytes gives a shorter magic, which matches no PGM test below.
        magic.assign(b, got);
    }
    // A deep picture (DICOM, PGM with maxval above 255): any non-zero stored value.
    auto deep = [&](const dicom::DeepPicture& pic) {
        const size_t n = static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
        std::vector<uint8_t> bytes(n, 0);
        // The buffer length is checked against the picture size before indexing. A colour pixel is
        // three neighbouring values and counts when any of them is non-zero.
        if (pic.IsColour() && pic.rgb.size() >= n * 3) {
            for (size_t i = 0; i < n; ++i) bytes[i] = (pic.rgb[3 * i] | pic.rgb[3 * i + 1] | pic.rgb[3 * i + 2]) != 0;
        } else if (pic.samples.size() >= n) {
            for (size_t i = 0; i < n; ++i) bytes[i] = pic.samples[i] != 0;
        } else {
            throw TruthError(path + ": not a readable mask picture");
        }
        return MaskLesions(bytes.data(), pic.width, pic.height, label);
    };
    if (dicom::LooksLikeDicom(path)) {
        const dicom::ReadResult r = dicom::ReadDicom(path);
        if (!r.ok) throw TruthError(r.error.empty() ? path + ": not a readable DICOM mask" : r.error);
        return deep(r.picture);
    }
    // Has to come before the plain "P5" branch, which would otherwise take these files as well.
    if (magic == "P5" && dicom::PgmMaxval(path) > 255) {
        const dicom::DeepRead r = dicom::ReadDeepPgm(path);
        if (!r.ok) throw TruthError(r.error.empty() ? path + ": not a readable mask picture" : path + ": " + r.error);
        return deep(r.picture);
    }
    if (magic == "P5") {
        // LoadPgmBytes reports through a Host. This one shows nothing and collects the messages,
        // and any message at all makes the mask unreadable, with its text added to the error.
        struct Quiet : Host {
            std::string said;
            void ShowMessage(const std::string& t, const std::string&, MessageIcon) override { said += t; }
            void OpenResult(const std::string&) override {}
            void SetProgress(int) override {}
            void RefreshDialog() override {}
            void ConsoleOut(const std::string&) override {}
        } host;
        PgmBytes pgm = LoadPgmBytes(path, host);
        if (!pgm.hasPixels || !host.said.empty() || pgm.width <= 0 || pgm.height <= 0)
            throw TruthError(path + ": not a readable mask picture" + (host.said.empty() ? "" : " (" + Trim(host.said) + ")"));
        return MaskLesions(pgm.pixels.data(), static_cast<int>(pgm.width), static_cast<int>(pgm.height), label);
    }
    CDibImage image;
    if (!image.LoadFile(path) || !image.HasImage())
        throw TruthError(path + ": not a readable mask picture (" + imageload::PicErrorText(image.LastError()) + ")");
    std::vector<uint32_t> rgb;
    RenderRgb32(image, rgb);
    const int w = image.Width(), h = image.Height();
    // The loop below visits rgb alone, but MaskLesions will read w x h bytes, so the two sizes
    // must agree.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        throw TruthError(path + ": not a readable mask picture");
    std::vector<uint8_t> bytes(rgb.size());
    // Masks off the top byte, so only the three colour bytes decide whether a pixel is black.
    for (size_t i = 0; i < rgb.size(); ++i) bytes[i] = (rgb[i] & 0xFFFFFFu) != 0;
    return MaskLesions(bytes.data(), w, h, label);
}

// The order is part of the logic: the folder test comes first, then the CSV header, and last the
// film list reader that accepts everything. The list is built on the first call and lives until
// the program ends.
const std::vector<std::unique_ptr<TruthReader>>& TruthReaders() {
    static const auto readers = [] {
        std::vector<std::unique_ptr<TruthReader>> r;
        r.push_back(std::make_unique<MaskFolderReader>());
        r.push_back(std::make_unique<CsvReader>());
        r.push_back(std::make_unique<MiasReader>());
        return r;
    }();
    return readers;
}

TruthSet ReadTruth(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw TruthError(path + ": no such file");
    // Empty for a folder, which MaskFolderReader recognises by the path alone.
    const std::string head = Head(path);
    for (const auto& r : TruthReaders())
        if (r->Recognises(path, head)) return r->Read(path);
    throw TruthError(path + ": not a truth file");
}

} // namespace dornakell::evaluation
