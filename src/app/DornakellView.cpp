/*
 * Shows one picture in a scrolling window and turns mouse and keys into zooming, panning, level
 * changes and region edits. The picture arrives once, handed over early or loaded by the first
 * paint or command; that step also picks the zoom, sizes the frame and makes the first undo copy.
 * Painting goes through a cached screen image, and at zooms other than 1:1 also through a chain
 * built from it; both are renewed when the picture object or its generation changes. A change of
 * zoom must also renew the scroll size and the frame's limits, and a linked second view is made to
 * follow.
 */
#include "DornakellView.h"

#include "ChildFrame.h"
#include "DornakellApp.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "document/FirstPaint.h"
#include "MainFrame.h"
#include "session/Texts.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QWheelEvent>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <new>

// The view's device context as the raster image sees it: the picture is drawn
// from a cached QImage, palettes need nothing on a true-colour screen.
class CViewCanvas : public dornakell::DibCanvas {
public:
    CViewCanvas(CDornakellView& view, QPainter& painter) : m_view(view), m_painter(painter) {}
    int DrawDib(const dornakell::CDibImage& image, int x, int y) override {
        // The cache belongs to the view's current picture, so another image, such as the undo
        // copy, draws nothing and reports 0 rows.
        if (&image != m_view.m_pImage.get()) return 0;
        const QImage& pic = m_view.CachedPicture();
        if (pic.isNull()) return 0;
        m_painter.drawImage(QPoint(x, y), pic);
        return pic.height();
    }

private:
    CDornakellView& m_view;
    QPainter& m_painter;
};

CDornakellView::CDornakellView(CDornakellDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(&doc), m_host(std::make_unique<CGuiHost>(doc.App())) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Moves are needed without a pressed button too: the pixel readout, the cursor shape and the
    // linked window's cross all follow the bare pointer.
    viewport()->setMouseTracking(true);
    doc.AddView(this);
    // The initial update: scroll sizes of 100 x 100 pixels.
    SetScrollSizes(QSize(100, 100));
}

CDornakellView::~CDornakellView() {
    // The partner holds a plain pointer back to this view and would follow a destroyed one if it
    // were not cleared.
    if (m_linked) m_linked->m_linked = nullptr;
    // Emptied by hand so that what it holds goes while the picture still exists and the document
    // still lists this view.
    m_owned.clear();
    if (m_pDoc) m_pDoc->RemoveView(this);
}

CDornakellApp& CDornakellView::App() const { return m_pDoc->App(); }

// Searches upwards through the parents and gives null when the view sits in no child frame, which
// the callers test for.
CChildFrame* CDornakellView::Frame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CChildFrame*>(w)) return f;
    return nullptr;
}

CPrompter& CDornakellView::Prompter() const { return App().Prompter(); }

dornakell::AppState& CDornakellView::State() const { return App().State(); }

CGuiHost& CDornakellView::Host() { return *m_host; }

const std::string& CDornakellView::DocPath() const { return m_pDoc->GetPathName(); }

// Draws before returning, unlike update(), which waits for the event loop.
void CDornakellView::Repaint() { viewport()->repaint(); }

// There is a single undo picture, so a command has to call this before it changes the picture, and
// the former copy is lost.
void CDornakellView::TakeUndoCopy() {
    if (!m_pImage) return;
    if (!m_pUndoImage) m_pUndoImage = std::make_unique<dornakell::CDibImage>();
    m_pUndoImage->CopyFrom(*m_pImage);
}

// Without a picture object the current scroll size stands in, so the window keeps its size.
// Negative dimensions count as 0.
QSize CDornakellView::ImageSize() const {
    if (m_pImage) return QSize(std::max(0, m_pImage->Width()), std::max(0, m_pImage->Height()));
    return m_szScroll;
}

void CDornakellView::FitFrameToImage() {
    // At 1:1 the frame fits the picture; zoomed, it fits the picture as shown.
    const QSize img = m_pImage ? [this] {
        const auto s = dornakell::view::ScaledSize(PictureSize(), m_zoom);
        return QSize(s.width, s.height);
    }() : ImageSize();
    SetScrollSizes(img);
    if (CChildFrame* f = Frame()) {
        // The image size goes in first because it sets the frame's maximum, which then cuts the
        // large request down. A picture shown at 800 x 600 with decorations of 10 x 30 gives a
        // frame of 810 x 630; one wider than 2500 leaves the frame at 2500.
        f->SetImageSize(img.width(), img.height());
        f->RequestSize(2500, 2500);
    }
}

