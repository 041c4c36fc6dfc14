#pragma once
// The image operations' small radio-button dialogs: rotate (132), palette
// creation type (134) and colour depth (135). Each is one exclusive group of
// radio buttons (ids from 1006 on) with "OK" and "Cancel".
#include "dialogs/ImageOpSettings.h"

#include <QDialog>
#include <vector>

class QButtonGroup;
class QRadioButton;

class CChoiceDlg : public QDialog {
    Q_OBJECT
public:
    CChoiceDlg(QWidget* parent, const char* caption, const std::vector<const char*>& choices);
    // The checked button's index, -1 when none is.
    int Choice() const;
    void SetChoice(int index);
    QRadioButton* Button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

protected:
    QButtonGroup* m_group;
    std::vector<QRadioButton*> m_buttons;
};

// "Obrot obrazu" (132): the angle, choice 0 preselected by the command.
class CRotateDlg : public CChoiceDlg {
    Q_OBJECT
public:
    explicit CRotateDlg(QWidget* parent = nullptr);
    void Load(const RotateSettings& s) { SetChoice(s.m_nAngleChoice); }
    RotateSettings Save() const { return {Choice() < 0 ? 0 : Choice()}; }
};

// "Palette Creation Type" (134), preset to the picture's method.
class CPaletteTypeDlg : public CChoiceDlg {
    Q_OBJECT
public:
    explicit CPaletteTypeDlg(QWidget* parent = nullptr);
    void Load(const PaletteTypeSettings& s) { SetChoice(s.m_nType); }
    PaletteTypeSettings Save() const { return {Choice() < 0 ? 2 : Choice()}; }
};

// "Ustawienie ilosci kolorow" (135): the current depth's button disabled,
// the preset selected.
class CColorDepthDlg : public CChoiceDlg {
    Q_OBJECT
public:
    explicit CColorDepthDlg(QWidget* parent = nullptr);
    void Load(const ColorDepthSettings& s);
    ColorDepthSettings Save() const;

private:
    ColorDepthSettings m_settings;
};
