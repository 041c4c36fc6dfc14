#include "ChildFrame.h"

#include "DornakellDoc.h"
#include "DornakellView.h"

#include <QCloseEvent>
#include <QEvent>
#include <algorithm>

CChildFrame::CChildFrame(CDornakellDoc& doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(&doc) {
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(40, 40);
}

CChildFrame::~CChildFrame() = default;

CDornakellView* CChildFrame::View() const { return qobject_cast<CDornakellView*>(widget()); }

void CChildFrame::SetImageSize(int width, int height) {
    m_nImageWidth = width;
    m_nImageHeight = height;
    ApplySizeLimits();
}

QSize CChildFrame::Decorations() const {
    // What the frame adds around its view: its border and caption (the
    // contents margins) plus the view's own frame. Measured, because the
    // style decides it.
    const QMargins m = contentsMargins();
    QSize deco(m.left() + m.right(), m.top() + m.bottom());
    // A maximised frame has no border; while it is restored the margins may
    // still say so for a moment: keep the last border seen.
    if (m.isNull() && m_lastDecorations.isValid()) deco = m_lastDecorations;
    else if (!m.isNull()) m_lastDecorations = deco;
    if (const CDornakellView* v = View()) deco += QSize(2 * v->frameWidth(), 2 * v->frameWidth());
    return deco;
}

void CChildFrame::ApplySizeLimits() {
    setMinimumSize(40, 40);
    // The limits are for dragging the frame; a maximised child fills the
    // MDI area as the framework's does.
    if (isMaximized()) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    const QSize deco = Decorations();
    // An image without pixels gets the minimum size.
    const long long w = std::max(0, m_nImageWidth) + static_cast<long long>(deco.width());
    const long long h = std::max(0, m_nImageHeight) + static_cast<long long>(deco.height());
    const int cap = QWIDGETSIZE_MAX;
    setMaximumSize(static_cast<int>(std::clamp<long long>(w, 40, cap)),
                   static_cast<int>(std::clamp<long long>(h, 40, cap)));
}

void CChildFrame::RequestSize(int width, int height) {
    ApplySizeLimits();
    resize(width, height);  // resize() keeps within the minimum and maximum
}

bool CChildFrame::OnCmdMsg(int, CCmdUI*) { return false; }

void CChildFrame::closeEvent(QCloseEvent* event) {
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        if (CDornakellView* v = View(); v && m_doc) m_doc->RemoveView(v);
}

void CChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::WindowStateChange)
        ApplySizeLimits();
}
