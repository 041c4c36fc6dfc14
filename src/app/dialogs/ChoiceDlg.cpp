/*
 * Builds the small radio-button dialogs for rotation, palette type and colour depth, and registers
 * a runner for each during static initialisation. The base class creates the buttons and ties each
 * one's group id to its index, so the derived constructors only place them and add OK and Cancel.
 * RunModal calls Load before showing a dialog and Save only after OK, which turns the checked
 * button back into a settings value.
 */
#include "dialogs/ChoiceDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace {
const DialogRegistrar rotate(dlg::Rotate, RunModal<CRotateDlg, RotateSettings>);
const DialogRegistrar palette(dlg::PaletteType, RunModal<CPaletteTypeDlg, PaletteTypeSettings>);
const DialogRegistrar depth(dlg::ColorDepth, RunModal<CColorDepthDlg, ColorDepthSettings>);
}  // namespace

using namespace dornakell::ops;

CChoiceDlg::CChoiceDlg(QWidget* parent, const char* caption, const std::vector<const char*>& choices)
    : QDialog(parent), m_group(new QButtonGroup(this)) {
    setWindowTitle(QString::fromUtf8(caption));
    m_group->setExclusive(true);
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(choices[i]), this);
        b->setObjectName(QString::number(1006 + static_cast<int>(i)));
        // The id equals the index in m_buttons, which lets Choice() return checkedId() directly;
        // that is -1 while nothing is checked.
        m_group->addButton(b, static_cast<int>(i));
        m_buttons.push_back(b);
    }
}

int CChoiceDlg::Choice() const { return m_group->checkedId(); }

void CChoiceDlg::SetChoice(int index) {
    // An index outside the list, such as -1, leaves the selection as it was.
    if (index >= 0 && index < static_cast<int>(m_buttons.size())) m_buttons[static_cast<size_t>(index)]->setChecked(true);
}

CRotateDlg::CRotateDlg(QWidget* parent)
    : CChoiceDlg(parent, kRotateCaption, {kRotateChoices[0], kRotateChoices[1], kRotateChoices[2]}) {
    // 210 x 74 units become 315 x 120 pixels.
    setFixedSize(DluX(210), DluY(74));
    auto* group = new QGroupBox(QString::fromLatin1(kRotateGroup), this);
    group->setGeometry(DluRect(7, 13, 196, 31));
    // The box is a sibling created after the radio buttons, so it would lie on top of them and
    // take their clicks; it has to go to the bottom of the stack.
    group->lower();
    const int xs[3] = {15, 75, 139};
    for (int i = 0; i < 3; ++i) Button(i)->setGeometry(DluRect(xs[i], 27, 58, 10));  // up to the next button
    AddOkCancel(this, DluRect(47, 53, 50, 14), DluRect(113, 53, 50, 14));
}

CPaletteTypeDlg::CPaletteTypeDlg(QWidget* parent)
    : CChoiceDlg(parent, kPaletteTypeCaption, {kPaletteTypeChoices[0], kPaletteTypeChoices[1], kPaletteTypeChoices[2]}) {
    setFixedSize(DluX(150), DluY(74));
    for (int i = 0; i < 3; ++i) Button(i)->setGeometry(DluRect(14, 12 + 16 * i, 70, 10));
    AddOkCancel(this, DluRect(93, 10, 50, 14), DluRect(93, 30, 50, 14));
}

CColorDepthDlg::CColorDepthDlg(QWidget* parent)
    : CChoiceDlg(parent, kDepthCaption, {kDepthChoices[0], kDepthChoices[1], kDepthChoices[2], kDepthChoices[3]}) {
    setFixedSize(DluX(150), DluY(84));
    for (int i = 0; i < 4; ++i) Button(i)->setGeometry(DluRect(14, 10 + 16 * i, 60, 10));
    AddOkCancel(this, DluRect(93, 10, 50, 14), DluRect(93, 30, 50, 14));
}

void CColorDepthDlg::Load(const ColorDepthSettings& s) {
    m_settings = s;
    // A disabled value outside 0 to 3 leaves all four buttons usable.
    for (int i = 0; i < 4; ++i) Button(i)->setEnabled(i != s.setup.disabled);
    SetChoice(s.setup.preset);
}

ColorDepthSettings CColorDepthDlg::Save() const {
    ColorDepthSettings s = m_settings;
    // Starting from the loaded settings keeps setup intact; with no button checked, the preset
    // counts as the choice.
    s.m_nChoice = Choice() < 0 ? s.setup.preset : Choice();
    return s;
}
