#pragma once
// The microcalcification step of the classical analysis, applied to the
// coefficient plane between the forward and the inverse transform: weak
// detail coefficients suppressed, middling ones remapped, strong ones
// strengthened, the detail bands of the first two levels cleared below
// thresholds taken from band means, and the low band reweighted.
//
// t(v) is |integer part of v|, taken in floating point (so huge and
// infinite coefficients, as test bank 42 makes them, are well defined).

namespace dornakell {

// Step 1 for one coefficient: the three tests in order, each on the current
// value (15.7 → −10 → −11; −12.3 → −4; 9.99 → 0; 25 → 27.5).
float RemapCoefficient(float v);

// plane: w × h floats in the layout of the classical transform, changed in
// place. L: the classical levels; K: the lifting levels (only the low-band
// mean uses it). runningMax/runningMin: the view's running extremes, read
// and widened.
void EnhanceMicrocalcifications(float* plane, int w, int h, int L, int K, float& runningMax,
                                float& runningMin);

} // namespace dornakell
