#pragma once
// The regions the diagnosis aid marks: the 8-connected components of the
// non-zero pixels of a marked picture, and the candidate file that keeps
// them for the evaluation.
#include <cstdint>
#include <string>
#include <vector>

namespace dornakell::evaluation {

struct Candidate {
    double x = 0, y = 0;            // centroid, pixel centres, top-left origin
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive box
    long long area = 0;             // pixels
    double score = 0;               // the largest marked value in it
};

// Labels the 8-connected components of the non-zero pixels (row by row from
// the top-left, labels 1, 2, ... in the order their first pixel is met);
// labels gets width x height entries, 0 for background. Returns the count.
int LabelComponents(const uint8_t* pixels, int width, int height, std::vector<int32_t>& labels);

// The components of a marked picture (width x height bytes, top row first),
// sorted by score, highest first, then by y, then by x.
std::vector<Candidate> FindCandidates(const uint8_t* marked, int width, int height);
void SortCandidates(std::vector<Candidate>& c);

struct CandidateFile {
    std::string image;  // full path of the analysed picture
    int width = 0, height = 0;
    std::vector<Candidate> candidates;
};

// {"image", "width", "height", "candidates": [{"x", "y", "x1", "y1", "x2",
// "y2", "area", "score"}]}, floats with 9 significant digits.
std::string CandidateJson(const CandidateFile& file);
// Writes through a temporary file and a rename, so a reader never sees half
// a file. False with *error set when it cannot be written.
bool WriteCandidateFile(const std::string& path, const CandidateFile& file, std::string* error);
// Reads one candidate file. False with *error (naming the file) for a file
// that cannot be read or is not a candidate file; nothing else is changed.
bool ReadCandidateFile(const std::string& path, CandidateFile& out, std::string* error);
bool ParseCandidateJson(const std::string& text, CandidateFile& out, std::string* error);

} // namespace dornakell::evaluation
