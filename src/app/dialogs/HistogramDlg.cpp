/*
 * Shows one channel of a histogram block as a bar chart under a row of tabs. Load copies the
 * settings in and selects the tab; a tab change writes the index into m_settings, which Save hands
 * back, and repaints the chart layer. That layer calls PaintChart, which takes its rectangle from
 * Chart.
 */
#include "dialogs/HistogramDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

namespace {
const DialogRegistrar reg(dlg::Histogram, RunModal<CHistogramDlg, HistogramSettings>);

// A transparent layer over the whole dialog that paints only the chart.
class ChartLayer : public QWidget {
public:
    explicit ChartLayer(CHistogramDlg* owner) : QWidget(owner), m_owner(owner) {
        // The layer lies over the tab bar, so without this it would take the clicks meant for the
        // tabs.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_owner->PaintChart(p);
    }

private:
    CHistogramDlg* m_owner;
};
}  // namespace

using namespace dornakell::ops;

CHistogramDlg::CHistogramDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kHistogramCaption));
    setFixedSize(DluX(200), DluY(220));
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1011"));
    m_tabs->setGeometry(DluRect(7, 7, 186, 14));
    m_tabs->setDrawBase(false);
    for (const char* t : kHistogramTabs) m_tabs->addTab(QString::fromLatin1(t));
    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("1013"));
    m_frame->setGeometry(DluRect(7, 24, 186, 172));
    m_chart = new ChartLayer(this);
    m_chart->setGeometry(rect());
    m_chart->raise();
    auto* ok = new QPushButton(QString::fromLatin1(kHistogramOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(DluRect(75, 200, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Connected last: adding the first tab already changes the current index, and the handler
    // needs m_chart.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        m_settings.m_nSelected = i;
        m_chart->repaint();
    });
}

void CHistogramDlg::Load(const HistogramSettings& s) {
    m_settings = s;
    m_tabs->setCurrentIndex(s.m_nSelected);
    // setCurrentIndex signals only a changed index, so new data under the same tab needs its own
    // update.
    m_chart->update();
}

ChartRect CHistogramDlg::Chart() const {
    // Rectangles as the framework gives them: right and bottom exclusive.
    const QRect w = frameGeometry();
    const QPoint g0 = m_frame->mapToGlobal(QPoint(0, 0));
    return HistogramChartRect(w.left(), w.top(), g0.x(), g0.y(), g0.x() + m_frame->width(),
                              g0.y() + m_frame->height());
}

void CHistogramDlg::PaintChart(QPainter& p) const {
    const ChartRect r = Chart();
    const QColor face = palette().color(QPalette::Button);
    p.setPen(face);
    p.setBrush(face);
    p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    // Whatever index was loaded, HistogramPen and Tab get 0 to 3.
    const int tab = std::clamp(m_settings.m_nSelected, 0, 3);
    const uint32_t rgb = HistogramPen(tab);
    p.setPen(QPen(QColor(int(rgb >> 16), int((rgb >> 8) & 255), int(rgb & 255)), 1, Qt::SolidLine));
    // With y0 = 99 and y1 = 95 the line covers rows 99 to 96; y0 == y1 draws nothing.
    for (const HistogramBar& b : HistogramBars(m_settings.block.Tab(tab), r))
        if (b.y0 > b.y1) p.drawLine(b.x, b.y0, b.x, b.y1 + 1);  // the end point is not drawn
}
