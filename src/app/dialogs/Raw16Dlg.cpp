/*
 * Shows two vertical sliders with read-only number fields and turns their movement into a new
 * picture in the owning view. Slider changes go through OnMoved, which first makes the two values
 * fit together, then writes the numbers, and only after a finished movement queues Recompute on
 * the view. The slider positions are the only state kept here, so Low() and Bits() read them
 * directly. Closing only hides the dialog; ShowForCommand puts the starting values back before the
 * next showing.
 */
#include "dialogs/Raw16Dlg.h"

#include "DornakellView.h"
#include "GuiHost.h"
#include "WaitCursor.h"
#include "dialogs/DialogUnits.h"
#include "document/Window.h"
#include "ops/BitWindow.h"
#include "ops/DialogRules.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

using namespace dornakell::ops;

CRaw16Dlg::CRaw16Dlg(CDornakellView& owner) : QDialog(&owner, Qt::Dialog), m_pOwnerView(owner) {
    setWindowTitle(QString::fromLatin1(kRaw16Caption));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(DluX(62), DluY(138));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    // Otherwise QDialog would treat this button as the one Enter presses.
    close->setAutoDefault(false);
    close->setGeometry(DluRect(5, 119, 50, 14));
    m_lowEdit = new QLineEdit(this);
    m_lowEdit->setObjectName(QStringLiteral("1000"));
    m_lowEdit->setGeometry(DluRect(5, 103, 20, 12));
    m_bitsEdit = new QLineEdit(this);
    m_bitsEdit->setObjectName(QStringLiteral("1001"));
    m_bitsEdit->setGeometry(DluRect(33, 103, 20, 12));
    for (QLineEdit* e : {m_lowEdit, m_bitsEdit}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignCenter);
    }
    m_low = new QSlider(Qt::Vertical, this);
    m_low->setObjectName(QStringLiteral("1020"));
    m_low->setGeometry(DluRect(3, 25, 25, 77));
    m_bits = new QSlider(Qt::Vertical, this);
    m_bits->setObjectName(QStringLiteral("1021"));
    m_bits->setGeometry(DluRect(32, 25, 22, 77));
    for (QSlider* s : {m_low, m_bits}) {
        s->setTickPosition(QSlider::TicksBothSides);
        s->setInvertedAppearance(true);  // the smallest value at the top, as a trackbar
        // Needed together with the inverted appearance: with the smallest value at the top, the Up
        // key must lower the value to move the handle up.
        s->setInvertedControls(true);
        s->setPageStep(1);
    }
    // Setting the range lifts the value from 0 to the minimum and emits valueChanged, so it must
    // stay before the connections below; otherwise building the dialog would queue a recompute.
    m_low->setRange(kRaw16LowMin, kRaw16LowMax);
    m_bits->setRange(kRaw16BitsMin, kRaw16BitsMax);
    auto* ll = new QLabel(QString::fromUtf8(kRaw16LowLabel), this);
    ll->setWordWrap(true);
    // Both labels are wider than the resource's 21 units, into the free space
    // beside them, so that our font's "Dolny" and "bitów" keep their last letter.
    ll->setGeometry(DluRect(6, 6, 26, 17));
    auto* bl = new QLabel(QString::fromUtf8(kRaw16BitsLabel), this);
    bl->setWordWrap(true);
    bl->setGeometry(DluRect(34, 6, 25, 17));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    for (QSlider* s : {m_low, m_bits}) {
        // Dragging updates the numbers; the picture follows only on release.
        connect(s, &QSlider::valueChanged, this, [this, s] { OnMoved(!s->isSliderDown()); });
        connect(s, &QSlider::sliderReleased, this, [this] { OnMoved(true); });
    }
    Init();
}

void CRaw16Dlg::Init() {
    // Neither slider is held down here, so an unblocked setValue would count as a finished
    // movement and recompute the picture before the user has touched anything. The blocked signals
    // also mean OnMoved does not fill the edits, so their texts are set by hand and must agree
    // with the two start constants.
    const QSignalBlocker a(m_low), b(m_bits);
    m_low->setValue(kRaw16LowStart);
    m_bits->setValue(kRaw16BitsStart);
    m_lowEdit->setText(QStringLiteral("1"));
    m_bitsEdit->setText(QStringLiteral("8"));
}

void CRaw16Dlg::ShowForCommand() {
    // Running Init on a visible dialog would throw away the positions the user has chosen.
    if (isVisible()) return;
    Init();
    show();
}

int CRaw16Dlg::Low() const { return m_low->value(); }
int CRaw16Dlg::Bits() const { return m_bits->value(); }

void CRaw16Dlg::OnMoved(bool finished) {
    const int bits = m_bits->value();
    // Example: low 12 with 8 bits would end at bit 19, so low becomes 17 - 8 = 9 and the window
    // covers bits 9 to 16.
    const int low = Raw16SliderLow(m_low->value(), bits);
    if (low != m_low->value()) {
        // Without the blocker this correction would enter OnMoved a second time, and a finished
        // movement would queue two recomputations.
        const QSignalBlocker block(m_low);
        m_low->setValue(low);
    }
    m_lowEdit->setText(QString::number(m_low->value()));
    m_bitsEdit->setText(QString::number(bits));
    if (!finished) return;
    // Posted, as the message was: the view recomputes after this event, with
    // the sliders' positions at that time.
    QPointer<CDornakellView> view(&m_pOwnerView);
    // Either object may be gone when the timer fires, so both are held by guarded pointers and
    // checked before use.
    QPointer<CRaw16Dlg> self(this);
    QTimer::singleShot(0, &m_pOwnerView, [view, self] {
        if (view && self) Recompute(*view, self->Low(), self->Bits());
    });
}

void CRaw16Dlg::Recompute(CDornakellView& view, int low, int bits) {
    if (!view.Image()) return;
    {
        // The inner scope ends the wait cursor before the repaint.
        CWaitCursor wait;
        dornakell::document::ApplyBitWindowTo(*view.Image(), view.m_strDocPath, view.m_strSourceName, low, bits,
                                              view.State(), view.Host(), view.m_values.get());
    }
    view.Repaint();
}

void CRaw16Dlg::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing; Escape closes like "Close".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}