void CDornakellView::SetScrollSizes(QSize size) {
    m_szScroll = size.expandedTo(QSize(0, 0));
    UpdateScrollBars();
}

void CDornakellView::UpdateScrollBars() {
    // Decide the bars from the whole area first, so that a view exactly as
    // large as its image shows none.
    const QSize area = maximumViewportSize();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize vp = area;
    // Each bar takes room from the other direction, so the width is tested again once a vertical
    // bar is needed. Example: area 400 x 300, bars 16 thick, picture 395 x 310. The width fits at
    // first, the height does not, the room shrinks to 384 and now the width fails too. The
    // viewport ends at 384 x 284.
    bool needH = m_szScroll.width() > vp.width();
    if (needH) vp.rheight() -= extent;
    bool needV = m_szScroll.height() > vp.height();
    if (needV) {
        vp.rwidth() -= extent;
        if (!needH && m_szScroll.width() > vp.width()) {
            needH = true;
            vp.rheight() -= extent;
        }
    }
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The range is the hidden part of the picture, 0 when all of it fits. In the example above
    // that is 11 across and 26 down.
    h->setRange(0, std::max(0, m_szScroll.width() - vp.width()));
    h->setPageStep(std::max(1, vp.width()));
    // An arrow click moves a hundredth of the viewport, but at least one pixel, as a window under
    // 100 pixels would otherwise not move.
    h->setSingleStep(std::max(1, vp.width() / 100));
    v->setRange(0, std::max(0, m_szScroll.height() - vp.height()));
    v->setPageStep(std::max(1, vp.height()));
    v->setSingleStep(std::max(1, vp.height() / 100));
}

QSize CDornakellView::sizeHint() const { return m_szScroll; }
// No minimum of its own, so that the child frame's limits alone decide how small the window gets.
QSize CDornakellView::minimumSizeHint() const { return QSize(0, 0); }

// Looks the id up in the view's command table. An unknown id returns false, so the routing goes on
// to the document.
bool CDornakellView::OnCmdMsg(int id, CCmdUI* ui) {
    const ViewCommand* c = FindViewCommand(id);
    if (!c) return false;
    if (ui) {
        // A state query does not load the picture, so an update handler can meet a null m_pImage.
        // Without an update handler the command keeps the state the caller set.
        if (c->update) c->update(*this, *ui);
    } else {
        EnsureImageLoaded();  // a command never finds the window before its first paint
        c->handler(*this);
    }
    return true;
}

