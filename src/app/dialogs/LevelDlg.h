#pragma once
// "Okno/poziom…" (dialog 171): the centre and width of a deep picture's
// display window, with the file's own windows as presets and the buttons
// "Pełny zakres" and "Automatycznie" (0.5 % ... 99.5 % of the values).
#include "view/Levels.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QDoubleSpinBox;

struct LevelSettings {
    dornakell::view::LevelWindow window;
    std::vector<dornakell::view::LevelWindow> presets;   // the file's windows
    dornakell::view::LevelWindow full;                    // "Pełny zakres"
    dornakell::view::LevelWindow automatic;               // "Automatycznie"
};

class CLevelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLevelDlg(QWidget* parent = nullptr);
    void Load(const LevelSettings& settings);
    LevelSettings Save() const;
    QDoubleSpinBox* Center() const { return m_center; }
    QDoubleSpinBox* Width() const { return m_width; }

private:
    void Show(const dornakell::view::LevelWindow& w);
    LevelSettings m_settings;
    QComboBox* m_presets;
    QDoubleSpinBox* m_center;
    QDoubleSpinBox* m_width;
};
