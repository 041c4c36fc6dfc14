#pragma once
// The FROC curve as a picture: false positives per image on a log axis from
// 0.1 to 10, sensitivity 0 to 1, the chosen FP rates marked, axis titles and
// a legend naming each candidate set.
#include <string>
#include <vector>

#include "evaluation/Froc.h"

class QPainter;
class QRectF;

namespace dornakell::plot {

struct Curve {
    std::string legend;
    std::vector<evaluation::FrocPoint> points;
    std::vector<evaluation::RatePoint> at;
};

// Text drawing needs a QGuiApplication; makes one on the offscreen platform
// when the program has none (the command line).
void EnsureGuiApplication();

// Draws the plot into area.
void DrawFroc(QPainter& p, const QRectF& area, const std::vector<Curve>& curves);

// ".svg" or ".png" (any case), else false.
bool IsPlotName(const std::string& path);
// Writes the plot, width x height pixels, the kind from the extension;
// written through a temporary file. False with *error set.
bool SaveFrocPlot(const std::string& path, const std::vector<Curve>& curves, int width, int height,
                  std::string* error);

} // namespace dornakell::plot