// Does its work once: both ways out of a load set m_bImageLoaded. It serves views that were not
// handed a picture, such as a second window on a document.
void CDornakellView::EnsureImageLoaded() {
    if (m_bImageLoaded || !m_pDoc) return;
    m_strDocPath = m_pDoc->GetPathName();
    try {
        CWaitCursor wait;
        m_pImage = std::make_unique<dornakell::CDibImage>();
        // Load, the upright flips of the program's temporary pictures and
        // the removal of those files: the core's first-paint rules.
        dornakell::document::FirstPaintLoad(*m_pImage, m_strDocPath);
    } catch (const std::exception& e) {
        // Not inside the paint: the message box is shown once the paint is over.
        const bool noObject = dynamic_cast<const std::bad_alloc*>(&e) && !m_pImage;
        // A bad_alloc with m_pImage still null means that the picture object itself could not be
        // made; with m_pImage set, memory ran out during the load. Other exceptions show their own
        // text.
        const std::string text = noObject ? std::string(dornakell::document::ImageObjectNotCreated())
                                 : dynamic_cast<const std::bad_alloc*>(&e) ? dornakell::texts::OutOfMemory()
                                                                           : std::string(e.what());
        if (noObject) {
            m_bImageLoaded = true;  // do not try again at every paint
            // The text is captured by value because this function has returned by the time the box
            // opens. With the view as context, the call is dropped if the view is destroyed first.
            QMetaObject::invokeMethod(this, [this, text] {
                Prompter().MessageBox(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Warning);
            }, Qt::QueuedConnection);
            // FinishFirstLoad copies from *m_pImage, which is null here, so it must not be
            // reached.
            return;
        }
        // Any other failure leaves an empty picture, as an unreadable file does.
        m_pImage = std::make_unique<dornakell::CDibImage>();
        QMetaObject::invokeMethod(this, [this, text] {
            Prompter().MessageBox(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
        }, Qt::QueuedConnection);
    }
    // Runs after a failed load as well, with an empty picture, so that the window still gets its
    // size and the load is not repeated.
    FinishFirstLoad();
}

// Takes a picture that the application has already read, so the file is not read a second time.
// Once a picture is loaded the call does nothing, and the image passed in is destroyed.
void CDornakellView::AdoptImage(std::unique_ptr<dornakell::CDibImage> image) {
    if (m_bImageLoaded || !m_pDoc || !image) return;
    m_strDocPath = m_pDoc->GetPathName();
    m_pImage = std::move(image);
    FinishFirstLoad();
}

void CDornakellView::FinishFirstLoad() {
    // The window opens at the largest zoom step not above 1:1 that shows the
    // whole picture inside the workspace, and never larger than it.
    CChildFrame* f = Frame();
    QSize area;
    if (f && f->mdiArea()) area = f->mdiArea()->viewport()->size();
    if (f && area.width() > 0 && area.height() > 0) {
        const QSize deco = f->Decorations();
        // What is left for the picture inside the workspace: an area of 1000 x 700 and decorations
        // of 10 x 30 leave 990 x 670.
        const dornakell::view::SizeI room{area.width() - deco.width(), area.height() - deco.height()};
        m_zoom = dornakell::view::ZoomOfStep(dornakell::view::FitStep(PictureSize(), room));
    }
    const auto shown = dornakell::view::ScaledSize(PictureSize(), m_zoom);
    const QSize img = m_pImage ? QSize(shown.width, shown.height) : ImageSize();
    SetScrollSizes(img);
    if (f) {
        f->SetImageSize(img.width(), img.height());
        // The first size is at most 1000 x 1000 and at most the workspace: a workspace of 1280 x
        // 800 gives a request of 1000 x 800. The limits set just above then cut it to the picture
        // as shown.
        int w = 1000, h = 1000;
        if (area.width() > 0 && area.height() > 0) {
            w = std::min(w, area.width());
            h = std::min(h, area.height());
        }
        f->RequestSize(w, h);
    }
    m_bImageLoaded = true;
    // The first undo copy is the picture as shown (already upright), so that
    // an early Undo never turns a gray file upside down.
    m_pUndoImage = std::make_unique<dornakell::CDibImage>();
    try {
        m_pUndoImage->CopyFrom(*m_pImage);
    } catch (const std::bad_alloc&) {
        m_pUndoImage->Reset();  // no undo for a picture that fills the memory
    }
    UpdateStatus(std::nullopt);
}

// Gives the picture as 32-bit screen pixels, drawn anew only when needed. The reference is to the
// member, so a later call may change what it shows. Without a picture the result is a null image,
// which callers test for or treat as size 0.
const QImage& CDornakellView::CachedPicture() {
    const dornakell::CDibImage* img = m_pImage.get();
    if (!img || !img->HasImage()) {
        m_cache = QImage();
        m_cacheOf = nullptr;
        return m_cache;
    }
    // The address alone is not enough, since commands can change the pixels inside the same
    // object; the generation number tells that apart.
    if (img != m_cacheOf || img->Generation() != m_cacheGeneration || m_cache.isNull()) {
        // The rows go straight into the screen image (no second copy of a
        // picture of tens of megabytes).
        m_cache = QImage();
        const int w = img->Width(), h = img->Height();
        // A picture without pixels, or one there is no memory for, gives a null image, and the
        // drawing below is skipped. The row length is passed in pixels, hence the division by 4.
        QImage pic(w > 0 && h > 0 ? w : 0, h > 0 ? h : 0, QImage::Format_RGB32);
        if (!pic.isNull() &&
            dornakell::RenderRgb32Into(*img, reinterpret_cast<std::uint32_t*>(pic.bits()),
                                       static_cast<size_t>(pic.bytesPerLine()) / 4))
            m_cache = std::move(pic);
        // Stored even when the drawing failed. The null test above still makes the next call try
        // again.
        m_cacheOf = img;
        m_cacheGeneration = img->Generation();
    }
    return m_cache;
}

void CDornakellView::OnSetFocus() {
    if (!m_pDoc) return;
    // The focused window's file becomes the current image path; a window
    // made from x.pgm's gray bitmap is titled x.pgm.
    std::string title = m_pDoc->GetTitle();
    dornakell::document::OnViewFocus(title, m_pDoc->GetPathName(), m_strSourceName, State());
    // The title passed above is a copy that the call may change. Setting it rewrites the captions
    // of all the document's windows, so this is done only for a real difference.
    if (title != m_pDoc->GetTitle()) m_pDoc->SetTitle(title);
    if (m_pImage) viewport()->update();
}

// Layers go from bottom to top: picture, region, findings, linked cursor. The load comes first
// because it can change the zoom and the scroll range used below.
void CDornakellView::paintEvent(QPaintEvent*) {
    EnsureImageLoaded();
    QPainter p(viewport());
    if (m_zoom != 1.0 && m_pImage && m_pImage->HasImage()) {
        PaintZoomed(p);
    } else {
        p.save();
        // The shift by the scroll position holds up to restore(). The later layers work the scroll
        // offset into their own coordinates and would be displaced twice.
        p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        if (m_pImage) {
            CViewCanvas canvas(*this, p);
            if (hasFocus()) m_pImage->SelectAndRealizePalette(&canvas);
            m_pImage->Paint(&canvas);
        }
        p.restore();
    }
    if (m_bHasTracker && m_bShowRegion) {
        PaintRegion(p);
        // The sign that the region of interest is on.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        // A circle of 20 x 20 that scrolls along with the picture but does not grow with the zoom.
        p.drawEllipse(QRect(QPoint(10, 40), QPoint(29, 59)));
        // Drops the shift set for the circle, since the overlays and the cross below are given in
        // viewport coordinates.
        p.resetTransform();
    }
    if (!m_truthOverlay.empty() || !m_candidateOverlay.empty()) {
        const QPoint s = ScrollOffset();
        p.setBrush(Qt::NoBrush);
        // Truth is drawn second, so it stays visible where it meets a candidate.
        for (const auto* list : {&m_candidateOverlay, &m_truthOverlay})
            for (const Overlay& o : *list) {
                const auto a = dornakell::view::PictureToViewport({o.x1, o.y1}, {s.x(), s.y()}, m_zoom);
                // The second corner names the last pixel inside, so its far edge is one further:
                // pixels 10 to 19 span the edges 10 to 20.
                const auto b = dornakell::view::PictureToViewport({o.x2 + 1, o.y2 + 1}, {s.x(), s.y()}, m_zoom);
                const QRectF r(QPointF(a.x, a.y), QPointF(b.x, b.y));
                p.setPen(QPen(o.colour, 2));
                if (o.circle) p.drawEllipse(r);
                else p.drawRect(r);
            }
    }
    // The mark is kept in picture coordinates, so it is placed with this view's own zoom and
    // scroll position.
    if (m_mark) {
        // The linked window's cursor, as a small cross.
        const auto at = dornakell::view::PictureToViewport({m_mark->x(), m_mark->y()},
                                                           {ScrollOffset().x(), ScrollOffset().y()}, m_zoom);
        const QPointF c(at.x, at.y);
        p.setPen(QPen(Qt::yellow, 1));
        p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
        p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
    }
}

// Gives 0 x 0 without a picture, where ImageSize falls back to the scroll size. The zoom
// arithmetic needs this true size.
dornakell::view::SizeI CDornakellView::PictureSize() const {
    if (!m_pImage) return {0, 0};
    return {std::max(0, m_pImage->Width()), std::max(0, m_pImage->Height())};
}

QPoint CDornakellView::ScrollOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Draws just the part in the viewport into m_frame and copies that to the screen, so no enlarged
// copy of the whole picture is ever made.
void CDornakellView::PaintZoomed(QPainter& p) {
    const QImage& pic = CachedPicture();
    if (pic.isNull()) return;
    // The chain is rebuilt only when the picture changed.
    if (!m_mipValid || m_mipOf != m_pImage.get() || m_mipGeneration != m_pImage->Generation()) {
        m_mip.Build(reinterpret_cast<const std::uint32_t*>(pic.constBits()),
                    static_cast<size_t>(pic.bytesPerLine()) / 4, pic.width(), pic.height());
        m_mipOf = m_pImage.get();
        m_mipGeneration = m_pImage->Generation();
        m_mipValid = true;
    }
    const QSize vp = viewport()->size();
    const QPoint s = ScrollOffset();
    const QColor bg = palette().color(viewport()->backgroundRole());
    // Smoothing needs both the user's switch and a zoom that calls for it.
    dornakell::view::RenderViewport(m_mip, m_zoom, {s.x(), s.y()}, {vp.width(), vp.height()},
                                    m_bSmooth && dornakell::view::SmoothAtZoom(m_zoom), m_frame, bg.rgb());
    if (m_frame.empty()) return;
    // This image borrows the memory of m_frame without copying, so m_frame must stay unchanged
    // until the drawing below is done.
    const QImage out(reinterpret_cast<const uchar*>(m_frame.data()), vp.width(), vp.height(),
                     vp.width() * 4, QImage::Format_RGB32);
    p.drawImage(QPoint(0, 0), out);
}

void CDornakellView::PaintRegion(QPainter& p) {
    // Black under white dashes: the outline shows on dark and bright films.
    const QPoint s = ScrollOffset();
    const auto tl = dornakell::view::PictureToViewport({double(m_rcRegion.left()), double(m_rcRegion.top())},
                                                       {s.x(), s.y()}, m_zoom);
    // Uses left plus width because QRect::right() is one less: left 10 and width 5 give right()
    // 14, while the edge lies at 15.
    const auto br = dornakell::view::PictureToViewport(
        {double(m_rcRegion.left() + m_rcRegion.width()), double(m_rcRegion.top() + m_rcRegion.height())},
        {s.x(), s.y()}, m_zoom);
    const QRectF r(QPointF(tl.x, tl.y), QPointF(br.x, br.y));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    // A one-pixel pen draws on the far edge as well, so the rectangle is made one smaller to keep
    // the line inside the region.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QPen dash(Qt::white, 1, Qt::DashLine);
    p.setPen(dash);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    const double mx = (r.left() + r.right()) / 2, my = (r.top() + r.bottom()) / 2;
    // Eight boxes of 6 x 6 screen pixels at any zoom, centred on the corners and the middles of
    // the sides: a corner at (50, 20) gets the box from (47, 17) to (53, 23).
    for (const QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPointF(mx, r.top()),
                            QPointF(mx, r.bottom()), QPointF(r.left(), my), QPointF(r.right(), my)})
        p.drawRect(QRectF(c - QPointF(3, 3), QSizeF(6, 6)));
    p.setBrush(Qt::NoBrush);
}

