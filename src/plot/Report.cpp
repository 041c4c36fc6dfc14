/*
 * Writes an evaluation as a folder with an HTML page, the FROC plot as SVG and PNG, and one
 * thumbnail per image with truth and candidates marked. WriteReport makes the folders, saves the
 * plots through SaveFrocPlot, then builds the page in memory while Source, Thumbnail and SavePng
 * produce the pictures. The page is written last, so a failure on the way returns before
 * index.html is touched, though files already written stay.
 */
#include "plot/Report.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "dicom/Voi.h"
#include "evaluation/TextFile.h"
#include "plot/FrocPlot.h"

namespace dornakell::plot {
namespace {

namespace fs = std::filesystem;
using namespace dornakell::evaluation;

constexpr int kThumb = 256;  // the longer side of a thumbnail

// Makes text fit for element content and for attributes in double quotes; single quotes pass
// unchanged, so the page's attributes must keep using double ones.
std::string Html(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

// Encodes a name for use as one part of a link: "a b#1" becomes "a%20b%231". Left as it is, the #
// would cut the link short.
std::string UrlPart(const std::string& s) {
    return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString();
}

// The picture as the program shows it: DICOM and deep PGM through the
// program's readers and their display step, anything else through Qt.
QImage Source(const std::string& path) {
    const bool dcm = dicom::LooksLikeDicom(path);
    // A PGM with a maximum up to 255 goes to Qt below; only deeper ones need the display step that
    // reduces them to 8 bits.
    if (dcm || dicom::PgmMaxval(path) > 255) {
        dicom::DeepPicture pic;
        if (dcm) {
            auto r = dicom::ReadDicom(path);
            if (!r.ok) return {};
            pic = std::move(r.picture);
        } else {
            auto r = dicom::ReadDeepPgm(path);
            if (!r.ok) return {};
            pic = std::move(r.picture);
        }
        // This and the other failures return a null image, which Thumbnail replaces by a plain
        // grey ground, so an unreadable picture does not stop the report.
        if (pic.IsColour()) return {};
        const dicom::Shown shown = dicom::RenderShown(pic);
        if (!shown.ok || shown.gray.size() != static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height))
            return {};
        QImage img(pic.width, pic.height, QImage::Format_Grayscale8);
        // Copied row by row because QImage pads each row to a multiple of 4 bytes: a width of 101
        // takes 104.
        for (int y = 0; y < pic.height; ++y)
            std::copy_n(shown.gray.data() + static_cast<size_t>(y) * static_cast<size_t>(pic.width), pic.width,
                        img.scanLine(y));
        return img;
    }
    QImageReader reader(QString::fromStdString(path));
    return reader.canRead() ? reader.read() : QImage();
}

// Draws the picture in thumbnail pixels first, then switches the painter to picture coordinates,
// so that candidates and truth can be drawn with the numbers they are stored in. Without a usable
// picture the marks appear on grey.
QImage Thumbnail(const CandidateFile& f, const TruthSet& truth) {
    QImage src = Source(f.image);
    // Only a picture of the candidate file's own size is drawn under the marks.
    if (src.size() != QSize(f.width, f.height)) src = QImage();
    // The longer side becomes 256 and the other is rounded, but never below 1: 4096 x 5000 gives
    // scale 0.0512 and 210 x 256. Smaller pictures are enlarged by the same rule.
    const double scale = static_cast<double>(kThumb) / std::max(f.width, f.height);
    const int tw = std::max(1, static_cast<int>(f.width * scale + 0.5)),
              th = std::max(1, static_cast<int>(f.height * scale + 0.5));
    QImage t(tw, th, QImage::Format_RGB32);
    t.fill(QColor(90, 90, 90));
    QPainter p(&t);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!src.isNull()) p.drawImage(QRectF(0, 0, tw, th), src);
    p.scale(scale, scale);
    // Pixel centres are at integer coordinates: shift by half a pixel.
    p.translate(0.5, 0.5);
    // Pen widths are scaled along with the coordinates, so dividing by scale gives 1.5 thumbnail
    // pixels; at 0.0512 that is about 29 picture pixels.
    const double pen = 1.5 / scale;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 40, 40), pen));
    for (const auto& c : f.candidates) {
        // Corners are pixel centres and both ends are included, so x1 = 10, x2 = 19 is drawn from
        // 9.5 to 19.5, ten pixels wide. A candidate whose box is a single point or inverted
        // becomes a small ring of 2 thumbnail pixels radius at its x, y.
        if (c.x2 >= c.x1 && c.y2 >= c.y1 && (c.x2 > c.x1 || c.y2 > c.y1))
            p.drawRect(QRectF(c.x1 - 0.5, c.y1 - 0.5, c.x2 - c.x1 + 1, c.y2 - c.y1 + 1));
        else
            p.drawEllipse(QPointF(c.x, c.y), 2 / scale, 2 / scale);
    }
    // Truth comes after the candidates and with a thicker pen, so it stays visible where the two
    // coincide.
    p.setPen(QPen(QColor(40, 220, 40), 2 / scale));
    for (const auto& l : truth.For(ImageKey(f.image), f.height)) {
        // A lesion without a region has no place to draw.
        if (!l.region) continue;
        // Only circles keep their shape; any other region is shown by its bounding box.
        if (dynamic_cast<const CircleRegion*>(l.region.get())) {
            const Disc d = l.region->EnclosingDisc();
            p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
        } else {
            const Bounds b = l.region->Box();
            p.drawRect(QRectF(b.x1 - 0.5, b.y1 - 0.5, b.x2 - b.x1 + 1, b.y2 - b.y1 + 1));
        }
    }
    p.end();
    return t;
}

