#pragma once
// Decoding one grey JPEG 2000 frame with openjpeg itself, for the reader's
// decoding process (DicomFile.cpp). GDCM's codec holds the codestream four
// times over and copies the frame three times before handing it on; this
// decodes the codestream read straight from the file and converts openjpeg's
// planes to the stored values a block at a time, so the process holds the
// codestream once, openjpeg's planes and no full 16-bit copy. The values are
// those GDCM gives: each decoded sample cut to 8 or 16 bits.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace dornakell::dicom::j2k {

// Where the frame's codestream lies in the file: its fragments in order
// (offset, length), joined into one stream.
using Fragments = std::vector<std::pair<uint64_t, uint64_t>>;

// Whether this route decodes the frame: a bare codestream (SOC then SIZ at
// the start of the first fragment; a JP2 file format box goes through GDCM).
bool Takes(const uint8_t* firstFragment, uint64_t length);

struct Frame {
    int bitsAllocated = 0;   // of the samples handed on: 8 or 16
    int precision = 0;       // the codestream's own
    bool isSigned = false;
};

// Receives the samples in order, a block of whole rows at a time: the bytes
// of n samples (n x bitsAllocated / 8). Returns false to stop.
using Sink = std::function<bool(const void* data, size_t bytes)>;

// Decodes the frame of cols x rows grey samples; headerBitsAllocated is the
// DICOM header's (8 or 16). ready is called once with the frame's facts
// before the first block, and only when the whole frame decoded. False when
// the stream does not decode to that frame, or ready or sink said stop.
// threads: openjpeg's decoding threads (1 or less: none of its own).
bool Decode(int fd, const Fragments& fragments, uint32_t cols, uint32_t rows, int headerBitsAllocated,
            int threads, const std::function<bool(const Frame&)>& ready, const Sink& sink);

} // namespace dornakell::dicom::j2k