// The anchor is the viewport point about which the zoom happens, the middle of the viewport when
// none is given. Zooms outside the range of steps are clamped to its ends.
void CDornakellView::SetZoom(double zoom, std::optional<QPointF> anchor) {
    namespace vw = dornakell::view;
    zoom = std::clamp(zoom, vw::ZoomOfStep(vw::kMinZoomStep), vw::ZoomOfStep(vw::kMaxZoomStep));
    const QSize vp = viewport()->size();
    const QPointF a = anchor ? *anchor : QPointF(vp.width() / 2.0, vp.height() / 2.0);
    // Read before the scroll sizes change: a smaller range can cut the scroll values down, and the
    // position before the zoom would be lost.
    const QPoint s = ScrollOffset();
    const double old = m_zoom;
    m_zoom = zoom;
    const auto shown = vw::ScaledSize(PictureSize(), m_zoom);
    SetScrollSizes(QSize(shown.width, shown.height));
    if (CChildFrame* f = Frame()) f->SetImageSize(shown.width, shown.height);
    // The viewport size is asked for again, because the frame's new maximum may just have shrunk
    // the window. The anchor and the scroll position are still those from before the zoom.
    const auto ns = vw::ScrollForZoomAbout({a.x(), a.y()}, {s.x(), s.y()}, old, m_zoom, PictureSize(),
                                           {viewport()->width(), viewport()->height()});
    horizontalScrollBar()->setValue(ns.x);
    verticalScrollBar()->setValue(ns.y);
    viewport()->update();
    UpdateStatus(std::nullopt);
    FollowLinked();
}

