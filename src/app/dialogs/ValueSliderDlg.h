#pragma once
// CValueSliderDlg (dialog 136): one vertical scroll bar 1 ... 200 whose top is
// the largest value; "OK" gives 201 - position. Asks the JPEG quality of Save
// As and the brightness of the colour operations. Its settings are the core's
// ValueSlider (m_nValue, m_szCaption); the scroll rules are the core's too,
// driven from the bar's actionTriggered so the dialog's own p stays apart
// from the bar's position. Beside the bar the dialog shows its number: the
// value "OK" would give now (201 - the thumb's position, also while dragged).
#include "document/SaveAs.h"

#include <QDialog>

class QLabel;
class QScrollBar;

class CValueSliderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CValueSliderDlg(QWidget* parent = nullptr);
    // Caption from m_szCaption; range 1 ... 200, position 100, m_nValue 100.
    void Load(const dornakell::document::ValueSlider& settings);
    // After "OK": m_nValue = 201 - position.
    dornakell::document::ValueSlider Save() const { return m_model; }
    QScrollBar* Bar() const { return m_bar; }
    QLabel* Number() const { return m_number; }

    void accept() override;

private:
    void OnAction(int action);
    void OnReleased();
    void ShowNumber();

    dornakell::document::ValueSlider m_model;
    QScrollBar* m_bar;
    QLabel* m_number;
};
