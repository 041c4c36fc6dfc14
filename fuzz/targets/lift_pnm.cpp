// The lifting library's PNM reader (ReadFile type 2), see LiftTarget.h.
#include "LiftTarget.h"

int FuzzLiftPnm(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzLift(2, "in.pgm", data, size);
}
DK_FUZZ_TARGET(lift_pnm, FuzzLiftPnm);
