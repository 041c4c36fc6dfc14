#pragma once
// Reading a DICOM file: content recognition, the header facts, the first
// frame's stored values. GDCM decodes; the checks are ours, made before
// anything larger than the file is allocated (session/FileBudget.h).
//
// Patient identity (names, IDs, birth dates, accession numbers) is never
// read into anything this reader returns, and no message names it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dicom/DeepPicture.h"

namespace dornakell::dicom {

// "DICM" at byte 128: a DICOM file, whatever its name.
bool LooksLikeDicom(const std::string& path);
bool LooksLikeDicom(const uint8_t* data, size_t size);

struct ReadResult {
    bool ok = false;
    std::string error;    // clear, one line, names the file (and the syntax)
    DeepPicture picture;
};

// How a grey JPEG 2000 frame is decoded: by the faster of Grok and openjpeg
// for the thread setting, openjpeg taking what Grok refuses (the default:
// less memory and time than GDCM's codec, their own threads); by either
// alone; or through GDCM's codec as every other syntax is. The values are
// the same; the others stay for the tests that show it.
enum class J2kRoute { Default, Grok, OpenJpeg, Gdcm };

// Reads the header and the first frame. Never throws; on failure ok is
// false, error says why and picture is empty.
ReadResult ReadDicom(const std::string& path, J2kRoute route = J2kRoute::Default);

// Whether a transfer syntax UID is one this reader decodes, and its name.
bool TransferSyntaxSupported(const std::string& uid);
std::string TransferSyntaxName(const std::string& uid);

} // namespace dornakell::dicom
