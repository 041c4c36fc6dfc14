#pragma once
// The ground truth of a collection: the lesions of each image, read by one
// of several readers behind one interface (the MIAS Info.txt layout, circle
// and box CSV files, mask pictures). A reader turns its format into Regions,
// so the matcher never learns which format the truth came in.
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluation/Region.h"

namespace dornakell::evaluation {

// A truth file that cannot be read: the text names the file (and line).
struct TruthError : std::runtime_error { using std::runtime_error::runtime_error; };

struct Lesion {
    std::string label;                     // MIAS class (CALC, CIRC, ...) or the CSV label
    std::shared_ptr<const Region> region;  // null: the lesion cannot be localised
    bool bottomLeftOrigin = false;         // rows counted from the bottom (MIAS)
    int line = 0;                          // where the truth file gave it (1-based; 0 none)
};

// A lesion placed on its picture: top-left origin.
struct PlacedLesion {
    const Lesion* lesion = nullptr;
    std::shared_ptr<const Region> region;  // null when unlocalised
};

// The key that joins an image to its truth: the file name without folder
// and extension ("/data/mdb209.pgm" -> "mdb209").
std::string ImageKey(const std::string& pathOrName);

class TruthSet {
public:
    // Lists the image (a film with no lesion is listed too).
    void AddImage(const std::string& key) { m_images[key]; }
    void Add(const std::string& key, Lesion lesion) { m_images[key].push_back(std::move(lesion)); }
    bool Lists(const std::string& key) const { return m_images.count(key) != 0; }
    // The lesions of an image, placed on a picture height rows high; empty
    // for an image the truth does not list.
    std::vector<PlacedLesion> For(const std::string& key, int height) const;
    // Keeps only lesions whose label is in labels (the images stay listed).
    void KeepLabels(const std::set<std::string>& labels);
    size_t ImageCount() const { return m_images.size(); }
    size_t LesionCount() const;
    const std::map<std::string, std::vector<Lesion>>& Images() const { return m_images; }
    std::string format;  // which reader made it ("mias", "csv-circles", ...)

private:
    std::map<std::string, std::vector<Lesion>> m_images;
};

class TruthReader {
public:
    virtual ~TruthReader() = default;
    virtual const char* Name() const = 0;
    // Is this the reader for the file? head: its first bytes (up to 4096).
    virtual bool Recognises(const std::string& path, const std::string& head) const = 0;
    // Reads the whole truth; throws TruthError.
    virtual TruthSet Read(const std::string& path) const = 0;
};

// The readers, in the order they are asked: mask folder or mask list, CSV,
// then the MIAS layout (which takes any other text).
const std::vector<std::unique_ptr<TruthReader>>& TruthReaders();

// Reads path with the first reader that recognises it; throws TruthError.
TruthSet ReadTruth(const std::string& path);

// Parsers used by the readers, also for text already in memory.
TruthSet ParseMias(const std::string& text, const std::string& name);
TruthSet ParseCsv(const std::string& text, const std::string& name, const std::string& folder);

// The lesions of one mask picture (one per 8-connected component of its
// non-zero pixels), with label as their label. width x height bytes.
std::vector<Lesion> MaskLesions(const uint8_t* mask, int width, int height, const std::string& label);
// Reads a mask picture through the program's readers (DICOM, 8- and 16-bit
// PGM, and the picture codecs: BMP, GIF, PCX, TGA, JPEG, TIFF); any
// non-zero pixel is marked.
// Throws TruthError.
std::vector<Lesion> ReadMaskFile(const std::string& path, const std::string& label);

} // namespace dornakell::evaluation
