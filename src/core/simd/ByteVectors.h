#pragma once
// 32 bytes at a time for the byte kernels of the image operations: two SSE2
// registers in the plain build, one AVX2 register in a DK_CLONES copy. GCC
// only (the kernels shuffle with __builtin_shuffle); elsewhere DK_BYTE_VECTORS
// stays undefined and the kernels keep their plain loops. The helpers are
// always inlined, so how a wide vector would be passed between functions
// never matters: GCC's note on that ABI is silenced in the including file.
#include <cstdint>
#include <cstring>

#include "simd/Simd.h"

#if defined(__GNUC__) && !defined(__clang__)
#define DK_BYTE_VECTORS 1
#pragma GCC diagnostic ignored "-Wpsabi"

namespace dornakell::simd {

typedef uint8_t Bytes32 __attribute__((vector_size(32)));

DK_ALWAYS_INLINE Bytes32 Load32(const uint8_t* p) {
    Bytes32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
DK_ALWAYS_INLINE void Store32(uint8_t* p, const Bytes32& v) { std::memcpy(p, &v, sizeof v); }

} // namespace dornakell::simd
#endif
