#pragma once
// The parts of the program that are opened when a command first needs them:
// the DICOM decoders (dornakell-dicom.so: GDCM, openjpeg) and the plots and
// reports (dornakell-plot.so: Qt's painting). Loading them with every process
// cost more than most commands' own work (relocating Qt's and GDCM's
// libraries, GDCM building its dictionaries).
//
// They are looked for beside the program (the build tree), then in
// ../lib/dornakell from its folder (as installed). Both resolve the core's
// functions against the program itself, which exports them for that.
#include <string>

namespace dornakell::cli::modules {

// The entry point `entry` of module `file`, or nullptr with *why set (one
// line: which module, where it was looked for, what the loader said).
void* Entry(const char* file, const char* entry, std::string* why);

} // namespace dornakell::cli::modules
