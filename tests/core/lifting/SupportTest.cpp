// The support layer: tracked heap, vectors and matrices, planes, Error and
// the numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lifting/Levels.h"
#include "lifting/support/Error.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Threads.h"

using namespace dornakell::lifting;
using dornakell::FatalError;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Runs f, expecting FatalError with the code; returns what went to stderr.
template <class F>
std::string ExpectFatal(int code, F f) {
    // The capture has to be open before f runs and closed before the code is judged: the text is
    // both the return value and the message shown when the code is wrong.
    CaptureStderr();
    // Stays -1 when f returns normally, so a call that fails to throw can't pass for one of the
    // real codes.
    int got = -1;
    try {
        f();
    } catch (const FatalError& e) {
        got = e.Code();
    }
    std::string err = GetCapturedStderr();
    EXPECT_EQ(got, code) << err;
    return err;
}

} // namespace

// A request for 0 bytes gives null and takes no serial. Blocks are chained in order of allocation,
// so releasing the first one makes the second the head, and releasing that one leaves head and
// tail null.
TEST(LiftHeap, MallocFillsSerialsAndList) {
    Heap heap;
    EXPECT_EQ(Malloc(heap, 0, 1, "t"), nullptr);
    EXPECT_EQ(heap.serial, 0);
    auto* p = static_cast<unsigned char*>(Malloc(heap, 10, 42, "t"));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0x02);
    BlockHeader* h = HeaderOf(p);
    EXPECT_EQ(h->guard, kBlockGuard);
    EXPECT_EQ(h->serial, 0);
    EXPECT_EQ(h->size, 10);
    EXPECT_EQ(h->line, 42);
    EXPECT_EQ(heap.serial, 1);
    EXPECT_EQ(heap.bytesInUse, 10);
    void* q = Malloc(heap, 6, -3, "t");
    EXPECT_EQ(HeaderOf(q)->line, -3);
    EXPECT_EQ(heap.head, h);
    EXPECT_EQ(heap.tail, HeaderOf(q));
    EXPECT_EQ(h->next, HeaderOf(q));
    EXPECT_EQ(HeaderOf(q)->prev, h);
    Free(heap, p);
    // Free draws a serial too: two allocations and one release make 3.
    EXPECT_EQ(heap.serial, 3);
    EXPECT_EQ(heap.head, HeaderOf(q));
    EXPECT_EQ(heap.bytesInUse, 6);
    // The peak is the largest total reached, 10 + 6 = 16, and does not fall when p is released and
    // 6 bytes remain.
    EXPECT_EQ(heap.peakBytes, 16);
    Free(heap, q);
    EXPECT_EQ(heap.head, nullptr);
    EXPECT_EQ(heap.tail, nullptr);
    EXPECT_GT(sizeof(BlockHeader), 28u);  // pointers are 8 bytes here
}

// A block large enough to be filled on the threads is filled all the same.
TEST(LiftHeap, LargeBlocksAreFilledWholeOnAnyThreadCount) {
    for (int threads : {1, 4}) {
        dornakell::ScopedThreadCount count(threads);
        Heap heap;
        // 5 MiB plus 7 is 5242887 bytes, which 4 threads can't share evenly, so a split that
        // dropped the remainder would leave unfilled bytes.
        const size_t n = (size_t{5} << 20) + 7;
        auto* p = static_cast<unsigned char*>(Malloc(heap, n, 1, "t"));
        ASSERT_NE(p, nullptr);
        // Wrong bytes are counted and checked once, instead of running an expectation for each of
        // five million bytes.
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i) wrong += p[i] != 0x02;
        EXPECT_EQ(wrong, 0u) << threads;
        Free(heap, p);
    }
}

TEST(LiftHeap, FreeOfNullPrintsAndChangesNothing) {
    Heap heap;
    CaptureStderr();
    Free(heap, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Free(       0): empty memory\n");
    // Unlike the release of a real block, a null pointer does not advance the serial.
    EXPECT_EQ(heap.serial, 0);
}

TEST(LiftHeap, ReallocKeepsBytesAndReleasesOld) {
    Heap heap;
    auto* p = static_cast<unsigned char*>(Malloc(heap, 16, 1, "t"));
    // The values 100 to 115 differ from the fill byte 0x02, so copied bytes and freshly filled
    // ones can't be confused below.
    for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i + 100);
    auto* q = static_cast<unsigned char*>(Realloc(heap, p, 64, 2, "t"));
    ASSERT_NE(q, p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i + 100);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(q[i], 0x02);
    EXPECT_EQ(LiveBlocks(heap), 1);
    EXPECT_EQ(heap.head, HeaderOf(q));
    // 64 and not 80: the old 16 bytes have left the total, just as the old block has left the
    // list.
    EXPECT_EQ(heap.bytesInUse, 64);
    Free(heap, q);
}

