#pragma once
// Whole-plane passes of the classical transform for pictures of ordinary
// shape: a level's rows go from one plane to another (each row widened once
// into its even and odd cells, the sums taken over many outputs side by side
// in vector lanes), its columns the same way with the lanes running across
// the columns of a tile, a few rows at a time. Every output sample still
// meets its taps in the order of the plain form (FilterKernels.h), each
// product in double and the sum rounded to a float after every tap, so the
// results are those of the line-by-line form, bit for bit.
#include <cstddef>
#include <vector>

#include "classic/LinePlan.h"

namespace dornakell::classic {

// out[x] = Mac(… Mac(Mac(0, rows[0][x], taps[0]), rows[1][x], taps[1]) …,
// rows[count − 1][x], taps[count − 1]) for x in [0, len): one chain of
// roundings per output in the order given.
void Fold(const double* const* rows, const double* taps, int count, float* out, int len);

// Rows [0, lines) of a block: row r from from[r] to to[r] (the same row is
// allowed: a row is read whole before it is written). plan.n is the row
// length.
void ForwardRows(const Filters& f, const ForwardPlan& plan, const float* const* from, float* const* to, int lines);
void InverseRows(const Filters& f, const InversePlan& plan, const float* const* from, float* const* to, int lines);

// Columns [c0, c1) of a block of plan.n rows: row r of the source starts at
// rows[r] (column 0), result row m at to + m·stride. The inverse's source
// must not overlap its result; the forward's may be its result's low rows
// (row r of the source at to + r·stride for r < plan.nl) when inPlace says so.
void ForwardColumns(const Filters& f, const ForwardPlan& plan, const float* const* rows, float* to, size_t stride,
                    int c0, int c1, bool inPlace);
void InverseColumns(const Filters& f, const InversePlan& plan, const float* const* rows, float* to, size_t stride,
                    int c0, int c1);

// Which rows r < plan.nl the forward column pass has read for good (every
// cell of the extended column that comes from row r) by the time low output
// r lands on row r: those may be their own result's rows (inPlace above).
std::vector<bool> ReadBeforeWritten(const Filters& f, const ForwardPlan& plan);

} // namespace dornakell::classic
