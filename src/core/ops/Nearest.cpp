#include "ops/Nearest.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dornakell::ops {

namespace {
constexpr int kCacheBits = 16;
// Padding entries lie so far away that they can never be chosen.
constexpr int16_t kFar = 1000;
} // namespace

NearestColour::NearestColour(const uint8_t* table, int count) {
    m_count = std::clamp(count, 0, 256);
    m_padded = (m_count + 7) / 8 * 8;
    m_rg.assign(static_cast<size_t>(2 * m_padded), kFar);
    m_b0.assign(static_cast<size_t>(2 * m_padded), 0);
    for (int i = 0; i < m_padded; ++i) {
        if (i < m_count) {
            m_rg[2 * i] = table[4 * i + 2];
            m_rg[2 * i + 1] = table[4 * i + 1];
            m_b0[2 * i] = table[4 * i];
        } else {
            m_b0[2 * i] = kFar;
        }
    }
    m_keys.assign(size_t{1} << kCacheBits, 0);
    m_values.assign(size_t{1} << kCacheBits, 0);
}

int NearestColour::Find(int red, int green, int blue) const {
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    if (m_count == 0) return 0;
    alignas(16) int32_t d[256];
#if defined(__SSE2__)
    const __m128i crg = _mm_set1_epi32((green << 16) | red);
    const __m128i cb0 = _mm_set1_epi32(blue);
    for (int i = 0; i < m_padded; i += 4) {
        const __m128i rg = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_rg[2 * i])), crg);
        const __m128i b0 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_b0[2 * i])), cb0);
        const __m128i s = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(b0, b0));
        _mm_store_si128(reinterpret_cast<__m128i*>(&d[i]), s);
    }
#else
    for (int i = 0; i < m_padded; ++i) {
        const int dr = m_rg[2 * i] - red, dg = m_rg[2 * i + 1] - green, db = m_b0[2 * i] - blue;
        d[i] = dr * dr + dg * dg + db * db;
    }
#endif
    // The plain search stops at the first entry closer than 2 (every entry
    // before it was farther, so it is the first strictly better one); without
    // such an entry it ends with the first smallest distance below 100000.
    int best = 100000, answer = 0;
    for (int i = 0; i < m_count; ++i) {
        if (d[i] < best) {
            best = d[i];
            answer = i;
            if (best <= 1) break;
        }
    }
    return answer;
}

int NearestColour::operator()(int red, int green, int blue) {
    const uint32_t key = (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
                         static_cast<uint32_t>(blue & 0xFF);
    const uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
    if (m_keys[slot] == key + 1) return m_values[slot];
    const int v = Find(red, green, blue);
    m_keys[slot] = key + 1;
    m_values[slot] = static_cast<uint8_t>(v);
    return v;
}

} // namespace dornakell::ops
