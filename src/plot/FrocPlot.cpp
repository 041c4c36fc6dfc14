/*
 * Paints FROC curves with Qt and saves them as SVG or PNG. SaveFrocPlot checks the name and size,
 * has EnsureGuiApplication provide an application, lets DrawFroc paint into a memory buffer and
 * hands the finished bytes to WriteTextAtomically. Both kinds of picture go through the same
 * DrawFroc, which can also paint on a caller's own painter; an application must then exist
 * already, because it measures and draws text. The only changing state shared between calls is the
 * application and the message handler saved while it starts.
 */
#include "plot/FrocPlot.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

#include "evaluation/TextFile.h"

namespace dornakell::plot {
namespace {

// The ends of the FP axis, which is logarithmic: 1 lies halfway, since (0 - (-1)) / (1 - (-1)) =
// 0.5.
constexpr double kMinFpi = 0.1, kMaxFpi = 10;

const QColor kCurveColours[] = {QColor(0, 90, 200), QColor(200, 60, 0), QColor(0, 150, 70), QColor(140, 0, 160)};

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of a UTF-8 path can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QString Label(double v) { return QString::number(v, 'g', 3); }

// The offscreen platform's notice about a missing runtime folder says
// nothing about the plot; the command line's standard error stays for its own.
QtMessageHandler g_previousHandler = nullptr;
// Drops only the lines with that prefix and passes the others to the handler that was installed
// before. It is in place only while EnsureGuiApplication constructs the application.
void QuietStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("QStandardPaths:"))) return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

} // namespace

void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // Kept for the life of the program (and reachable, so no leak is reported).
    static int argc = 3;
    // Qt keeps references to argc and argv for as long as the application lives, so they are
    // static, and writable arrays because argv is not const.
    static char a0[] = "dornakell", a1[] = "-platform", a2[] = "offscreen";
    static char* argv[] = {a0, a1, a2, nullptr};
    g_previousHandler = qInstallMessageHandler(QuietStart);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    // From here on messages go straight to the earlier handler again.
    qInstallMessageHandler(g_previousHandler);
}

// Lays everything out in units of the line height lh, so the plot keeps its proportions at any
// size. The font is 1/36 of the shorter side but at least 9 pixels: 720 x 540 gives 15. The
// painter's state is saved at the start and restored at the end, so the caller's pen, font and
// clip survive.
void DrawFroc(QPainter& p, const QRectF& area, const std::vector<Curve>& curves) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    QFont font = p.font();
    font.setPixelSize(std::max(9, static_cast<int>(std::min(area.width(), area.height()) / 36)));
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lh = fm.height();
    // The margins in line heights are 4.5 left, 1.5 right, 1.2 above and 3.2 below; the lower one
    // holds the tick labels at 1 and the axis title at 2.3.
    const QRectF plot(area.left() + 4.5 * lh, area.top() + 1.2 * lh, area.width() - 6 * lh,
                      area.height() - 4.4 * lh);
    // Beyond 10 the curve runs on to the right and is clipped there.
    auto X = [&](double fpi) {
        // The lower clamp keeps log10 away from zero, so a point at 0 FP per image sits on the
        // left edge. The upper one is 10000, which maps to 2.5 plot widths, far enough out for the
        // line to leave the plot at nearly its true slope.
        const double f = std::clamp(fpi, kMinFpi, kMaxFpi * 1000);
        return plot.left() + (std::log10(f) - std::log10(kMinFpi)) / (std::log10(kMaxFpi) - std::log10(kMinFpi)) *
                                 plot.width();
    };
    // Painter y grows downwards, so sensitivity is measured up from the bottom edge.
    auto Y = [&](double s) { return plot.bottom() - std::clamp(s, 0.0, 1.0) * plot.height(); };

    // Grid and ticks.
    p.setPen(QPen(QColor(225, 225, 225), 1));
    const double xticks[] = {0.1, 0.2, 0.5, 1, 2, 5, 10};
    for (double t : xticks) p.drawLine(QPointF(X(t), plot.top()), QPointF(X(t), plot.bottom()));
    for (int k = 0; k <= 5; ++k) p.drawLine(QPointF(plot.left(), Y(k / 5.0)), QPointF(plot.right(), Y(k / 5.0)));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);
    for (double t : xticks) {
        const QString s = Label(t);
        p.drawText(QPointF(X(t) - fm.horizontalAdvance(s) / 2, plot.bottom() + lh), s);
    }
    for (int k = 0; k <= 5; ++k) {
        const QString s = Label(k / 5.0);
        p.drawText(QPointF(plot.left() - fm.horizontalAdvance(s) - 0.3 * lh, Y(k / 5.0) + fm.ascent() / 2.5), s);
    }
    // Axis titles.
    const QString xt = "False positives per image (log scale)";
    p.drawText(QPointF(plot.center().x() - fm.horizontalAdvance(xt) / 2, plot.bottom() + 2.3 * lh), xt);
    p.save();
    // The origin moves to the title's place before the turn; after it the text's x direction
    // points up the page, so starting at minus half the text width centres the title on the axis.
    p.translate(area.left() + 1.2 * lh, plot.center().y());
    p.rotate(-90);
    const QString yt = "Sensitivity";
    p.drawText(QPointF(-fm.horizontalAdvance(yt) / 2, 0), yt);
    p.restore();

    // The curves, clipped to the plot; each FP rate as a ring with its value.
    p.save();
    // One pixel wider than the plot, so that a line running along sensitivity 0 or 1 is not cut to
    // half its width.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (size_t c = 0; c < curves.size(); ++c) {
        // The colours repeat after the fourth curve. The value labels and the legend use the same
        // index, so they match the line.
        const QColor colour = kCurveColours[c % std::size(kCurveColours)];
        std::vector<evaluation::FrocPoint> pts = curves[c].points;
        // Sorts a copy from left to right; points with equal FP rates go upwards, which draws a
        // vertical step instead of a zigzag.
        std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) {
            return a.fpi != b.fpi ? a.fpi < b.fpi : a.sensitivity < b.sensitivity;
        });
        QPainterPath path;
        bool first = true;
        for (const auto& pt : pts) {
            const QPointF q(X(pt.fpi), Y(pt.sensitivity));
            if (first) path.moveTo(q);
            else path.lineTo(q);
            first = false;
        }
        p.setPen(QPen(colour, std::max(1.5, lh / 8)));
        // The previous curve's rings left a white brush behind; with it, drawPath would fill the
        // area under this curve.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        for (const auto& a : curves[c].at) {
            const QPointF q(X(a.fpi), Y(a.sensitivity));
            p.setBrush(Qt::white);
            p.drawEllipse(q, lh / 4, lh / 4);
        }
    }
    p.restore();
    // A second pass, after the clip is gone and all lines are drawn, so that no curve covers a
    // value and labels near the edge stay whole.
    for (size_t c = 0; c < curves.size(); ++c) {
        p.setPen(kCurveColours[c % std::size(kCurveColours)]);
        for (const auto& a : curves[c].at) {
            // The clip no longer hides what is off the axis: a rate of 20 would put its label at
            // 1.15 plot widths, outside the frame.
            if (a.fpi < kMinFpi || a.fpi > kMaxFpi) continue;
            const QString s = Label(a.sensitivity);
            p.drawText(QPointF(X(a.fpi) + lh / 3, Y(a.sensitivity) - lh / 3), s);
        }
    }

    // Legend, bottom right inside the plot.
    double w = fm.horizontalAdvance("sensitivity at the FP rates");
    for (const auto& c : curves) w = std::max(w, fm.horizontalAdvance(QString::fromStdString(c.legend)));
    // One row more than there are curves, for the line that explains the rings.
    const double rows = static_cast<double>(curves.size()) + 1;
    const QRectF box(plot.right() - w - 3.2 * lh, plot.bottom() - rows * lh - 0.8 * lh, w + 2.8 * lh,
                     rows * lh + 0.5 * lh);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRect(box);
    double y = box.top() + 0.25 * lh;
    for (size_t c = 0; c < curves.size(); ++c) {
        const QColor colour = kCurveColours[c % std::size(kCurveColours)];
        p.setPen(QPen(colour, std::max(1.5, lh / 8)));
        p.drawLine(QPointF(box.left() + 0.4 * lh, y + lh / 2), QPointF(box.left() + 1.9 * lh, y + lh / 2));
        p.setPen(Qt::black);
        p.drawText(QPointF(box.left() + 2.3 * lh, y + fm.ascent()), QString::fromStdString(curves[c].legend));
        y += lh;
    }
    // The loop left y at the row after the last curve. The ring's x, 1.15 lh, is the middle of the
    // line samples, which run from 0.4 to 1.9.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(box.left() + 1.15 * lh, y + lh / 2), lh / 4, lh / 4);
    p.drawText(QPointF(box.left() + 2.3 * lh, y + fm.ascent()), "sensitivity at the FP rates");
    p.restore();
}

