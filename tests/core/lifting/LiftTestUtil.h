#pragma once
// Shared helpers of the lifting tests: owned planes (the recording Host and
// the scratch folder are the shared ones of support/).
#include <string>
#include <vector>

#include "lifting/support/ImgMem.h"
#include "support/RecordingHost.h"
#include "support/Scratch.h"

namespace dktest {

struct OwnedPlane {
    float** p = nullptr;
    int w = 0, h = 0;
    OwnedPlane(int width, int height) : p(dornakell::lifting::IMG_AllocPlane(width, height)), w(width), h(height) {}
    ~OwnedPlane() { dornakell::lifting::IMG_FreePlane(p); }
    OwnedPlane(const OwnedPlane&) = delete;
    OwnedPlane& operator=(const OwnedPlane&) = delete;
    float& at(int r, int c) { return p[r][c]; }
    std::vector<float> Copy() const { return std::vector<float>(p[0], p[0] + static_cast<size_t>(w) * h); }
    void Set(const std::vector<float>& v) { std::copy(v.begin(), v.end(), p[0]); }
};

} // namespace dktest
