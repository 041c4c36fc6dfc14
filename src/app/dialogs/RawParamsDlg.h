#pragma once
// "Raw Parametrs" (dialog 137): width, height and sample size of a headerless
// RAW scan. Its settings are the core's RawParams (m_nRawWidth, m_nRawHeight,
// m_nRawBits).
#include "document/OpenRules.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

class CRawParamsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRawParamsDlg(QWidget* parent = nullptr);
    // Edits from the preset; initialisation checks "8 Bit" (m_nRawBits = 0).
    void Load(const dornakell::document::RawParams& preset);
    dornakell::document::RawParams Save() const { return m_params; }
    // "OK": exchanges the edits (whole numbers); false keeps the dialog open.
    bool Exchange();

    void accept() override;

private:
    dornakell::document::RawParams m_params;
    QLineEdit* m_height;  // 1005
    QLineEdit* m_width;   // 1008
    QRadioButton* m_8bit;  // 1009
    QRadioButton* m_16bit; // 1010
};
