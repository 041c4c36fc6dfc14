#pragma once
// How much picture a file can justify. A file may be shorter than the
// picture its header claims (the missing samples are zero, or repeat the
// last one), but not absurdly so: a header of a few dozen bytes must not
// make a reader allocate and fill hundreds of megabytes. Every reader whose
// sizes come from the file asks this before it allocates; sizes that come
// from the user (the RAW dialog) only meet the memory checks.
#include <cstdint>

namespace dornakell {

// The slack every file gets, whatever its size.
inline constexpr uint64_t kFileBudgetFree = uint64_t(16) << 20;
// How far past its own size a file may claim.
inline constexpr uint64_t kFileBudgetRatio = 64;

// True when claimed (the bytes a binary picture's samples occupy in the
// file, or the number of samples of a text format) is at most
// kFileBudgetRatio x fileSize + kFileBudgetFree. No overflow for any input.
bool FileCanJustify(uint64_t claimed, uint64_t fileSize);

} // namespace dornakell
