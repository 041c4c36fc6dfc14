#pragma once
// The evaluation in the desktop program: "Oceń wyniki…" (a truth file and
// candidate files, then the curve and the table, with an export of the plot)
// and "Zapisz kandydatów…" (the regions the classical analysis marked, saved
// from its result window).
#include <string>

#include "evaluation/Candidates.h"

// Keeps the candidates of a classical run for its result window (the path
// the result was written under and opened from).
void RememberCandidates(const std::string& resultPath, const dornakell::evaluation::CandidateFile& file);
// The candidates kept for a result window, or null.
const dornakell::evaluation::CandidateFile* CandidatesOf(const std::string& resultPath);

namespace evaltexts {
inline const char* TruthFilter() { return "Plik prawdy (*.txt;*.csv)|*.txt;*.csv|Wszystkie pliki (*.*)|*.*||"; }
inline const char* CandidateFilter() { return "Pliki kandydatów (*.json)|*.json||"; }
inline const char* PlotFilter() { return "Wykres SVG (*.svg)|*.svg|Wykres PNG (*.png)|*.png||"; }
inline const char* CannotReadTruth() { return "Nie można odczytać pliku prawdy:\n"; }
inline const char* CannotReadCandidates() { return "Nie można odczytać pliku kandydatów:\n"; }
inline const char* CannotSave() { return "Nie można zapisać pliku:\n"; }
} // namespace evaltexts
