#pragma once
// The nearest colour-table entry, as CDibImage::NearestPaletteIndex finds it
// (smallest squared RGB distance, the first of equal entries wins, the search
// stops at a distance of 0 or 1, 0 when nothing is closer than 100000), made
// fast for whole pictures: all distances are formed at once and the answer
// picked by the same rule, and answers are remembered per colour. The result
// is always the one the plain search gives.
#include <cstdint>
#include <vector>

namespace dornakell::ops {

class NearestColour {
public:
    // table: count entries blue, green, red, 0 (count 0 ... 256).
    NearestColour(const uint8_t* table, int count);
    // Low 8 bits of each component count, as in the plain search.
    int Find(int red, int green, int blue) const;
    // Find with a per-colour memory (not thread-safe: one object per thread).
    int operator()(int red, int green, int blue);

private:
    int m_count = 0;
    int m_padded = 0;
    std::vector<int16_t> m_rg;   // red, green interleaved per entry
    std::vector<int16_t> m_b0;   // blue, 0 interleaved per entry
    std::vector<uint32_t> m_keys;
    std::vector<uint8_t> m_values;
};

} // namespace dornakell::ops
