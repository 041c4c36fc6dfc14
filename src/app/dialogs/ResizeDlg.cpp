/*
 * Asks for a new width and height and accepts them only inside the allowed range. Load shows a
 * preset, accept lets the dialog close once Exchange has taken both edits, and Save returns the
 * result. Until then the preset stays in the struct.
 */
#include "dialogs/ResizeDlg.h"

#include "CommandIds.h"
#include "dialogs/DataExchange.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const DialogRegistrar reg(dlg::Resize, RunModal<CResizeDlg, dornakell::ops::ResizeValues>);
}

using namespace dornakell::ops;

CResizeDlg::CResizeDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kResizeCaption));
    setFixedSize(DluX(88), DluY(74));
    m_height = new QLineEdit(this);
    m_height->setObjectName(QStringLiteral("1001"));
    m_height->setGeometry(DluRect(41, 11, 34, 14));
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("1000"));
    m_width->setGeometry(DluRect(41, 32, 34, 14));
    AddOkCancel(this, DluRect(13, 52, 27, 14), DluRect(47, 52, 27, 14));
    auto* hl = new QLabel(QStringLiteral("Height"), this);
    hl->setAlignment(Qt::AlignCenter);
    hl->setGeometry(DluRect(8, 13, 30, 8));
    auto* wl = new QLabel(QStringLiteral("Width"), this);
    wl->setGeometry(DluRect(14, 35, 24, 8));
    setTabOrder(m_height, m_width);
}

void CResizeDlg::Load(const ResizeValues& preset) {
    m_values = preset;
    m_width->setText(QString::number(preset.m_nNewWidth));
    m_height->setText(QString::number(preset.m_nNewHeight));
    // Typing starts at the height, which is also first in the tab order, although Exchange checks
    // the width first. With both fields out of range, the width is therefore the one refused.
    m_height->setFocus();
}

bool CResizeDlg::Exchange() {
    const auto w = ExchangeInt(m_width, kResizeMin, kResizeMax);
    if (!w) return false;
    const auto h = ExchangeInt(m_height, kResizeMin, kResizeMax);
    if (!h) return false;
    // Both numbers are known to be in range here. Assigning earlier could pair a new width with
    // the old height when the height is refused.
    m_values.m_nNewWidth = static_cast<int>(*w);
    m_values.m_nNewHeight = static_cast<int>(*h);
    return true;
}

void CResizeDlg::accept() {
    if (Exchange()) QDialog::accept();
}
