#pragma once
// What the wide kernels of the lifting and the classical transforms share:
// the always-inline marker, the one way a kernel is built for several
// instruction sets and picked at run time, and the 4 x 4 transpose that moves
// four lines into (or out of) a lane buffer.
//
// A kernel marked DK_CLONES is compiled twice, for plain x86-64 and for AVX2,
// and the loader picks the copy the processor runs. The instruction set only
// changes how many lanes one instruction carries: AVX2 alone brings no fused
// multiply-add, and the build forbids contraction (-ffp-contract=off), so
// every lane rounds exactly as in the plain copy. Helpers the kernels call
// are DK_ALWAYS_INLINE so that each copy gets its own wide form of them.
#include <cstddef>

#include <xmmintrin.h>

#if defined(__GNUC__)
#define DK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DK_ALWAYS_INLINE inline
#endif

// GCC on x86-64 only; the sanitizer builds keep the one plain copy (the
// loader's resolver runs before the sanitizer is ready).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define DK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DK_CLONES
#endif

namespace dornakell::simd {

// Four samples of each of four lines, line k's sample i at line[k][i * spacing]
// (spacing 1 or 2), transposed: out[i] holds sample i of lines 0 ... 3. Pure
// moves. Loading four rows of a lane buffer (spacing 1) and storing out[k]
// to line k is the way back.
DK_ALWAYS_INLINE void GatherQuad(const float* l0, const float* l1, const float* l2, const float* l3, int spacing,
                                 __m128 out[4]) {
    if (spacing == 1) {
        out[0] = _mm_loadu_ps(l0);
        out[1] = _mm_loadu_ps(l1);
        out[2] = _mm_loadu_ps(l2);
        out[3] = _mm_loadu_ps(l3);
    } else {
        out[0] = _mm_shuffle_ps(_mm_loadu_ps(l0), _mm_loadu_ps(l0 + 4), _MM_SHUFFLE(2, 0, 2, 0));
        out[1] = _mm_shuffle_ps(_mm_loadu_ps(l1), _mm_loadu_ps(l1 + 4), _MM_SHUFFLE(2, 0, 2, 0));
        out[2] = _mm_shuffle_ps(_mm_loadu_ps(l2), _mm_loadu_ps(l2 + 4), _MM_SHUFFLE(2, 0, 2, 0));
        out[3] = _mm_shuffle_ps(_mm_loadu_ps(l3), _mm_loadu_ps(l3 + 4), _MM_SHUFFLE(2, 0, 2, 0));
    }
    _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
}

// Four equally spaced lines (line k at first + k * lineStride), spacing 1.
DK_ALWAYS_INLINE void GatherQuad(const float* first, std::ptrdiff_t lineStride, __m128 out[4]) {
    GatherQuad(first, first + lineStride, first + 2 * lineStride, first + 3 * lineStride, 1, out);
}

} // namespace dornakell::simd
