#pragma once
// The steps the lifting analysis applies to a float plane between the forward
// and the inverse transform (and, for the last two, after the inverse). Every
// routine changes the row-major plane in place.
#include <string>

#include "session/Host.h"

namespace dornakell::analysis {

struct MinMax {
    float min = 3.4028235e38f;
    float max = -3.4028235e38f;
};
MinMax FindMinMax(const float* plane, int width, int height);

// 1 for v > 0, -1 for v < 0, 0 otherwise (also NaN).
int Sign(float v);
// The magnitude the rules compare: v truncated toward zero, made non-negative.
float Magnitude(float v);

// "Skaluj obraz": low 0, high 255 and the dialog's gamma in the analysis.
void ScaleImage(float* plane, int width, int height, float low, float high, float gamma, Host& host);

// The four thresholding rules; t1 "Górny Próg", t2 "Dolny Próg".
void HardThreshold(float* plane, int width, int height, float t1);
void SoftThreshold(float* plane, int width, int height, float t1);
void SemiSoftThreshold(float* plane, int width, int height, float t1, float t2);
void GarroteThreshold(float* plane, int width, int height, float t1);

// "Wyrównanie Histogramu Wsp".
void EqualizeCoefficients(float* plane, int width, int height);

// "Wybierz tylko Patologie" with its level.
void SelectPathologies(float* plane, int width, int height, float level);
// "Gradienty".
void Gradients(float* plane, int width, int height);
// Gradients on the top-left width x height block of a plane whose rows are
// stride values apart.
void Gradients(float* plane, int width, int height, int stride);

// Thresholding in the Mallat layout ("On/Off" with "Wybierz Próg" t).
// levels is "Ilość poziomów dekompozycji", classicLevels the classical
// count; the running minimum and maximum are reset and left as described.
void MallatThreshold(float* plane, int width, int height, float t, int levels, int classicLevels,
                     float& runningMin, float& runningMax);

} // namespace dornakell::analysis
