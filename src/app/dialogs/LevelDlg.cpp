/*
 * Edits the centre and width of a level window in two spin boxes, which presets and two buttons
 * can fill. Load keeps a copy of the settings for those handlers; they all go through Show, which
 * changes only the spin boxes. Save reads the result back from them.
 */
#include "dialogs/LevelDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogRegistry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CLevelDlg::CLevelDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Okno/poziom"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_presets = new QComboBox(this);
    m_center = new QDoubleSpinBox(this);
    m_width = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* b : {m_center, m_width}) {
        b->setDecimals(1);
        b->setRange(-1.0e7, 1.0e7);
    }
    // Must follow the loop, whose setRange would put the lower limit back to -1.0e7.
    m_width->setMinimum(1.0);
    form->addRow(QStringLiteral("Okna pliku"), m_presets);
    form->addRow(QStringLiteral("Środek"), m_center);
    form->addRow(QStringLiteral("Szerokość"), m_width);
    lay->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* full = new QPushButton(QStringLiteral("Pełny zakres"), this);
    auto* automatic = new QPushButton(QStringLiteral("Automatycznie"), this);
    full->setObjectName(QStringLiteral("full"));
    automatic->setObjectName(QStringLiteral("auto"));
    row->addWidget(full);
    row->addWidget(automatic);
    lay->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(full, &QPushButton::clicked, this, [this] { Show(m_settings.full); });
    connect(automatic, &QPushButton::clicked, this, [this] { Show(m_settings.automatic); });
    // activated reports only the user's choice. currentIndexChanged would also fire while Load
    // fills the list.
    connect(m_presets, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < int(m_settings.presets.size())) Show(m_settings.presets[size_t(i)]);
    });
}

// The spin boxes round to one decimal and clamp to their range: a width of 0.25 is shown, and
// later saved, as 1.0.
void CLevelDlg::Show(const dornakell::view::LevelWindow& w) {
    m_center->setValue(w.center);
    m_width->setValue(w.width);
}

void CLevelDlg::Load(const LevelSettings& s) {
    m_settings = s;
    m_presets->clear();
    for (const auto& w : s.presets)
        m_presets->addItem(QStringLiteral("%1 / %2").arg(w.center).arg(w.width));
    m_presets->setEnabled(!s.presets.empty());
    Show(s.window);
}

// Only window is replaced; presets, full and automatic go back as they were loaded.
LevelSettings CLevelDlg::Save() const {
    LevelSettings s = m_settings;
    s.window = {m_center->value(), m_width->value()};
    return s;
}

namespace {
const DialogRegistrar reg(dlg::LevelWindow, RunModal<CLevelDlg, LevelSettings>);
}
