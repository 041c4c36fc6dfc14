#pragma once
// The codec targets: a file through FileType and the matching loader, as
// CDibImage::LoadFile reads a picture the user opens, then the first steps
// every window takes with it (the undo copy, the upright flip, the render
// for the screen).
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"

namespace dornakell::fuzz {

// The block of a loaded picture must hold what its fields say.
inline void CheckLoadedPicture(const CDibImage& image)
{
    DK_FUZZ_CHECK(image.HasImage());
    dib::BlockInfo info;
    DK_FUZZ_CHECK(dib::Inspect(image.ImageHandle(), info));
    DK_FUZZ_CHECK(info.width == image.Width() && info.height == image.Height());
    DK_FUZZ_CHECK(info.bits == image.BitsPerPixel());
    DK_FUZZ_CHECK(image.Width() > 0 && image.Height() > 0);
    const size_t rows = size_t(CDibImage::RowBytes(image.BitsPerPixel(), image.Width())) *
                        size_t(image.Height());
    DK_FUZZ_CHECK(size_t(image.PixelOffset()) + rows <= image.ImageHandle().size());
}

// The undo copy, the upright flip (twice: the picture must come back), and
// the conversion the view draws from.
inline void FollowOnPicture(const CDibImage& image)
{
    // Pictures beyond 4 M pixels (allowed by the codec budget for a small
    // file) only cost time here: the steps are the same for every size.
    const size_t pixels = size_t(image.Width()) * size_t(image.Height());
    if (pixels > (size_t(1) << 22))
        return;
    CDibImage copy;
    copy.CopyFrom(image);
    DK_FUZZ_CHECK(copy.ImageHandle() == image.ImageHandle());
    DK_FUZZ_CHECK(copy.FlipVertical());
    DK_FUZZ_CHECK(copy.FlipVertical());
    DK_FUZZ_CHECK(copy.ImageHandle() == image.ImageHandle());
    if (pixels <= (size_t(1) << 20)) {
        std::vector<uint32_t> rgb;
        RenderRgb32(image, rgb);
        DK_FUZZ_CHECK(rgb.size() == size_t(image.Width()) * size_t(image.Height()));
    }
}

inline dib::Block LoadByType(int type, const std::string& path)
{
    switch (type) {
    case imageload::kTypeBmp: return imageload::LoadBMP(path);
    case imageload::kTypeGif: return imageload::LoadGIF(path);
    case imageload::kTypePcx: return imageload::LoadPCX(path);
    case imageload::kTypeTga: return imageload::LoadTGA(path);
    case imageload::kTypeJpeg: return imageload::LoadJPG(path);
    case imageload::kTypeTiff: return imageload::LoadTIF(path);
    default: return {};
    }
}

// type: the PicType this target is about. A file FileType gives that type
// goes through CDibImage::LoadFile (into a window that already shows a small
// picture, which a failed load must keep); any other content goes straight
// to the loader, which must refuse it cleanly.
inline int FuzzCodec(int type, const char* fileName, const uint8_t* data, size_t size)
{
    const std::string path = WriteInput(fileName, data, size);
    const int fd0 = LowestFreeDescriptor();
    if (imageload::FileType(path) != type) {
        dib::Block block = LoadByType(type, path);
        if (block.empty()) {
            DK_FUZZ_CHECK(imageload::GetLastPicLibError() != 0);
        } else {
            CDibImage image;
            image.SetImageHandle(std::move(block));
            DK_FUZZ_CHECK(image.ReadHeader());
            image.PrepareColorTable();
            CheckLoadedPicture(image);
            FollowOnPicture(image);
        }
        CheckNoDescriptorLeak(fd0);
        return 0;
    }

    CDibImage image;
    image.SetImageHandle(dib::MakeBlock(3, 2, 8));
    DK_FUZZ_CHECK(image.ReadHeader());
    const dib::Block before = image.ImageHandle();
    if (image.LoadFile(path)) {
        DK_FUZZ_CHECK(image.LastError() == 0);
        CheckLoadedPicture(image);
        FollowOnPicture(image);
    } else {
        DK_FUZZ_CHECK(image.LastError() != 0);
        DK_FUZZ_CHECK(image.ImageHandle() == before);   // the window keeps its picture
        DK_FUZZ_CHECK(image.Width() == 3 && image.Height() == 2);
    }
    CheckNoDescriptorLeak(fd0);
    return 0;
}

} // namespace dornakell::fuzz