void CDornakellView::ZoomToFit(QSize area) {
    // Without a usable area the fit is made to the viewport as it would be without scroll bars.
    if (!area.isValid() || area.isEmpty()) area = maximumViewportSize();
    SetZoom(dornakell::view::ZoomOfStep(dornakell::view::FitStep(PictureSize(), {area.width(), area.height()})),
            QPointF(0, 0));
}

bool CDornakellView::ApplyLevel(const dornakell::view::LevelWindow& window) {
    // The deep values must still match the picture in size. After a command that changed its
    // dimensions, they no longer describe its pixels and the call is refused.
    if (!m_values || !m_pImage || m_values->width != m_pImage->Width() || m_values->height != m_pImage->Height())
        return false;
    const dornakell::dicom::Shown shown = dornakell::view::RenderWithWindow(*m_values, window);
    if (!shown.ok) return false;
    if (!m_pImage->PutGrayFlipped(shown.gray.data(), m_values->width, m_values->height)) return false;
    // Recorded after the picture has taken the new pixels, so m_level stays as it was when a step
    // above fails.
    m_level = window;
    viewport()->update();
    return true;
}

// Describes the pixel under a viewport position; the text is empty outside the picture.
QString CDornakellView::PixelText(QPointF pos) {
    if (!m_pImage || !m_pImage->HasImage()) return {};
    const QPoint s = ScrollOffset();
    const auto px = dornakell::view::PixelUnder({pos.x(), pos.y()}, {s.x(), s.y()}, m_zoom, PictureSize());
    if (!px) return {};
    const QImage& pic = CachedPicture();
    // Also covers a null cached picture, whose width and height are 0.
    if (px->x >= pic.width() || px->y >= pic.height()) return {};
    const QRgb rgb = pic.pixel(px->x, px->y);
    const bool gray = qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb);
    std::optional<dornakell::view::DeepReadout> deep;
    // The stored value joins the readout only while the deep data has the picture's size;
    // otherwise the position would point at a different pixel.
    if (m_values && m_values->width == m_pImage->Width() && m_values->height == m_pImage->Height())
        deep = dornakell::view::ReadDeep(*m_values, px->x, px->y);
    return QString::fromStdString(dornakell::view::ReadoutText(px->x, px->y, rgb, gray, deep));
}

