// Operations that build a new block write every byte of it: their result
// does not depend on what the block's storage held before (a kept buffer of
// an earlier picture), padding included.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "OpsTestUtil.h"
#include "ops/ColourOps.h"
#include "ops/Geometry.h"
#include "raster/DibBlock.h"
#include "session/FirstTouch.h"

using namespace dornakell;

namespace {

CDibImage Noise(int w, int h, int bits, unsigned seed) {
    CDibImage img = opstest::Make(w, h, bits);
    std::minstd_rand rng(seed);
    uint8_t* p = img.LockPixels();
    const size_t pixels = static_cast<size_t>(img.PixelOffset());
    for (size_t i = 54; i < img.ImageHandle().size(); ++i) p[i] = uint8_t(rng() >> 7);
    dib::ZeroRowPadding(p + pixels, w, h, bits);
    return img;
}

// The op's result when the storage it will take held `fill` everywhere.
dib::Block ResultOver(const CDibImage& src, const std::function<bool(CDibImage&)>& op, size_t resultBytes,
                      uint8_t fill) {
    CDibImage work = src;
    DropKeptBuffers();
    {
        dib::Block stale = dib::MakeBlock(1, 1, 8);
        stale.assign(resultBytes, fill);
    }  // freed: kept for the next block of its size
    EXPECT_TRUE(op(work));
    return work.ImageHandle();
}

} // namespace

TEST(FreshBlock, NewPicturesHoldNothingOfTheStorageBefore) {
    struct Case {
        std::string name;
        int w, h, bits;  // the source
        std::function<bool(CDibImage&)> op;
        int w2, h2, bits2;  // the result
    };
    // Sizes whose rows are padded and whose blocks pass the size at which
    // freed storage is kept.
    auto rotate = [](int degrees) { return [degrees](CDibImage& i) { return ops::Rotate(i, degrees); }; };
    auto depth = [](int bits) { return [bits](CDibImage& i) { return ops::ChangeDepth(i, bits); }; };
    const std::vector<Case> cases = {
        {"rotate 90, 24 bits", 1301, 1101, 24, rotate(90), 1101, 1301, 24},
        {"rotate 270, 24 bits", 1301, 1101, 24, rotate(270), 1101, 1301, 24},
        {"rotate 90, 8 bits", 2603, 2201, 8, rotate(90), 2201, 2603, 8},
        {"rotate 270, 16 bits", 1603, 1401, 16, rotate(270), 1401, 1603, 16},
        {"rotate 90, 32 bits", 1101, 1003, 32, rotate(90), 1003, 1101, 32},
        {"rotate 90, 4 bits", 4103, 2201, 4, rotate(90), 2201, 4103, 4},
        {"crop, 24 bits", 1301, 1101, 24, [](CDibImage& i) { return ops::Crop(i, 3, 2, 1295, 1098); }, 1293, 1097, 24},
        {"resize, 24 bits", 1301, 1101, 24, [](CDibImage& i) { return ops::ResizeTo(i, 1298, 1106); }, 1298, 1106, 24},
        {"8 to 24 bits", 1301, 1101, 8, depth(24), 1301, 1101, 24},
        {"24 to 16 bits", 1603, 1401, 24, depth(16), 1603, 1401, 16},
        {"16 to 32 bits", 1101, 1003, 16, depth(32), 1101, 1003, 32},
        {"4 to 8 bits", 2603, 2201, 4, depth(8), 2603, 2201, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDibImage src = Noise(c.w, c.h, c.bits, 7);
        const size_t bytes = dib::BlockBytes(c.w2, c.h2, c.bits2);
        ASSERT_GE(bytes, kFirstTouchBytes);
        const dib::Block a = ResultOver(src, c.op, bytes, 0xA5);
        const dib::Block b = ResultOver(src, c.op, bytes, 0x00);
        ASSERT_EQ(a.size(), bytes);
        EXPECT_TRUE(a == b);
    }
    DropKeptBuffers();
}
