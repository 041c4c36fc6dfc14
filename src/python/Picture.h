#pragma once
// The Picture read() gives: what the analyses read (the file's path and
// RAW size), its values, the shown picture and the header facts.
#include <string>

#include "Binding.h"
#include "document/OpenRules.h"

namespace dornakell::python {

struct Picture {
    std::string path;              // full path of the file
    document::RawParams raw;       // the RAW size and depth it was read with
    int width = 0, height = 0;
    py::object values;             // the stored values (height, width), or None
    py::object plane;              // float32: what the analyses take, or None
    py::object shown;              // uint8 (height, width, 3)
    py::dict header;
};

} // namespace dornakell::python