TEST(LiftHeap, CallocZeroes) {
    Heap heap;
    auto* p = static_cast<unsigned char*>(Calloc(heap, 3, 5, 1, "t"));
    // 3 items of 5 bytes make 15, all zero where Malloc would have left 0x02.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(p[i], 0);
    Free(heap, p);
}

TEST(LiftHeap, FreeAllEmptiesItsOwnList) {
    Heap heap;
    for (int i = 0; i < 5; ++i) Malloc(heap, 100, i, "t");
    EXPECT_EQ(LiveBlocks(heap), 5);
    FreeAll(heap);
    EXPECT_EQ(heap.head, nullptr);
    EXPECT_EQ(heap.tail, nullptr);
    EXPECT_EQ(LiveBlocks(heap), 0);
    FreeAll(heap);  // an empty list stays empty
    EXPECT_EQ(heap.head, nullptr);
}

TEST(LiftHeap, VectorBoundsAndMatrix) {
    // vector and matrix allocate from the heap shared by the whole process, which may already hold
    // blocks, so live counts are compared with the count at the start.
    Heap& heap = ProcessHeap();
    const int before = LiveBlocks(heap);
    float* v = vector(1, 4);
    // The returned pointer is shifted so that index 1 is the first element. The header lies before
    // the real start of the block, hence v + 1; four floats give the 16 bytes checked next.
    BlockHeader* h = HeaderOf(v + 1);
    EXPECT_EQ(h->size, 16);
    EXPECT_EQ(heap.tail, h);
    for (int i = 1; i <= 4; ++i) v[i] = static_cast<float>(i);
    free_vector(v, 1, 4);
    EXPECT_EQ(LiveBlocks(heap), before);

    float** m = matrix(2, 4, -1, 1);
    for (int i = 2; i <= 4; ++i)
        for (int j = -1; j <= 1; ++j) m[i][j] = static_cast<float>(i * 10 + j);
    // Row 3, column -1 holds 3 * 10 - 1 = 29. All cells are written before this read, so rows or
    // columns that overlapped would show.
    EXPECT_EQ(m[3][-1], 29.0f);
    EXPECT_EQ(LiveBlocks(heap), before + 4);  // row table and three rows
    free_matrix(m, 2, 4, -1, 1);
    EXPECT_EQ(LiveBlocks(heap), before);
}

TEST(LiftHeap, EmptyBoundsAreFatal) {
    const int before = LiveBlocks(ProcessHeap());
    std::string err = ExpectFatal(15, [] { vector(0, -1); });
    EXPECT_NE(err.find("\nvector(): Error allocating memory for vector.\n"), std::string::npos) << err;
    err = ExpectFatal(16, [] { matrix(0, -1, 0, 3); });
    EXPECT_NE(err.find("\nmatrix(): Error allocating memory for matrix.\n"), std::string::npos) << err;
    // The row bounds are valid here and the columns are empty, so the failure is reported with the
    // code and text of vector, not of matrix.
    err = ExpectFatal(15, [] { matrix(0, 3, 0, -1); });
    EXPECT_NE(err.find("Error allocating memory for vector.\n"), std::string::npos) << err;
    EXPECT_EQ(LiveBlocks(ProcessHeap()), before);  // nothing left behind
}

TEST(LiftHeap, AbsurdSizeIsOutOfMemory) {
    Heap heap;
    // 2 to the power 40 is 1099511627776. The text is compared whole, including the absence of a
    // line break at its end.
    std::string err = ExpectFatal(1, [&] { Malloc(heap, size_t(1) << 40, 1, "t"); });
    EXPECT_EQ(err, "Malloc(): allocating 1099511627776 bytes: no memory!");
}

