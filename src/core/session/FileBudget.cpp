/*
 * Checks a claimed size against a limit that saturates instead of wrapping.
 */
#include "session/FileBudget.h"

namespace dornakell {

bool FileCanJustify(uint64_t claimed, uint64_t fileSize)
{
    constexpr uint64_t kMax = UINT64_MAX;
    // Dividing the maximum first avoids computing an overflowing product.
    const uint64_t scaled =
        fileSize > (kMax - kFileBudgetFree) / kFileBudgetRatio ? kMax
                                                               : fileSize * kFileBudgetRatio + kFileBudgetFree;
    return claimed <= scaled;
}

} // namespace dornakell
