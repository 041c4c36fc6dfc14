#pragma once
// Our own walk over the element structure of a DICOM file, made before GDCM
// sees it: GDCM trusts the lengths a file states (a cut header or a length
// past the end of the file ends the process inside it), so only a file
// whose every element, item and fragment lies inside it goes on. The walk
// also gives the header facts; it keeps no element of the patient module
// or any other identity.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dornakell::dicom::walk {

struct Element;
using Items = std::vector<std::map<uint32_t, Element>>;

struct Element {
    char vr[3] = {0, 0, 0};      // explicit files; "" in implicit ones
    uint64_t offset = 0;         // of the value in the walked bytes
    uint64_t length = 0;         // of the value (encapsulated pixel data: 0)
    bool undefinedLength = false;
    std::shared_ptr<Items> items;            // a sequence's items
    std::vector<std::pair<uint64_t, uint64_t>> fragments;   // encapsulated pixel data
};

struct DataSet {
    std::string transferSyntax;          // from the file meta information
    bool bigEndian = false;
    bool implicitVr = false;
    std::vector<uint8_t> bytes;          // the data set (inflated when deflated)
    uint64_t fileOffset = 0;             // where bytes start in the file (not deflated)
    std::map<uint32_t, Element> top;     // the elements the reader reads
    std::string error;                   // empty: the walk went through
};

constexpr uint32_t Tag(uint16_t g, uint16_t e) { return (uint32_t(g) << 16) | e; }

// Reads and walks the file (at most maxBytes of it are read).
DataSet Walk(const std::string& path, uint64_t fileSize);

// Values of an element of the walked data set.
std::string Text(const DataSet& ds, const Element& e);
std::vector<std::string> Texts(const DataSet& ds, const Element& e);   // split at '\'
bool U16(const DataSet& ds, const Element& e, size_t index, uint16_t* out);

} // namespace dornakell::dicom::walk
