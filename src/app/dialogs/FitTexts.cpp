/*
 * Enlarges dialogs whose texts or caption would be cut off with the font in use. CDialogFitter
 * watches the whole application for Show events and sends message boxes to FitMessageBoxCaption
 * and other dialogs to FitDialogToTexts. For a dialog without a layout, the hand-placed controls
 * are collected and measured, the largest shortfall in each direction becomes one common factor,
 * and controls and dialog are scaled by it. The caption is checked last, on the size that results.
 */
#include "dialogs/FitTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

QString Shown(QString text) {
    // A mnemonic's "&" is not drawn ("&&" is one "&").
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The doubled ampersands are parked as a control character first, so that this removal spares
    // them: "A && &B" ends as "A & B".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// How much wider and taller a control would have to be to show its text.
struct Need {
    // Both are factors and start at 1, which means that the text fits.
    double x = 1, y = 1;
};

// Raises a factor and never lowers it, so one Need gathers the worst case over many controls. A
// text of 90 pixels in a room of 60 gives 1.5. A room of 0 is skipped, which avoids the division
// and lets a caller leave out a direction.
void Widen(Need& n, double needW, double haveW, double needH, double haveH) {
    if (haveW > 0 && needW > haveW) n.x = std::max(n.x, needW / haveW);
    if (haveH > 0 && needH > haveH) n.y = std::max(n.y, needH / haveH);
}

void Measure(const QWidget& w, Need& n) {
    const QFontMetrics fm(w.font());
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        // Nothing to fit: the label is empty or shows a picture.
        if (l->text().isEmpty() || (l->pixmap().isNull() == false)) return;
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap()) {
            // Wrapping happens between words, so the longest word sets the least width.
            int widest = 0;
            for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widest = std::max(widest, fm.horizontalAdvance(word));
            // The height is measured at the width the label will have at least, with 100000 as a
            // practically unlimited height.
            const QRect lines = fm.boundingRect(QRect(0, 0, std::max(room.width(), widest), 100000),
                                                Qt::TextWordWrap | int(l->alignment()), l->text());
            Widen(n, widest, room.width(), lines.height(), room.height());
        } else {
            Widen(n, fm.horizontalAdvance(l->text()), room.width(), fm.height(), room.height());
        }
        return;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        // Only the title's width matters here; the zeros leave the vertical factor alone.
        if (!g->title().isEmpty()) Widen(n, fm.horizontalAdvance(Shown(g->title())) + 16, g->width(), 0, 0);
        return;
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (b->text().isEmpty()) return;
        const int text = fm.horizontalAdvance(Shown(b->text()));
        const QStyle* s = b->style();
        if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b)) {
            const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
            const int indicator = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                 nullptr, b);
            const int spacing = s->pixelMetric(
                radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            // The indicator and its gap take width from the text, so they count towards the need.
            Widen(n, indicator + spacing + text, b->width(), fm.height(), b->height());
        } else if (qobject_cast<const QPushButton*>(b)) {
            // The text and the button's frame; not the style's preferred
            // width, which is wider than the resource's small buttons.
            const int frame = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 4;
            Widen(n, text + frame, b->width(), fm.height() + frame, b->height());
        }
    }
}

// The widgets placed by hand: the dialog's children and those of its group
// boxes, unless a layout places them.
void Placed(QWidget& parent, std::vector<QWidget*>& out) {
    if (parent.layout()) return;
    for (QObject* o : parent.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Child windows have their own frame and size and are not part of this arrangement.
        if (!w || w->isWindow()) continue;
        out.push_back(w);
        // Only group boxes are entered; the inner parts of other controls are left to those
        // controls.
        if (qobject_cast<QGroupBox*>(w)) Placed(*w, out);
    }
}

// Scales the edges rather than the width, so that neighbours still meet after rounding. At 1.5, a
// control at 5 with width 5 runs from 8 to 15, and one starting at 10 starts at 15; a width
// rounded by itself would be 8 and overlap by a pixel.
void Scale(QWidget& w, double sx, double sy) {
    const QRect g = w.geometry();
    const int l = int(std::lround(g.x() * sx)), t = int(std::lround(g.y() * sy));
    const int r = int(std::lround((g.x() + g.width()) * sx)), b = int(std::lround((g.y() + g.height()) * sy));
    w.setGeometry(l, t, r - l, b - t);
}

void SetSize(QWidget& d, QSize size) {
    // Equal limits mark a fixed-size dialog, which a plain resize could not change.
    if (d.minimumSize() == d.maximumSize())
        d.setFixedSize(size);
    else
        d.resize(size);
}

} // namespace

