#pragma once
// Dialog layout from the resource geometry: one horizontal dialog unit is
// 1.5 pixels and one vertical unit 1.625 pixels at the default font. A
// dialog shown with a font its texts do not fit is spread by FitTexts.h.
#include <QRect>
#include <cmath>

inline int DluX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
inline int DluY(int units) { return static_cast<int>(std::lround(units * 1.625)); }
// A control at x,y of size w x h in dialog units.
inline QRect DluRect(int x, int y, int w, int h) { return QRect(DluX(x), DluY(y), DluX(w), DluY(h)); }
