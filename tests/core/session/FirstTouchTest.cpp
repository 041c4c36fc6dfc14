// Large buffers filled or prefaulted on the threads hold exactly what the
// plain forms would: every byte, at sizes around the piece and page edges,
// on one thread and several.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "session/FirstTouch.h"
#include "session/Threads.h"

using namespace dornakell;

TEST(FirstTouch, FillAndPrefaultKeepTheirContents) {
    const size_t sizes[] = {0, 1, 4095, kFirstTouchBytes - 1, kFirstTouchBytes, kFirstTouchBytes + 4097,
                            (size_t{9} << 20) + 3};
    for (int threads : {1, 5}) {
        ScopedThreadCount count(threads);
        for (size_t n : sizes) {
            // A buffer with guard bytes on both sides, filled off by one.
            std::vector<uint8_t> b(n + 2, 0xEE);
            FillParallel(b.data() + 1, 0x5A, n);
            size_t wrong = 0;
            for (size_t i = 1; i <= n; ++i) wrong += b[i] != 0x5A;
            EXPECT_EQ(wrong, 0u) << n << " bytes, " << threads << " threads";
            EXPECT_EQ(b.front(), 0xEE);
            EXPECT_EQ(b.back(), 0xEE);

            // Prefaulting changes nothing that is there.
            PrefaultForWriting(b.data() + 1, n);
            wrong = 0;
            for (size_t i = 1; i <= n; ++i) wrong += b[i] != 0x5A;
            EXPECT_EQ(wrong, 0u) << n << " bytes after prefaulting";

            // Vectors: fresh room, or the same storage when it is enough.
            std::vector<float> v;
            AssignFaulted(v, reinterpret_cast<const float*>(b.data() + 1), n / sizeof(float));
            ASSERT_EQ(v.size(), n / sizeof(float));
            EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v.data()),
                                           reinterpret_cast<const uint8_t*>(v.data() + v.size())),
                      std::vector<uint8_t>(b.begin() + 1, b.begin() + 1 + static_cast<std::ptrdiff_t>(v.size() * 4)));
            const float* before = v.data();
            ReserveFaulted(v, v.size() / 2);
            EXPECT_EQ(v.data(), before);
            EXPECT_EQ(v.size(), n / sizeof(float));
        }
    }
}

TEST(FirstTouch, FreedLargeBuffersServeTheNextRequestOfTheirSize) {
    DropKeptBuffers();
    const size_t n = kFirstTouchBytes + 12345;
    void* a = TakeBuffer(n);
    std::memset(a, 0x33, n);  // every page writable
    GiveBuffer(a, n);
    if (KeptBufferBytes() == 0) GTEST_SKIP() << "buffers stay on the checked heap in this build";
    // Much smaller or larger requests do not take it; one of about its size does.
    void* small = TakeBuffer(n / 2);
    GiveBuffer(small, n / 2);
    void* b = TakeBuffer(n - 100);
    EXPECT_EQ(b, a);
    std::memset(b, 0x44, n - 100);
    GiveBuffer(b, n - 100);
    EXPECT_GE(KeptBufferBytes(), n - 100);
    DropKeptBuffers();
    EXPECT_EQ(KeptBufferBytes(), 0u);
    // Small requests are ordinary heap memory and are never kept.
    void* tiny = TakeBuffer(100);
    GiveBuffer(tiny, 100);
    EXPECT_EQ(KeptBufferBytes(), 0u);
}
