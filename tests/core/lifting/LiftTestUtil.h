#pragma once
// Shared helpers of the lifting tests: owned planes and temporary files (the
// recording Host is the shared one of support/RecordingHost.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lifting/support/ImgMem.h"
#include "support/RecordingHost.h"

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

// A file in the test's temporary folder, removed at the end.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& name, const std::string& bytes);
    ~TempFile() { std::remove(path.c_str()); }
};

inline TempFile::TempFile(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/dk_lifting_" + std::to_string(::getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace dktest