TEST(LiftPlanes, RowsAreContiguous) {
    float** p = IMG_AllocPlane(5, 3);
    ASSERT_NE(p, nullptr);
    // The width comes first: rows of 5 samples lie end to end. The transform tests depend on this
    // when they walk a whole plane through its first row pointer.
    EXPECT_EQ(p[1], p[0] + 5);
    EXPECT_EQ(p[2], p[0] + 10);
    IMG_FreePlane(p);
    IMG_FreePlane(nullptr);
    EXPECT_EQ(IMG_AllocPlane(100000, 100000), nullptr);  // too large: null, no message
    float*** t = IMG_AllocPlanes(4, 2, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t[3], nullptr);
    IMG_FreePlanes(t, 4);
}

TEST(LiftPlanes, InitMem) {
    LiftImage img;
    EXPECT_TRUE(IMG_InitMem(&img, 4, 3, 3, 24));
    EXPECT_EQ(img.planeCount, 3);
    EXPECT_EQ(img.bits, 24);
    EXPECT_NE(img.planes[2], nullptr);
    FreeLiftImage(&img);
    EXPECT_EQ(img.planes[0], nullptr);

    // A bad plane count or size is fatal, each with its own code, whereas valid sizes that can't
    // be allocated give a message and false.
    std::string err = ExpectFatal(4, [&] { IMG_InitMem(&img, 4, 3, 4, 8); });
    EXPECT_EQ(err, "\nIMG_InitMem(): color planes should be between 1 and 3.\n");
    err = ExpectFatal(2, [&] { IMG_InitMem(&img, 0, 3, 1, 8); });
    EXPECT_EQ(err, "\nIMG_Initmem(): Dimensions should be > than 0.\n");

    CaptureStderr();
    EXPECT_FALSE(IMG_InitMem(&img, 100000, 100000, 1, 8));
    EXPECT_NE(GetCapturedStderr().find("IMG_InitMem(): Error allocating memory for matrix.\n"), std::string::npos);
    // Releasing an image after its setup has failed must work as well.
    FreeLiftImage(&img);
}

TEST(LiftError, Table) {
    struct Case {
        int code, mode;
        std::string expectedStart;  // text written, up to any system text
        int thrown;                 // -1: returns
    };
    // Mode 0 prints and returns, mode 1 prints and throws the code. An unknown code, 30 or -1,
    // throws 4 in either mode. Code 0 can itself be thrown, which is why -1 marks a normal return.
    const Case cases[] = {
        {7, 0, "\nNeville(): Denominator near zero. Expect garbage.\n", -1},
        {0, 1, "\nNeville(): Parameter is missing from command line.\n", 0},
        {8, 1, "\nNeville(): Singular matrix found.\n", 8},
        {9, 0, "\nNeville(): Lifting matrix hasn't yet been created.\nRun GetDual() to initialize it.", -1},
        {24, 1, "\nNeville(): Invalid format or type not read yet.\n", 24},
        {30, 0, "\nNeville(): Invalid error code!\n", 4},
        {-1, 1, "\nNeville(): Invalid error code!\n", 4},
        {11, 1, "\nNeville(): Fatal error. Cannot recover from this.\n", 11},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        int thrown = -1;
        try {
            Error("Neville", c.code, c.mode);
        } catch (const FatalError& e) {
            thrown = e.Code();
        }
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(thrown, c.thrown) << c.code;
        EXPECT_EQ(err, c.expectedStart) << c.code;
    }
}

TEST(LiftError, ArgumentsAndSystemText) {
    CaptureStderr();
    Error("x", 3, 0, "Threshold", "smaller", 0.5f);
    Error("x", 5, 0, "Gamma", 0.0f, 1.0f);
    Error("x", 6, 0, "N");
    EXPECT_EQ(GetCapturedStderr(),
              "\nx(): Threshold should be smaller than 0.5.\n\nx(): Gamma should be between 0 and 1.\n"
              "\nx(): N is not an even number.\n");
    // Codes 18, 19 and 25 add the system's text for errno, so errno is set by hand before each, as
    // calls in between may change it. Even errno 0 gets its text.
    errno = ENOENT;
    CaptureStderr();
    EXPECT_THROW(Error("OpenFile", 18, 1, "nope.pgm"), FatalError);
    EXPECT_EQ(GetCapturedStderr(), "\nOpenFile(): Error opening file 'nope.pgm'.\nOpenFile(): " +
                                       std::string(std::strerror(ENOENT)) + "\n");
    errno = ENOENT;
    CaptureStderr();
    Error("d", 19, 0, "data");
    EXPECT_EQ(GetCapturedStderr(), "\nd(): \"data\" directory does not exist.\nd(): " + std::string(std::strerror(ENOENT)) +
                                       "\nExecute 'mkdir data' in current directory\nand put all your data files in there.\n");
    errno = 0;
    CaptureStderr();
    Error("LoadPBM", 25, 0, "Invalid magic number.\n");
    EXPECT_EQ(GetCapturedStderr(), "\nLoadPBM(): Invalid magic number.\nLoadPBM(): " + std::string(std::strerror(0)) + "\n");
}