bool IsPlotName(const std::string& path) {
    const std::string l = Lower(path);
    // The length test keeps size() - 4 from wrapping below zero and also refuses a name that is
    // nothing but the extension.
    auto ends = [&](const char* e) { return l.size() > 4 && l.compare(l.size() - 4, 4, e) == 0; };
    return ends(".svg") || ends(".png");
}

bool SaveFrocPlot(const std::string& path, const std::vector<Curve>& curves, int width, int height,
                  std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (!IsPlotName(path)) return fail("the plot must be named .svg or .png");
    if (width < 64 || height < 64 || width > 8192 || height > 8192) return fail("plot size outside 64 ... 8192");
    EnsureGuiApplication();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const std::string l = Lower(path);
    if (l.compare(l.size() - 4, 4, ".svg") == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle("FROC");
        QPainter p(&svg);
        DrawFroc(p, QRectF(0, 0, width, height), curves);
        // Ending the painter completes the SVG document in the buffer, so it has to come before
        // the bytes are read.
        p.end();
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawFroc(p, QRectF(0, 0, width, height), curves);
        p.end();
        if (!image.save(&buffer, "PNG")) return fail("cannot encode the picture");
    }
    buffer.close();
    // The length is given explicitly because PNG data contains zero bytes.
    std::string out(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (l.compare(l.size() - 4, 4, ".svg") == 0) {
        // The generator gives the size in millimetres; a picture for a page
        // is asked for in pixels, so its root element says so.
        const size_t svg = out.find("<svg");
        const size_t end = svg == std::string::npos ? svg : out.find('>', svg);
        // Replaces one attribute of the root element only: a match beyond end belongs to a later
        // element and is left alone. The leading space keeps a name such as stroke-width from
        // matching width. The value starts name.size() + 3 characters after at, past the space,
        // the equals sign and the quote.
        auto setAttribute = [&](const std::string& name, int value) {
            const size_t at = out.find(" " + name + "=\"", svg);
            if (at == std::string::npos || at > end) return;
            const size_t stop = out.find('"', at + name.size() + 3);
            out.replace(at, stop + 1 - at, " " + name + "=\"" + std::to_string(value) + "\"");
        };
        if (end != std::string::npos) {
            setAttribute("height", height);  // after width: replace it first
            setAttribute("width", width);
        }
    }
    return evaluation::WriteTextAtomically(path, out, error);
}

} // namespace dornakell::plot
