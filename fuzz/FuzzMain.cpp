// libFuzzer's entry: hands each input to the one target linked into this
// program (fuzz/targets/<name>.cpp registers itself).
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const dornakell::fuzz::Entry entry = [] {
        auto& targets = dornakell::fuzz::Registry();
        if (targets.size() != 1) {
            std::fprintf(stderr, "fuzz: expected one target, found %zu\n", targets.size());
            std::abort();
        }
        return targets.front().entry;
    }();
    return entry(data, size);
}
