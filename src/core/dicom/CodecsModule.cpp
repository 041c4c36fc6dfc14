// The decoders as a module: its one entry point hands out their table.
#include "dicom/Codecs.h"

extern "C" __attribute__((visibility("default"))) const dornakell::dicom::codecs::Table* dornakell_dicom_codecs()
{
    return &dornakell::dicom::codecs::kTable;
}
