#pragma once
// "Nowy rozmiar " (dialog 130): the new width and height, whole numbers
// 1 ... 2500 each; "OK" refuses anything else with the range message and
// keeps the dialog open.
#include "ops/DialogRules.h"

#include <QDialog>

class QLineEdit;

class CResizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResizeDlg(QWidget* parent = nullptr);
    void Load(const dornakell::ops::ResizeValues& preset);
    dornakell::ops::ResizeValues Save() const { return m_values; }
    // Exchanges the edits (width 1000, then height 1001); false keeps the
    // dialog open.
    bool Exchange();
    void accept() override;

private:
    dornakell::ops::ResizeValues m_values;
    QLineEdit* m_width;   // 1000
    QLineEdit* m_height;  // 1001
};
