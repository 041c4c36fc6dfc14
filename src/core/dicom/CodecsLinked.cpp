// The decoders linked into the program (every program but the command line,
// which opens them as a module).
#include "dicom/Codecs.h"

namespace dornakell::dicom::codecs {

const Table* Get(std::string*) { return &kTable; }

} // namespace dornakell::dicom::codecs
