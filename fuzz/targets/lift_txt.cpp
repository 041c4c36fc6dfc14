// The lifting library's TXT reader (ReadFile type 4), see LiftTarget.h.
#include "LiftTarget.h"

int FuzzLiftTxt(const uint8_t* data, size_t size)
{
    return dornakell::fuzz::FuzzLift(4, "in.txt", data, size);
}
DK_FUZZ_TARGET(lift_txt, FuzzLiftTxt);
