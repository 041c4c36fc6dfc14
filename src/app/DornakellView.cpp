#include "DornakellView.h"

#include "ChildFrame.h"
#include "DornakellApp.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "document/FirstPaint.h"
#include "session/Texts.h"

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
    viewport()->setMouseTracking(true);
    doc.AddView(this);
    // The initial update: scroll sizes of 100 x 100 pixels.
    SetScrollSizes(QSize(100, 100));
}

CDornakellView::~CDornakellView() {
    m_owned.clear();
    if (m_pDoc) m_pDoc->RemoveView(this);
}

CDornakellApp& CDornakellView::App() const { return m_pDoc->App(); }

CChildFrame* CDornakellView::Frame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CChildFrame*>(w)) return f;
    return nullptr;
}

CPrompter& CDornakellView::Prompter() const { return App().Prompter(); }

dornakell::AppState& CDornakellView::State() const { return App().State(); }

CGuiHost& CDornakellView::Host() { return *m_host; }

const std::string& CDornakellView::DocPath() const { return m_pDoc->GetPathName(); }

void CDornakellView::Repaint() { viewport()->repaint(); }

void CDornakellView::TakeUndoCopy() {
    if (!m_pImage) return;
    if (!m_pUndoImage) m_pUndoImage = std::make_unique<dornakell::CDibImage>();
    m_pUndoImage->CopyFrom(*m_pImage);
}

QSize CDornakellView::ImageSize() const {
    if (m_pImage) return QSize(std::max(0, m_pImage->Width()), std::max(0, m_pImage->Height()));
    return m_szScroll;
}

void CDornakellView::FitFrameToImage() {
    const QSize img = ImageSize();
    SetScrollSizes(img);
    if (CChildFrame* f = Frame()) {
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
    h->setRange(0, std::max(0, m_szScroll.width() - vp.width()));
    h->setPageStep(std::max(1, vp.width()));
    h->setSingleStep(std::max(1, vp.width() / 100));
    v->setRange(0, std::max(0, m_szScroll.height() - vp.height()));
    v->setPageStep(std::max(1, vp.height()));
    v->setSingleStep(std::max(1, vp.height() / 100));
}

QSize CDornakellView::sizeHint() const { return m_szScroll; }
QSize CDornakellView::minimumSizeHint() const { return QSize(0, 0); }

bool CDornakellView::OnCmdMsg(int id, CCmdUI* ui) {
    const ViewCommand* c = FindViewCommand(id);
    if (!c) return false;
    if (ui) {
        if (c->update) c->update(*this, *ui);
    } else {
        EnsureImageLoaded();  // a command never finds the window before its first paint
        c->handler(*this);
    }
    return true;
}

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
        const std::string text = noObject ? std::string(dornakell::document::ImageObjectNotCreated())
                                 : dynamic_cast<const std::bad_alloc*>(&e) ? dornakell::texts::OutOfMemory()
                                                                           : std::string(e.what());
        if (noObject) {
            m_bImageLoaded = true;  // do not try again at every paint
            QMetaObject::invokeMethod(this, [this, text] {
                Prompter().MessageBox(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Warning);
            }, Qt::QueuedConnection);
            return;
        }
        // Any other failure leaves an empty picture, as an unreadable file does.
        m_pImage = std::make_unique<dornakell::CDibImage>();
        QMetaObject::invokeMethod(this, [this, text] {
            Prompter().MessageBox(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
        }, Qt::QueuedConnection);
    }
    FinishFirstLoad();
}

void CDornakellView::AdoptImage(std::unique_ptr<dornakell::CDibImage> image) {
    if (m_bImageLoaded || !m_pDoc || !image) return;
    m_strDocPath = m_pDoc->GetPathName();
    m_pImage = std::move(image);
    FinishFirstLoad();
}

void CDornakellView::FinishFirstLoad() {
    const QSize img = ImageSize();
    SetScrollSizes(img);
    if (CChildFrame* f = Frame()) {
        f->SetImageSize(img.width(), img.height());
        f->RequestSize(1000, 1000);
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
}

const QImage& CDornakellView::CachedPicture() {
    const dornakell::CDibImage* img = m_pImage.get();
    if (!img || !img->HasImage()) {
        m_cache = QImage();
        m_cacheOf = nullptr;
        return m_cache;
    }
    if (img != m_cacheOf || img->Generation() != m_cacheGeneration || m_cache.isNull()) {
        std::vector<std::uint32_t> px;
        dornakell::RenderRgb32(*img, px);
        const int w = img->Width(), h = img->Height();
        if (w > 0 && h > 0 && px.size() == static_cast<size_t>(w) * static_cast<size_t>(h)) {
            QImage pic(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                std::copy_n(px.data() + static_cast<size_t>(y) * w, w,
                            reinterpret_cast<std::uint32_t*>(pic.scanLine(y)));
            m_cache = std::move(pic);
        } else {
            m_cache = QImage();
        }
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
    if (title != m_pDoc->GetTitle()) m_pDoc->SetTitle(title);
    if (m_pImage) viewport()->update();
}

void CDornakellView::paintEvent(QPaintEvent*) {
    EnsureImageLoaded();
    QPainter p(viewport());
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (m_pImage) {
        CViewCanvas canvas(*this, p);
        if (hasFocus()) m_pImage->SelectAndRealizePalette(&canvas);
        m_pImage->Paint(&canvas);
    }
    if (m_bHasTracker && m_bShowRegion) {
        // The sign that the region of interest is on; the region itself is not drawn.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QRect(QPoint(10, 40), QPoint(29, 59)));
    }
}

void CDornakellView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CDornakellView::scrollContentsBy(int, int) { viewport()->update(); }

void CDornakellView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    OnSetFocus();
}

std::optional<Qt::CursorShape> CDornakellView::RegionCursor(const QRect& r, QPoint pt) {
    // The tracker's handles sit outside the rectangle (style 17), one at each
    // corner and one in the middle of each side.
    constexpr int hs = 4;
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
    return std::nullopt;
}

void CDornakellView::UpdateCursor(QPoint viewportPos) {
    const QPoint content = viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    std::optional<Qt::CursorShape> shape;
    if (m_bHasTracker && m_bShowRegion) shape = RegionCursor(m_rcRegion, content);
    if (shape)
        viewport()->setCursor(*shape);
    else
        viewport()->unsetCursor();
}

bool CDornakellView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseMove)
        UpdateCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QAbstractScrollArea::viewportEvent(event);
}
