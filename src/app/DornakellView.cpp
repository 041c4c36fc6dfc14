#include "DornakellView.h"

#include "ChildFrame.h"
#include "DornakellApp.h"
#include "GuiHost.h"
#include "ViewCommands.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

CDornakellView::CDornakellView(CDornakellDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(&doc), m_host(std::make_unique<CGuiHost>(doc.App())) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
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

void CDornakellView::Repaint() {
    viewport()->update();
    viewport()->repaint();
}

QSize CDornakellView::ImageSize() const { return m_szScroll; }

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
        c->handler(*this);
    }
    return true;
}

void CDornakellView::OnSetFocus() {
    if (!m_pDoc) return;
    State().currentImagePath = m_pDoc->GetPathName();
}

void CDornakellView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (m_bHasTracker && m_bShowRegion) {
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

bool CDornakellView::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }
