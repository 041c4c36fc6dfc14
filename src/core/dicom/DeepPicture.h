#pragma once
// The values of a picture deeper than 8 bits (DICOM, 16-bit RAW, PGM with
// maxval 256 ... 65535) and the header facts its display needs. The 8-bit
// picture a window shows is made from them by RenderShown (Voi.h).
//
// Samples are the stored values masked to bitsStored, row by row, top row
// first; a signed picture keeps them as two's complement of bitsStored bits
// (Value() extends the sign). A colour DICOM file has no values: its
// picture is the rgb plane.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dornakell::dicom {

struct VoiWindow {
    double center = 0;
    double width = 0;
    std::string explanation;
};

// One item of the VOI LUT Sequence: entries map the modality values
// firstMapped ... firstMapped + size - 1; below and above take the first
// and last entry. Output 0 ... 2^bits - 1.
struct VoiLut {
    int32_t firstMapped = 0;
    int bits = 16;
    std::vector<uint16_t> data;
    std::string explanation;
};

enum class SourceKind { Dicom, Pgm16, Raw16 };

struct DeepHeader {
    SourceKind kind = SourceKind::Dicom;
    int bitsAllocated = 16;
    int bitsStored = 16;
    int highBit = 15;
    bool isSigned = false;
    uint32_t maxval = 65535;          // 2^bitsStored - 1, or a PGM's own maxval
    std::string photometric = "MONOCHROME2";
    int samplesPerPixel = 1;
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    bool hasRescale = false;
    std::vector<VoiWindow> windows;
    std::string voiLutFunction;       // empty: none in the file (LINEAR)
    std::vector<VoiLut> voiLuts;
    std::optional<int32_t> paddingValue;
    std::optional<int32_t> paddingRangeLimit;
    // Facts a researcher needs (empty or nullopt: not in the file).
    std::string transferSyntax;       // UID
    std::string transferSyntaxName;
    std::string presentationIntent;
    std::string laterality;
    std::string view;
    std::string manufacturer;
    std::optional<std::array<double, 2>> pixelSpacing;   // row, column (mm)
    int frames = 1;
    // The codestream's own precision when it differs from bitsStored (the
    // header wins; the samples are masked to it), else 0.
    int codestreamBits = 0;
};

struct DeepPicture {
    int width = 0;
    int height = 0;
    DeepHeader header;
    std::vector<uint16_t> samples;    // width x height (grey)
    std::vector<uint8_t> rgb;         // width x height x 3, R G B (colour)

    bool IsColour() const { return header.samplesPerPixel == 3; }
    // The stored value of sample i, sign extended for a signed picture.
    int32_t Value(size_t i) const
    {
        const uint32_t raw = samples[i];
        if (!header.isSigned)
            return int32_t(raw);
        const uint32_t sign = 1u << (header.bitsStored - 1);
        return int32_t(raw ^ sign) - int32_t(sign);
    }
    // The value the analyses take: 0 ... maxval (a signed picture is moved
    // up by 2^(bitsStored-1), MONOCHROME1 becomes maxval - v, so dense tissue
    // is bright as on screen).
    uint32_t AnalysisValue(size_t i) const
    {
        int64_t v = Value(i);
        if (header.isSigned)
            v += int64_t(1) << (header.bitsStored - 1);
        if (v < 0) v = 0;
        if (v > int64_t(header.maxval)) v = header.maxval;
        if (header.photometric == "MONOCHROME1")
            v = int64_t(header.maxval) - v;
        return uint32_t(v);
    }
};

} // namespace dornakell::dicom
