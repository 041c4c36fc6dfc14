#pragma once
// "Histogram" (dialog 140): tabs "Gray", "Red", "Green", "Blue" over one
// chart. The chart rectangle comes from the dialog's frame geometry W and the
// group box's rectangle G in global coordinates (ops::HistogramChartRect);
// each non-zero bar h(i) is a line at cx + i - 128 from bottom - 1 up to
// bottom - h(i) (that end excluded), in the tab's pen.
#include "dialogs/ImageOpSettings.h"

#include <QDialog>

class QGroupBox;
class QPainter;
class QTabBar;

class CHistogramDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHistogramDlg(QWidget* parent = nullptr);
    void Load(const HistogramSettings& s);
    HistogramSettings Save() const { return m_settings; }
    // The chart rectangle of the current geometry, in this widget's coordinates.
    dornakell::ops::ChartRect Chart() const;
    QTabBar* Tabs() const { return m_tabs; }

    // Draws the chart (called by the chart layer, which lies over the group
    // box as the dialog's own painting lies over its hollow frame).
    void PaintChart(QPainter& p) const;

private:
    HistogramSettings m_settings;
    QTabBar* m_tabs;      // 1011
    QGroupBox* m_frame;   // 1013
    QWidget* m_chart;     // the layer the chart is painted on
};