// Encodes in memory first, so that the file itself is written by WriteTextAtomically like the rest
// of the report. error may be null.
bool SavePng(const QImage& image, const std::string& path, std::string* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        if (error) *error = path + ": cannot encode the picture";
        return false;
    }
    return WriteTextAtomically(path, std::string(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

} // namespace

// Stops at the first failure and returns false with the reason in *error, if given. files and
// r.perImage must be in the same order, since they are paired by index.
bool WriteReport(const std::string& dir, const TruthSet& truth, const std::vector<CandidateFile>& files,
                 const FrocResult& r, const std::string& legend, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "thumbs", ec);
    // Whether the folder exists decides, not the result of creating it, so writing into an
    // existing report folder works.
    if (!fs::is_directory(fs::path(dir) / "thumbs", ec)) {
        if (error) *error = dir + ": cannot make the report folder";
        return false;
    }
    EnsureGuiApplication();
    const std::vector<Curve> curves = {{legend, r.froc, r.at}};
    if (!SaveFrocPlot((fs::path(dir) / "froc.svg").string(), curves, 720, 540, error)) return false;
    if (!SaveFrocPlot((fs::path(dir) / "froc.png").string(), curves, 720, 540, error)) return false;

    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>FROC evaluation</title>\n"
        "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse;margin:1em 0}"
        "td,th{border:1px solid #bbb;padding:.3em .6em;text-align:right}th{background:#eee}"
        "td.name{text-align:left}figure{display:inline-block;margin:.5em;text-align:center}"
        "figcaption{font-size:.85em}.key{font-size:.9em}</style></head><body>\n";
    // Legend, truth format, image names and keys come from outside and pass through Html; the
    // numbers need no escaping.
    h += "<h1>FROC evaluation</h1>\n<p>" + Html(legend) + ": " + std::to_string(r.images) + " images, " +
         std::to_string(r.lesions) + " localised lesions (" + std::to_string(r.unlocalised) +
         " not localised, left out), " + std::to_string(r.candidates) + " candidates. Truth format: " +
         Html(truth.format) + ".</p>\n";
    h += "<p><img src=\"froc.svg\" width=\"720\" height=\"540\" alt=\"FROC curve\"> "
         "<a href=\"froc.png\">PNG</a></p>\n";
    h += "<table><tr><th>false positives per image</th><th>sensitivity</th></tr>\n";
    for (const auto& a : r.at)
        h += "<tr><td>" + Number9(a.fpi) + "</td><td>" + Number9(a.sensitivity) + "</td></tr>\n";
    h += "</table>\n<h2>Images</h2>\n<p class=\"key\">At the lowest threshold. Truth in "
         "<span style=\"color:#1a1\">green</span>, candidates in <span style=\"color:#d22\">red</span>.</p>\n";
    h += "<table><tr><th>image</th><th>lesions</th><th>found</th><th>false positives</th></tr>\n";
    for (const auto& row : r.perImage)
        h += "<tr><td class=\"name\">" + Html(row.image) + "</td><td>" + std::to_string(row.lesions) + "</td><td>" +
             std::to_string(row.found) + "</td><td>" + std::to_string(row.falsePositives) + "</td></tr>\n";
    h += "</table>\n";
    // Ends with the shorter of the two lists, so neither index can run past its end.
    for (size_t i = 0; i < files.size() && i < r.perImage.size(); ++i) {
        const std::string name = "thumbs/" + r.perImage[i].key + ".png";
        if (!SavePng(Thumbnail(files[i], truth), (fs::path(dir) / name).string(), error)) return false;
        const auto& row = r.perImage[i];
        // The file on disk carries the plain key, while the link carries it percent-encoded and
        // then escaped for HTML; the browser undoes both and arrives at the same name.
        h += "<figure><img src=\"thumbs/" + Html(UrlPart(row.key)) + ".png\" alt=\"" + Html(row.key) +
             "\"><figcaption>" + Html(row.key) + ": " + std::to_string(row.found) + "/" +
             std::to_string(row.lesions) + " found, " + std::to_string(row.falsePositives) +
             " false positives</figcaption></figure>\n";
    }
    h += "</body></html>\n";
    return WriteTextAtomically((fs::path(dir) / "index.html").string(), h, error);
}

} // namespace dornakell::plot