TEST(LiftError, InvalidModeEndsWithCode11) {
    CaptureStderr();
    int code = -1;
    std::string carried;
    try {
        // Mode 5 doesn't exist. The message for code 2 is still written first, then the complaint
        // about the mode, and the exception carries 11 in place of 2.
        Error("x", 2, 5, "N", ">", 0);
    } catch (const FatalError& e) {
        code = e.Code();
        carried = e.what();
    }
    EXPECT_EQ(code, 11);
    EXPECT_EQ(GetCapturedStderr(),
              "\nx(): N should be > than 0.\nInvalid return type!\nError(): Fatal error. Cannot recover from this.\n");
    EXPECT_NE(carried.find("Fatal error"), std::string::npos);
}

TEST(LiftError, OpenFileThrowsWithCode18) {
    std::string err = ExpectFatal(18, [] { OpenFile("/nonexistent/dir/x.pgm", "r"); });
    // rfind with position 0 tests for a prefix; the system's text that follows is left open.
    EXPECT_EQ(err.rfind("\nOpenFile(): Error opening file '/nonexistent/dir/x.pgm'.\n", 0), 0u) << err;
}

TEST(LiftNumbers, IsNearZeroBand) {
    EXPECT_TRUE(IsNearZero(5.0e-14));
    EXPECT_TRUE(IsNearZero(-5.0e-14));
    EXPECT_FALSE(IsNearZero(7.0e-14));
    EXPECT_FALSE(IsNearZero(-7.0e-14));
}

// Exactness matters wherever the logarithm is cut down to a whole number: a result just under 8
// for 256 would become 7. The check on 255 guards the other side, where rounding up would give one
// too many.
TEST(LiftNumbers, LogBaseOfPowersOfTwoIsExact) {
    for (int k = 0; k <= 30; ++k)
        EXPECT_EQ(LogBase(std::ldexp(1.0f, k), 2.0f), static_cast<double>(k)) << k;
    EXPECT_LT(LogBase(255.0f, 2.0f), 8.0);
}

TEST(LiftNumbers, LevelCounts) {
    struct Case { int len, N, Nt, max, lift, haar; };
    const Case cases[] = {
        {257, 2, 2, 20, 8, 9}, {256, 2, 2, 20, 7, 8}, {129, 2, 2, 20, 7, 8}, {300, 2, 4, 4, 4, 4},
        {200, 2, 4, 4, 4, 4}, {200, 2, 4, 20, 6, 8}, {1, 2, 4, 4, 0, 0}, {6, 2, 4, 4, 0, 3},
        {7, 2, 4, 4, 1, 3}, {16, 2, 2, 1, 1, 1}, {17, 2, 2, 2, 2, 2}, {40, 2, 4, 4, 3, 4},
        {600, 2, 4, 4, 4, 4}, {16385, 2, 2, 100, 14, 15}, {10, 2, 4, 0, 0, 0},
    };
    // The lifting column agrees with the whole part of log2((len - 1) / (max(N, Nt) - 1)), limited
    // by max: 40 samples with Nt = 4 give 39 / 3 = 13 and so 3 levels. The Haar column is
    // log2(len) rounded up, under the same limit: 40 gives 6, cut to 4.
    for (const Case& c : cases) {
        EXPECT_EQ(LiftLevelCount(c.len, c.N, c.Nt, c.max), c.lift) << c.len;
        EXPECT_EQ(HaarLevelCount(c.len, c.max), c.haar) << c.len;
    }
    // With N and Nt both 1 the divisor is 0, and the count must come out as 0 and not as the limit
    // of 4.
    EXPECT_EQ(LiftLevelCount(100, 1, 1, 4), 0);  // quotient infinite
}