QString CDornakellView::ZoomText() const {
    // Small zooms get more decimals so that neighbouring steps stay distinct: 0.0625 shows "6.25
    // %", 0.5 shows "50.0 %" and 2 shows "200 %".
    return QStringLiteral("%1 %").arg(m_zoom * 100.0, 0, 'f', m_zoom < 0.1 ? 2 : (m_zoom < 1 ? 1 : 0));
}

QString CDornakellView::SizeText() const {
    if (!m_pImage || !m_pImage->HasImage()) return {};
    // With deep values the depth is that of the stored data, not that of the picture drawn from
    // it.
    const int bits = m_values ? m_values->header.bitsStored : m_pImage->BitsPerPixel();
    return QStringLiteral("%1 × %2 × %3").arg(m_pImage->Width()).arg(m_pImage->Height()).arg(bits);
}

void CDornakellView::UpdateStatus(std::optional<QPointF> pos) {
    CMainFrame* mf = App().MainFrame();
    if (!mf) return;
    // The status line belongs to the active window. Without this test a background view, for
    // example one finishing its load, would overwrite it.
    if (CChildFrame* f = Frame(); !f || mf->ActiveFrame() != f) return;
    mf->ShowViewStatus(pos ? PixelText(*pos) : QString(), ZoomText(), SizeText());
}

// Gives the pixels row after row without gaps. Rows are copied one by one because the image may
// have its own row length. No picture gives an empty vector.
std::vector<std::uint32_t> CDornakellView::ShownPixels() {
    const QImage& pic = CachedPicture();
    std::vector<std::uint32_t> px(static_cast<size_t>(pic.width()) * static_cast<size_t>(std::max(0, pic.height())));
    for (int y = 0; y < pic.height(); ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(pic.constScanLine(y)), pic.width(),
                    px.data() + static_cast<size_t>(y) * static_cast<size_t>(pic.width()));
    return px;
}

// Keeps links in pairs: each partner points at the other. Null ends the link.
void CDornakellView::LinkWith(CDornakellView* other) {
    // The former partner is released first, and its cross is erased, because no further moves will
    // reach it.
    if (m_linked && m_linked != other) {
        m_linked->m_linked = nullptr;
        m_linked->m_mark.reset();
        m_linked->viewport()->update();
    }
    m_linked = other;
    if (other && other != this) {
        // The new partner may still be tied to a third view, which must stop pointing at it.
        if (other->m_linked && other->m_linked != this) other->m_linked->m_linked = nullptr;
        other->m_linked = this;
        // The partner takes over this view's zoom and scroll position at once.
        FollowLinked();
    }
}

void CDornakellView::FollowLinked() {
    if (!m_linked || m_following) return;
    CDornakellView* other = m_linked;
    if (other->m_following) return;
    // Setting the partner's scroll bars calls its scrollContentsBy, which calls FollowLinked
    // there. The two flags stop that call from coming back here.
    m_following = true;
    other->m_following = true;
    other->m_zoom = m_zoom;
    const auto shown = dornakell::view::ScaledSize(other->PictureSize(), m_zoom);
    other->SetScrollSizes(QSize(shown.width, shown.height));
    if (CChildFrame* f = other->Frame()) f->SetImageSize(shown.width, shown.height);
    // The same scroll values are used on both sides; each bar limits them to its own range, so a
    // smaller picture stops earlier.
    other->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    other->verticalScrollBar()->setValue(verticalScrollBar()->value());
    other->viewport()->update();
    other->m_following = false;
    m_following = false;
}

