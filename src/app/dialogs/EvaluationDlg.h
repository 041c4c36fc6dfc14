#pragma once
// "Ocena wyników" (dialog 170): the FROC curve of an evaluation, the
// sensitivity at the chosen FP rates and the per-image table. "Eksportuj
// wykres…" closes it asking the command to save the plot (SVG or PNG).
#include <QDialog>
#include <string>

#include "evaluation/Froc.h"

class QTableWidget;

struct EvaluationDlgSettings {
    dornakell::evaluation::FrocResult result;
    std::string legend;
    bool exportPlot = false;  // out: "Eksportuj wykres…" was pressed
};

class CEvaluationDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEvaluationDlg(QWidget* parent = nullptr);
    void Load(const EvaluationDlgSettings& s);
    EvaluationDlgSettings Save() const { return m_settings; }

    static const char* Caption() { return "Ocena wyników"; }
    static const char* ExportText() { return "Eksportuj wykres…"; }

private:
    EvaluationDlgSettings m_settings;
    QWidget* m_plot = nullptr;
    QTableWidget* m_rates = nullptr;
    QTableWidget* m_images = nullptr;
};
