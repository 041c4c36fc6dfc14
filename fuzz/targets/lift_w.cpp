// The lifting library's W reader (ReadFile type 5), see LiftTarget.h.
#include "LiftTarget.h"

int FuzzLiftW(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzLift(5, "in.wgm", data, size);
}
DK_FUZZ_TARGET(lift_w, FuzzLiftW);
