#pragma once
// The other deep sources and the deep writers: PGM with maxval 256 ... 65535
// (two bytes a sample, most significant first, as Netpbm defines them),
// 16-bit RAW scans (two bytes a sample, least significant first), the
// analyses' plane, and the values saved as 16-bit P5 or 16-bit gray TIFF.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dicom/DeepPicture.h"

namespace dornakell::dicom {

struct DeepRead {
    bool ok = false;
    std::string error;
    DeepPicture picture;
};

// maxval of a binary PGM (P5) file, or 0 when the file is no P5 or its
// header cannot be read. Reads the header only.
long long PgmMaxval(const std::string& path);

// A P5 whose maxval is 256 ... 65535. A file that is not one, or holds fewer
// samples than its header promises, gets a message and no picture.
DeepRead ReadDeepPgm(const std::string& path);

// width x height 16-bit samples from the start of the file; missing bytes
// are 0 (as for every RAW scan). Sizes as the RAW dialog checks them.
DeepRead ReadRaw16(const std::string& path, int width, int height);

// The analyses' input plane: each analysis value v as v * 255 / maxval,
// computed in double and stored as float. Into: the same into out (width x
// height floats).
std::vector<float> AnalysisPlane(const DeepPicture& picture);
void AnalysisPlaneInto(const DeepPicture& picture, float* out);

// What the analyses take from a source file: nothing (an 8-bit source,
// read as before), the plane of a deep one, or the reason it cannot be read.
struct DeepInput {
    enum class State { NotDeep, Ready, Failed };
    State state = State::NotDeep;
    std::string error;
    int width = 0, height = 0;
    int depth = 8;               // bits stored (a PGM: the bits of its maxval)
    std::vector<float> plane;    // AnalysisPlane of the values
};
// A DICOM file (by content), a P5 of maxval 256 ... 65535, or - when
// raw16Scan says the window is a 16-bit RAW scan - rawWidth x rawHeight
// 16-bit samples.
DeepInput LoadDeepInput(const std::string& path, bool raw16Scan, int rawWidth, int rawHeight);
// The same with the plane written where place(width, height) says (width x
// height floats; the plane is then left empty) instead of into a copy: a
// full-field frame's plane is 54 MB. place returns null to stop: the input
// is then Failed with an empty error (the caller says why).
using PlacePlane = std::function<float*(int width, int height)>;
DeepInput LoadDeepInput(const std::string& path, bool raw16Scan, int rawWidth, int rawHeight, const PlacePlane& place);

// The values as P5 with the picture's maxval (MSB first above 255; a signed
// picture is moved up by 2^(bitsStored - 1)), or as uncompressed 16-bit
// gray TIFF. Written beside path and renamed over it: a failed write leaves
// what path held. False when it cannot be written or there are no values.
bool WriteValuesPgm(const DeepPicture& picture, const std::string& path);
bool WriteValuesTiff(const DeepPicture& picture, const std::string& path);

// The unsigned sample a writer stores (0 ... maxval for the writers).
inline uint32_t StoredUnsigned(const DeepPicture& p, size_t i)
{
    int64_t v = p.Value(i);
    if (p.header.isSigned) v += int64_t(1) << (p.header.bitsStored - 1);
    return uint32_t(v < 0 ? 0 : v);
}

} // namespace dornakell::dicom