void CDornakellView::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Drags are worked out from the press point and the state at that moment, not from move to
    // move, so rounding does not add up.
    m_dragStart = pos;
    m_dragScroll = ScrollOffset();
    // Tested before the region, so that the left button with the space bar pans even inside it.
    if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && m_space)) {
        m_drag = Drag::Pan;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // The level drag needs stored gray values. When no full range can be found, the press goes on
    // to the tests below.
    if (e->button() == Qt::RightButton && m_values && !m_values->IsColour()) {
        const auto full = dornakell::view::FullRangeWindow(*m_values);
        if (full) {
            m_drag = Drag::Level;
            // The drag starts from the level in use, else from the first window in the header,
            // else from the full range.
            m_dragLevel = m_level ? *m_level
                          : !m_values->header.windows.empty()
                              ? dornakell::view::LevelWindow{m_values->header.windows[0].center,
                                                             m_values->header.windows[0].width}
                              : *full;
            return;
        }
    }
    if (e->button() == Qt::LeftButton && m_bHasTracker && m_bShowRegion && m_pImage && m_pImage->HasImage()) {
        const QPoint s = ScrollOffset();
        const dornakell::view::RectI r{m_rcRegion.left(), m_rcRegion.top(), m_rcRegion.left() + m_rcRegion.width(),
                                       m_rcRegion.top() + m_rcRegion.height()};
        // The part that was hit is fixed at the press, so the drag keeps hold of the same side or
        // corner even when the pointer leaves it.
        m_dragHit = dornakell::view::HitRegion(r, {double(pos.x()), double(pos.y())}, {s.x(), s.y()}, m_zoom);
        m_dragRegion = m_rcRegion;
        m_drag = Drag::Region;
        return;
    }
    QAbstractScrollArea::mousePressEvent(e);
}

void CDornakellView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QPoint d = pos - m_dragStart;
    switch (m_drag) {
    case Drag::Pan:
        // The picture follows the hand, hence the minus: from scroll position 100, a move of 30 to
        // the right gives 70.
        horizontalScrollBar()->setValue(m_dragScroll.x() - d.x());
        verticalScrollBar()->setValue(m_dragScroll.y() - d.y());
        FollowLinked();
        break;
    case Drag::Level:
        // m_values was tested when this drag began. The range of the values scales the drag, so
        // that the movement suits the data's span.
        if (const auto range = dornakell::view::ModalityRange(*m_values))
            ApplyLevel(dornakell::view::DragWindow(m_dragLevel, d.x(), d.y(), range->second - range->first));
        break;
    case Drag::Region: {
        const QPoint s = ScrollOffset();
        const auto from = dornakell::view::ViewportToPicture({double(m_dragStart.x()), double(m_dragStart.y())},
                                                             {s.x(), s.y()}, m_zoom);
        const auto to = dornakell::view::ViewportToPicture({double(pos.x()), double(pos.y())}, {s.x(), s.y()}, m_zoom);
        const QRect& r0 = m_dragRegion;
        const dornakell::view::RectI start{r0.left(), r0.top(), r0.left() + r0.width(), r0.top() + r0.height()};
        // Works from the region as it was at the press plus the whole way moved, and is given the
        // picture size as its bound.
        const auto r = dornakell::view::DragRegion(m_dragHit, start, from, to, PictureSize());
        m_rcRegion = QRect(r.left, r.top, r.Width(), r.Height());
        viewport()->update();
        break;
    }
    case Drag::None: break;
    }
    UpdateStatus(e->position());
    if (m_linked && !m_following) {
        const QPoint s = ScrollOffset();
        const auto q = dornakell::view::ViewportToPicture({e->position().x(), e->position().y()}, {s.x(), s.y()}, m_zoom);
        // Handed over in picture coordinates, because the partner's scroll position may differ
        // from this one.
        m_linked->m_mark = QPointF(q.x, q.y);
        m_linked->viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void CDornakellView::mouseReleaseEvent(QMouseEvent* e) {
    // The release of any button ends the drag.
    if (m_drag != Drag::None) {
        // Cleared first, since UpdateCursor leaves the cursor alone while a drag is on.
        m_drag = Drag::None;
        UpdateCursor(e->position().toPoint());
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void CDornakellView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        const int dy = e->angleDelta().y();
        if (dy != 0) {
            // One zoom step for each wheel event, whatever the size of the turn. The point under
            // the pointer is the anchor.
            const int step = dy > 0 ? dornakell::view::StepAbove(m_zoom) : dornakell::view::StepBelow(m_zoom);
            SetZoom(dornakell::view::ZoomOfStep(step), e->position());
        }
        // Accepted even without a vertical turn, so that the wheel with Ctrl held does not scroll.
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
    FollowLinked();
}

void CDornakellView::SetSpaceHeld(bool held) {
    if (held == m_space) return;
    m_space = held;
    if (m_drag != Drag::None) return;  // the drag keeps its cursor until released
    if (held)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void CDornakellView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        // A held key repeats. Repeats are swallowed here and at the release, so the panning state
        // does not flicker while the bar stays down.
        if (!e->isAutoRepeat()) SetSpaceHeld(true);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void CDornakellView::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat()) SetSpaceHeld(false);
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(e);
}

void CDornakellView::leaveEvent(QEvent* e) {
    // Clears the pixel readout, which would otherwise keep naming the last pixel touched.
    UpdateStatus(std::nullopt);
    QAbstractScrollArea::leaveEvent(e);
}

void CDornakellView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Ranges and page steps depend on the area, so they are worked out again at each new size.
    UpdateScrollBars();
}

