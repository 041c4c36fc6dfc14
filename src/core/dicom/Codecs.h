#pragma once
// The decoders the reader hands pixel data to: GDCM's, and Grok and openjpeg
// for grey JPEG 2000 frames. They are the only part of the reader that needs those
// libraries, and the reader reaches them only through this table, so that a
// program may load them when it first decodes a file: the command line opens
// them as a module beside it (GDCM builds its dictionaries when its library
// loads, which every other command would pay for), the other programs link
// them in (CodecsLinked.cpp). A function of the codec files the reader calls
// is added here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dicom/J2kFrame.h"

namespace dornakell::dicom::codecs {

// What GDCM makes of a file: the facts of its pixel data and its frames.
struct GdcmFrames {
    int status = 1;   // 0 decoded; 1 not read; 2 the frames are not accepted; 3 not handed out; 4 it threw
    int bitsAllocated = 0, bitsStored = 0, samplesPerPixel = 0;
    bool planar = false;
    uint32_t cols = 0, rows = 0;
    uint64_t frameBytes = 0;    // of one frame
    std::string photometric;
    std::vector<char> buffer;   // every frame, when status is 0
};

// GDCM reads and decodes the file; accept(bytes of all frames) says whether
// they may be allocated (the frame count and sizes are checked before).
void GdcmDecode(const std::string& path, const std::function<bool(uint64_t)>& accept, GdcmFrames* out);

struct Table {
    uint32_t size = sizeof(Table);   // a module of another build does not match
    decltype(&j2k::Takes) j2kTakes = nullptr;
    decltype(&j2k::DecodeGrok) j2kDecodeGrok = nullptr;
    decltype(&j2k::DecodeOpenJpeg) j2kDecodeOpenJpeg = nullptr;
    decltype(&GdcmDecode) gdcmDecode = nullptr;
};

// The codec files' own table.
extern const Table kTable;

// The decoders, or nullptr with *why set (one line: the module is missing or
// does not load). Defined by the program: linked in, or opened on first use.
const Table* Get(std::string* why);

} // namespace dornakell::dicom::codecs
