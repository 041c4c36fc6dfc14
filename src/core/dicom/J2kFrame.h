#pragma once
// Decoding one grey JPEG 2000 frame with Grok or openjpeg itself, for the
// reader's decoding process (DicomFile.cpp). GDCM's codec holds the
// codestream four times over and copies the frame three times before handing
// it on; these decode the codestream read straight from the file and convert
// the decoder's plane to the stored values a block at a time, so the process
// holds the codestream once, the decoder's plane and no full 16-bit copy.
// The values are those GDCM gives: each decoded sample cut to 8 or 16 bits.
// Grok (GrokFrame.cpp) is the faster of the two on one thread, openjpeg
// with several; openjpeg takes what Grok refuses.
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
// threads: the decoder's threads (1 or less: one). Grok's threads are set
// once a process (the decoding process is a fresh one each time).
using Ready = std::function<bool(const Frame&)>;
bool DecodeOpenJpeg(int fd, const Fragments& fragments, uint32_t cols, uint32_t rows, int headerBitsAllocated,
                    int threads, const Ready& ready, const Sink& sink);
bool DecodeGrok(int fd, const Fragments& fragments, uint32_t cols, uint32_t rows, int headerBitsAllocated,
                int threads, const Ready& ready, const Sink& sink);

// Shared by the two decoders.
// The fragments joined into out, ending at the last end-of-codestream byte
// (0xD9): decoders refuse bytes after it, which some writers pad with (GDCM
// trims them the same way). False when it cannot be read or has no end.
bool ReadCodestream(int fd, const Fragments& fragments, std::vector<uint8_t>* out);
// The decoder's picture against the DICOM header's: one component, no
// subsampling, the same size, at most 16 bits.
bool Fits(uint32_t numcomps, uint32_t dx, uint32_t dy, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
          uint32_t prec, uint32_t cols, uint32_t rows);
// The decoded plane (rows of stride samples) to sink, a block of rows at a
// time, each sample cut to frame.bitsAllocated.
bool HandOn(const int32_t* data, size_t stride, uint32_t cols, uint32_t rows, const Frame& frame, const Sink& sink);

} // namespace dornakell::dicom::j2k