int CaptionRoom(const QWidget& window) {
    const QString title = window.windowTitle();
    const QFontMetrics own(window.font());
    const QFontMetrics bar(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The title bar may use another font than the window, so the wider of the two measurements
    // counts.
    const int text = std::max(own.horizontalAdvance(title), bar.horizontalAdvance(title));
    const int height = std::max({window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                                 own.height() + 8, bar.height() + 8});
    // Three bar heights plus 16 pixels are kept beside the text: 200 pixels of text and a height
    // of 30 give 306.
    return text + 3 * height + 16;
}

void FitDialogToTexts(QWidget& d) {
    // A layout already sizes its controls, so only the minimum width is raised to hold the
    // caption.
    if (d.layout()) {
        if (d.minimumWidth() < CaptionRoom(d)) d.setMinimumWidth(CaptionRoom(d));
        return;
    }
    std::vector<QWidget*> placed;
    Placed(d, placed);
    // Spread the controls; a wrapped label may need a second look once wider.
    for (int round = 0; round < 3; ++round) {
        // Measured afresh each round, since the previous one changed the geometry. A single Need
        // serves all controls, which keeps their arrangement in proportion.
        Need n;
        for (QWidget* w : placed) Measure(*w, n);
        if (n.x <= 1 && n.y <= 1) break;
        double sx = n.x, sy = n.y;
        // Never past the screen: a dialog that large is cut anyway.
        if (const QScreen* screen = d.screen()) {
            const QRect avail = screen->availableGeometry();
            // Limits the factor to what the screen can take, but never below 1, so nothing
            // shrinks: a dialog 800 wide on 1000 available pixels gets at most 1.25.
            if (d.width() > 0) sx = std::max(1.0, std::min(sx, double(avail.width()) / d.width()));
            if (d.height() > 0) sy = std::max(1.0, std::min(sy, double(avail.height()) / d.height()));
        }
        // The screen limit may have used up the whole enlargement; further rounds would then
        // change nothing.
        if (sx <= 1 && sy <= 1) break;
        for (QWidget* w : placed) Scale(*w, sx, sy);
        // Rounded up, so that the dialog does not end short of its scaled controls.
        SetSize(d, QSize(int(std::ceil(d.width() * sx)), int(std::ceil(d.height() * sy))));
    }
    const int room = CaptionRoom(d);
    if (d.width() < room) {
        // Half of the added width goes to the left, which keeps the contents centred: from 300 to
        // 360 they move by 30. Controls inside a group box move along with it.
        const int shift = (room - d.width()) / 2;
        for (QObject* o : d.children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) w->move(w->x() + shift, w->y());
        SetSize(d, QSize(room, d.height()));
    }
}

namespace {
// The room for the caption across a message box, known by its type.
class CCaptionSpacer : public QSpacerItem {
public:
    explicit CCaptionSpacer(int w) : QSpacerItem(w, 0, QSizePolicy::Minimum, QSizePolicy::Minimum) {}
};
} // namespace

void FitMessageBoxCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QMargins m = grid->contentsMargins();
    // The spacer lies inside the margins, so their width is already part of the room.
    const int room = CaptionRoom(box) - m.left() - m.right();
    // One spacer across the box, which the box's own sizing counts (the box
    // may have rebuilt its layout since the last showing).
    for (int i = 0; i < grid->count(); ++i)
        if (auto* spacer = dynamic_cast<CCaptionSpacer*>(grid->itemAt(i))) {
            spacer->changeSize(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            // changeSize alone does not make the layout compute its sizes again.
            grid->invalidate();
            return;
        }
    // Goes into a new row below the others, across all columns; the grid takes ownership of the
    // spacer.
    grid->addItem(new CCaptionSpacer(room), grid->rowCount(), 0, 1, grid->columnCount());
}

CDialogFitter::CDialogFitter(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

CDialogFitter::~CDialogFitter() { qApp->removeEventFilter(this); }

bool CDialogFitter::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends this event just before the dialog appears, so the new size is in place when it is
    // first seen.
    if (event->type() == QEvent::Show) {
        auto* d = qobject_cast<QDialog*>(watched);
        // A dialog embedded in another widget has no caption of its own and is passed over.
        if (d && d->isWindow()) {
            if (auto* box = qobject_cast<QMessageBox*>(d))
                FitMessageBoxCaption(*box);
            else
                FitDialogToTexts(*d);
        }
    }
    // The event is only observed; returning true would keep it from the dialog.
    return false;
}
