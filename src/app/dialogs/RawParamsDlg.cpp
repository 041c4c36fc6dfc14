/*
 * Asks for the height, width and sample size of a raw picture and keeps them in one settings
 * struct. Load fills the controls from a preset, accept closes the dialog only if Exchange could
 * read both edits, and Save hands the struct back. The edits reach the struct only through
 * Exchange, while the radio buttons write to it at each click.
 */
#include "dialogs/RawParamsDlg.h"

#include "CommandIds.h"
#include "dialogs/DataExchange.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {
// This namespace-scope object runs its constructor during static initialisation, so the dialog is
// tied to its id without a call from elsewhere in this file.
const DialogRegistrar reg(dlg::RawParams, RunModal<CRawParamsDlg, dornakell::document::RawParams>);
}

CRawParamsDlg::CRawParamsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Raw Parametrs"));
    setFixedSize(DluX(123), DluY(55));
    AddOkCancel(this, DluRect(90, 8, 27, 14), DluRect(90, 29, 27, 14));
    m_height = new QLineEdit(this);
    m_height->setObjectName(QStringLiteral("1005"));
    m_height->setGeometry(DluRect(52, 10, 26, 12));
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("1008"));
    m_width->setGeometry(DluRect(52, 24, 26, 12));
    for (QLineEdit* e : {m_height, m_width}) e->setAlignment(Qt::AlignCenter);
    m_8bit = new QRadioButton(QStringLiteral("8 Bit"), this);
    m_8bit->setObjectName(QStringLiteral("1009"));
    // Wider than the resource's 30 and 34 units, into the free space beside
    // them, so that our font's "8 Bit" and "16 Bit" are not cut off.
    m_8bit->setGeometry(DluRect(3, 41, 40, 10));
    m_16bit = new QRadioButton(QStringLiteral("16 Bit"), this);
    m_16bit->setObjectName(QStringLiteral("1010"));
    m_16bit->setGeometry(DluRect(45, 41, 44, 10));
    auto* hl = new QLabel(QStringLiteral("Wysokosc"), this);
    hl->setGeometry(DluRect(8, 11, 40, 8));
    auto* wl = new QLabel(QStringLiteral("Szerokosc"), this);
    wl->setGeometry(DluRect(8, 24, 40, 8));
    // The tab order starts at the height edit, the first control.
    setTabOrder(m_height, m_width);
    // The stored value is a choice, 0 for 8 bit and 1 for 16 bit, not a bit count. clicked is
    // emitted for the user's clicks but not for setChecked, so Load has to set the field itself.
    connect(m_8bit, &QRadioButton::clicked, this, [this] { m_params.bits = 0; });
    connect(m_16bit, &QRadioButton::clicked, this, [this] { m_params.bits = 1; });
}

void CRawParamsDlg::Load(const dornakell::document::RawParams& preset) {
    m_params = preset;
    m_height->setText(QString::number(preset.height));
    m_width->setText(QString::number(preset.width));
    m_8bit->setChecked(true);
    // The preset's own sample size is dropped: whatever it held, the dialog starts at 8 bit, and
    // the field must match the button checked above.
    m_params.bits = 0;
    m_height->setFocus();
}

bool CRawParamsDlg::Exchange() {
    // In the order of the controls' exchange: height (1005), then width (1008).
    const auto h = ExchangeInt(m_height);
    if (!h) return false;
    const auto w = ExchangeInt(m_width);
    if (!w) return false;
    // Stored only after both edits were read, so a refused width does not leave a new height
    // beside the old width.
    m_params.height = static_cast<int>(*h);
    m_params.width = static_cast<int>(*w);
    return true;
}

void CRawParamsDlg::accept() {
    if (Exchange()) QDialog::accept();
}
