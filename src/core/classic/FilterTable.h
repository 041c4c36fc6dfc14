#pragma once
// The classical filters: one FIR filter, the four filters of a bank, and the
// fixed table of the 42 banks the user picks from (combo 1072 of the parameter
// dialog lists FilterTable::Get().Entries()' list texts in order).
//
// The table is built once, on first use, and is read-only afterwards.
#include <cstddef>
#include <string>
#include <vector>

namespace dornakell {

// Taps at positions first … first + Count() − 1 (a 9-tap filter with first
// −4 is centred on position 0).
struct FirFilter {
    int first = 0;
    std::vector<float> taps;

    FirFilter() = default;
    // Without source taps all taps are 0.
    FirFilter(int count, int firstIndex, const float* source = nullptr);

    int Count() const { return static_cast<int>(taps.size()); }
    int Last() const { return first + Count() - 1; }
    float operator[](int i) const { return taps[static_cast<size_t>(i)]; }
};

// The alternating flip: y(k) = (−1)^k · x(1 − k) for every position k.
FirFilter AlternatingFlip(const FirFilter& x);

struct FilterBank {
    // 0 periodic extension; 1 symmetric; 2 symmetric, built from its
    // analysis high-pass instead of a synthesis low-pass.
    int kind = 0;
    FirFilter analysisLow, analysisHigh, synthesisLow, synthesisHigh;

    // The first filter is the analysis low-pass; the second (may be null)
    // is the synthesis low-pass for kinds 0 and 1 and the analysis high-pass
    // for kind 2. The missing filters are derived.
    static FilterBank Build(int kind, const FirFilter& first, const FirFilter* second);
};

struct FilterTableEntry {
    int number;               // 1 … 42
    std::string listText;     // combo text, e.g. "1.Silva"
    std::string description;  // shown in edit 1073
    FilterBank bank;
};

class FilterTable {
public:
    static constexpr int kCount = 42;
    // The one table of the program.
    static const FilterTable& Get();

    // All entries in table order (entry n at index n − 1).
    const std::vector<FilterTableEntry>& Entries() const { return m_entries; }
    // Entry by number 1 … 42; throws std::out_of_range otherwise.
    const FilterTableEntry& Entry(int number) const;
    const FilterBank& Bank(int number) const { return Entry(number).bank; }
    // The entry whose list text equals text, or null.
    const FilterTableEntry* FindByListText(const std::string& text) const;

    // The selection the dialog starts with.
    static constexpr int kDefaultSelect = 1;

private:
    FilterTable();
    std::vector<FilterTableEntry> m_entries;
};

} // namespace dornakell