void CDornakellView::scrollContentsBy(int, int) {
    // The paint reads the scroll bars itself, so a redraw is enough and no pixels are moved.
    viewport()->update();
    FollowLinked();
}

void CDornakellView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Comes after the base class, and makes this window's file the current one for the commands
    // that follow.
    OnSetFocus();
}

std::optional<Qt::CursorShape> CDornakellView::RegionCursor(const QRect& r, QPoint pt) {
    // The tracker's handles sit outside the rectangle (style 17), one at each
    // corner and one in the middle of each side.
    constexpr int hs = 4;
    // Turns QRect's last pixel into the edge after it. For left 20 and width 40 the edges are 20
    // and 60 and the middle is 40, so the left handles cover 16 to 19, the right ones 60 to 63 and
    // the middle ones 38 to 41.
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    const int mx = (l + rr) / 2, my = (t + b) / 2;
    auto handle = [&](int cx, int cy) {  // cx, cy: the corner the handle touches
        return QRect(cx, cy, hs, hs);
    };
    struct H {
        QRect box;
        Qt::CursorShape shape;
    };
    const H handles[] = {
        {handle(l - hs, t - hs), Qt::SizeFDiagCursor}, {handle(rr, b), Qt::SizeFDiagCursor},
        {handle(rr, t - hs), Qt::SizeBDiagCursor},     {handle(l - hs, b), Qt::SizeBDiagCursor},
        {handle(mx - hs / 2, t - hs), Qt::SizeVerCursor}, {handle(mx - hs / 2, b), Qt::SizeVerCursor},
        {handle(l - hs, my - hs / 2), Qt::SizeHorCursor}, {handle(rr, my - hs / 2), Qt::SizeHorCursor},
    };
    for (const H& h : handles)
        if (h.box.contains(pt)) return h.shape;
    if (r.contains(pt)) return Qt::SizeAllCursor;
    // No value means that the point is on neither a handle nor the region, so no special cursor
    // applies.
    return std::nullopt;
}

void CDornakellView::UpdateCursor(QPoint viewportPos) {
    // A running drag keeps the cursor it began with; after that the space bar goes before the
    // region.
    if (m_drag != Drag::None) return;
    if (m_space) {
        viewport()->setCursor(Qt::OpenHandCursor);
        return;
    }
    std::optional<Qt::CursorShape> shape;
    if (m_bHasTracker && m_bShowRegion) {
        using H = dornakell::view::RegionHit;
        const QPoint s = ScrollOffset();
        const dornakell::view::RectI r{m_rcRegion.left(), m_rcRegion.top(), m_rcRegion.left() + m_rcRegion.width(),
                                       m_rcRegion.top() + m_rcRegion.height()};
        // The same test as at a mouse press, so the shape shown tells what a press would take hold
        // of.
        switch (dornakell::view::HitRegion(r, {double(viewportPos.x()), double(viewportPos.y())}, {s.x(), s.y()}, m_zoom)) {
        case H::TopLeft: case H::BottomRight: shape = Qt::SizeFDiagCursor; break;
        case H::TopRight: case H::BottomLeft: shape = Qt::SizeBDiagCursor; break;
        case H::Top: case H::Bottom: shape = Qt::SizeVerCursor; break;
        case H::Left: case H::Right: shape = Qt::SizeHorCursor; break;
        case H::Inside: shape = Qt::SizeAllCursor; break;
        case H::Outside: break;
        }
    }
    if (shape)
        viewport()->setCursor(*shape);
    else
        viewport()->unsetCursor();
}

bool CDornakellView::viewportEvent(QEvent* event) {
    // Done before the base class handles the event, so the cursor is already right when
    // mouseMoveEvent runs.
    if (event->type() == QEvent::MouseMove)
        UpdateCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QAbstractScrollArea::viewportEvent(event);
}
