/*
 * Lets the user pick a number with a vertical scroll bar whose top stands for the largest value.
 * Two positions are in play: the bar's own and the one in m_model, which applies the scroll rules.
 * Steps and thumb releases go to the model first and its answer is put back on the bar, while
 * dragging changes only the bar and the number shown. On OK the bar's position is handed to the
 * model, which computes the result.
 */
#include "dialogs/ValueSliderDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QLabel>
#include <QScrollBar>

namespace {
const DialogRegistrar reg(dlg::ValueSlider, RunModal<CValueSliderDlg, dornakell::document::ValueSlider>);
}

using dornakell::document::ScrollRequest;
using dornakell::document::ValueSlider;

CValueSliderDlg::CValueSliderDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Jasnosc"));
    setFixedSize(DluX(93), DluY(140));
    AddOkCancel(this, DluRect(36, 18, 50, 14), DluRect(36, 42, 50, 14));
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("1003"));
    m_bar->setGeometry(DluRect(15, 18, 14, 105));
    m_bar->setRange(ValueSlider::kMin, ValueSlider::kMax);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(10);
    auto* max = new QLabel(QStringLiteral("MAX"), this);
    max->setGeometry(DluRect(13, 7, 20, 8));
    auto* min = new QLabel(QStringLiteral("MIN"), this);
    min->setGeometry(DluRect(15, 127, 20, 8));
    // The number, in the free space below "Cancel", large enough to read.
    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("value"));
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setGeometry(DluRect(36, 66, 50, 16));
    QFont big = m_number->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_number->setFont(big);
    connect(m_bar, &QScrollBar::actionTriggered, this, &CValueSliderDlg::OnAction);
    connect(m_bar, &QScrollBar::sliderReleased, this, &CValueSliderDlg::OnReleased);
    connect(m_bar, &QScrollBar::sliderMoved, this, &CValueSliderDlg::ShowNumber);
    connect(m_bar, &QScrollBar::valueChanged, this, &CValueSliderDlg::ShowNumber);
    // No signal has reached the label yet. The bar stands at its minimum 1, so it reads 200 until
    // Load is called.
    ShowNumber();
}

void CValueSliderDlg::ShowNumber() {
    // Turns the scale over, as positions grow downwards: position 1 gives 200, position 50 gives
    // 151, position 200 gives 1. sliderPosition is used instead of value because during
    // actionTriggered the value has not been updated yet.
    m_number->setText(QString::number(ValueSlider::kMax + 1 - m_bar->sliderPosition()));
}

void CValueSliderDlg::Load(const ValueSlider& settings) {
    m_model = settings;
    // Runs on the copied settings, so the position used below is the initialised one and not one
    // left from an earlier use.
    m_model.Init();
    setWindowTitle(QString::fromStdString(m_model.m_szCaption.substr(0, ValueSlider::kCaptionMax)));
    m_bar->setValue(m_model.BarPosition());
    // setValue emits nothing when the bar already stands at that position, so the number is
    // refreshed directly.
    ShowNumber();
}

void CValueSliderDlg::OnAction(int action) {
    ScrollRequest req;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: req = ScrollRequest::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: req = ScrollRequest::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: req = ScrollRequest::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: req = ScrollRequest::PageDown; break;
    case QAbstractSlider::SliderToMinimum: req = ScrollRequest::Top; break;
    case QAbstractSlider::SliderToMaximum: req = ScrollRequest::Bottom; break;
    default: return;  // dragging the thumb: the bar follows, p waits for the release
    }
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value. The position set next is therefore the one that becomes the value.
    m_model.Scroll(req);
    // Overrides the step the bar was about to take with the dialog's own rule.
    m_bar->setSliderPosition(m_model.BarPosition());
    ShowNumber();
}

void CValueSliderDlg::OnReleased() {
    // During the drag the model was not told anything, so it receives the final thumb position
    // here.
    m_model.Scroll(ScrollRequest::ThumbPosition, m_bar->sliderPosition());
    m_bar->setSliderPosition(m_model.BarPosition());
    ShowNumber();
}

void CValueSliderDlg::accept() {
    // The result is always computed from the bar's own position.
    m_model.Scroll(ScrollRequest::ThumbPosition, m_bar->value());
    // Must follow the Scroll call, because the result comes from the model's position: a bar at 50
    // gives 201 - 50 = 151.
    m_model.Ok();
    QDialog::accept();
}
