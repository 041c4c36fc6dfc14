/*
 * Shows an evaluation result as a FROC plot, a table of rates and a table of images. Load copies
 * the settings into the dialog, fills both tables and asks for a repaint; the plot widget reads
 * the same copy through a reference. The export button and the close button both end the dialog,
 * but only export accepts it, so RunModal hands settings back to the caller just in that case.
 */
#include "dialogs/EvaluationDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogRegistry.h"
#include "plot/FrocPlot.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const DialogRegistrar reg(dlg::Evaluation, RunModal<CEvaluationDlg, EvaluationDlgSettings>);

// Draws the curve from the dialog's own settings, at whatever size the layout gives the widget.
class FrocWidget : public QWidget {
public:
    explicit FrocWidget(const EvaluationDlgSettings& s, QWidget* parent) : QWidget(parent), m_s(s) {
        setMinimumSize(480, 360);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        dornakell::plot::DrawFroc(p, QRectF(rect()), {{m_s.legend, m_s.result.froc, m_s.result.at}});
    }

private:
    // A reference, not a copy: it must name an object that outlives the painting. Load assigns
    // into that same object, so new results appear without telling the widget.
    const EvaluationDlgSettings& m_s;
};

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Clears only the edit flag, so cells can still be selected.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

CEvaluationDlg::CEvaluationDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Caption()));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // m_settings is a member and therefore already constructed here; until Load runs, the plot
    // sees an empty result.
    m_plot = new FrocWidget(m_settings, this);
    m_plot->setObjectName(QStringLiteral("froc"));
    top->addWidget(m_plot, 3);
    m_rates = new QTableWidget(0, 2, this);
    m_rates->setObjectName(QStringLiteral("rates"));
    m_rates->setHorizontalHeaderLabels({QStringLiteral("FPI"), QString::fromUtf8("Czułość")});
    m_rates->verticalHeader()->hide();
    top->addWidget(m_rates, 1);
    // The plot row gets three parts of the spare height against two for the image table below, and
    // within the row the plot gets three parts of the width against one for the rates.
    layout->addLayout(top, 3);
    m_images = new QTableWidget(0, 4, this);
    m_images->setObjectName(QStringLiteral("images"));
    m_images->setHorizontalHeaderLabels({QStringLiteral("Obraz"), QString::fromUtf8("Zmiany"),
                                         QStringLiteral("Znalezione"), QString::fromUtf8("Fałszywe alarmy")});
    m_images->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_images->verticalHeader()->hide();
    layout->addWidget(m_images, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* exportButton = new QPushButton(QString::fromUtf8(ExportText()), this);
    exportButton->setObjectName(QStringLiteral("export"));
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // Must be set before accept(), because RunModal calls Save once exec() has returned
        // Accepted, and the flag is how the caller learns that a plot is wanted.
        m_settings.exportPlot = true;
        accept();
    });
    // Closing counts as rejection, so RunModal returns false and leaves the caller's settings
    // untouched.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 680);
}

void CEvaluationDlg::Load(const EvaluationDlgSettings& s) {
    m_settings = s;
    // Settings reused from an earlier run may still carry the flag; clearing it makes it report
    // this showing only.
    m_settings.exportPlot = false;
    const auto& r = m_settings.result;
    // The rows must exist before setItem can fill them. Setting the count also drops surplus rows
    // from an earlier Load.
    m_rates->setRowCount(static_cast<int>(r.at.size()));
    for (int i = 0; i < static_cast<int>(r.at.size()); ++i) {
        // Four significant digits without trailing zeros for the rate, three fixed decimals for
        // the sensitivity: 0.25 and 0.8 appear as "0.25" and "0.800".
        m_rates->setItem(i, 0, Cell(QString::number(r.at[static_cast<size_t>(i)].fpi, 'g', 4)));
        m_rates->setItem(i, 1, Cell(QString::number(r.at[static_cast<size_t>(i)].sensitivity, 'f', 3)));
    }
    m_images->setRowCount(static_cast<int>(r.perImage.size()));
    for (int i = 0; i < static_cast<int>(r.perImage.size()); ++i) {
        const auto& row = r.perImage[static_cast<size_t>(i)];
        m_images->setItem(i, 0, Cell(QString::fromStdString(row.image)));
        m_images->setItem(i, 1, Cell(QString::number(row.lesions)));
        m_images->setItem(i, 2, Cell(QString::number(row.found)));
        m_images->setItem(i, 3, Cell(QString::number(row.falsePositives)));
    }
    m_plot->update();
}
