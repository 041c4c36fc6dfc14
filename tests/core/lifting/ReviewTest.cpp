// Regression tests for faults found in review: the singular-matrix message of
// the LU decomposition, and a W "packets" header whose pair count is larger
// than its file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LiftTestUtil.h"
#include "lifting/Coefficients.h"
#include "lifting/files/Readers.h"
#include "lifting/support/Mem.h"

using namespace dornakell::lifting;
using dktest::RecordingHost;
using dktest::TempFile;

// Every row of zeros is reported on its own (the scan of the rows goes on
// after the first one), and the system is then given up.
TEST(LiftReview, SingularMessagePerZeroRow) {
    RecordingHost host;
    double** a = dmatrix(1, 3, 1, 3);
    const double values[3][3] = {{0, 0, 0}, {4, -6, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = values[i][j];
    int* index = int_vector(1, 3);
    double sign = 0;
    EXPECT_FALSE(LUdmcp(&host, a, 3, index, &sign));
    EXPECT_EQ(host.texts, (std::vector<std::string>(2, "LUdmcp SINGULAR_MATRIX, ABORT")));
    free_int_vector(index, 1, 3);
    free_dmatrix(a, 1, 3, 1, 3);
}

namespace {

const std::string kLayoutAndSamples = std::string("\x03\x07\x02\x09", 4) + std::string(8, '\0');

// What the reader makes of a W1 file of 2 x 1 samples with the given pair count.
struct WResult {
    int ok;
    int layoutLength;
    std::vector<int> layout;
    std::vector<float> plane;
};

WResult ReadW1(const std::string& pairs) {
    TempFile file("review_" + pairs + ".w1", "W1\n2 1 " + pairs + "\n" + kLayoutAndSamples);
    LiftImage image;
    WResult r{};
    r.ok = ReadFile(file.path.c_str(), 5, &image);
    r.layoutLength = image.layoutLength;
    if (image.layout) r.layout.assign(image.layout, image.layout + image.layoutLength);
    if (image.planes[0]) r.plane.assign(image.planes[0][0], image.planes[0][0] + 2);
    FreeLiftImage(&image);
    return r;
}

} // namespace

// A pair count beyond the file reads the whole rest of the file as pairs
// (zero runs add nothing) and leaves the samples at 0, whatever the count.
TEST(LiftReview, PacketPairsBeyondTheFile) {
    const WResult exact = ReadW1("6");      // the 6 pairs the file holds
    const WResult huge = ReadW1("2000000000");
    EXPECT_EQ(exact.ok, 1);
    EXPECT_EQ(exact.layoutLength, 5);
    EXPECT_EQ(exact.layout, (std::vector<int>{7, 7, 7, 9, 9}));
    EXPECT_EQ(exact.plane, (std::vector<float>{0, 0}));
    EXPECT_EQ(huge.ok, exact.ok);
    EXPECT_EQ(huge.layout, exact.layout);
    EXPECT_EQ(huge.plane, exact.plane);
}

// The count alone never sizes an allocation: the read works with a few
// hundred megabytes of data segment (the count asks for 4 GB of pairs).
TEST(LiftReview, PacketPairsDoNotSizeAllocations) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a data-segment limit";
#else
    TempFile file("review_limit.w1", "W1\n2 1 2000000000\n" + kLayoutAndSamples);
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(512) << 20;
            setrlimit(RLIMIT_DATA, &limit);
            LiftImage image;
            int ok = 0;
            try {
                ok = ReadFile(file.path.c_str(), 5, &image);
            } catch (...) {
                ok = -1;
            }
            std::_Exit(ok == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
