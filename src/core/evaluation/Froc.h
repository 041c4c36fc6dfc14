#pragma once
// The FROC evaluation of candidate files against a truth: which candidate
// hits which lesion, the sweep of the score threshold from the highest down,
// sensitivity at chosen false-positive rates and the per-image table.
#include <string>
#include <vector>

#include "evaluation/Candidates.h"
#include "evaluation/Truth.h"

namespace dornakell::evaluation {

struct FrocPoint {
    double threshold = 0, fpi = 0, sensitivity = 0;
};
struct RatePoint {
    double fpi = 0;          // the requested false positives per image
    double sensitivity = 0;  // the highest with FPI <= rate, 0 if none
};
struct ImageRow {
    std::string image;   // the candidate file's image path
    std::string key;     // the name joining it to the truth
    int width = 0, height = 0;
    long long lesions = 0, unlocalised = 0, found = 0, falsePositives = 0;  // at the lowest threshold
    long long candidates = 0;
};

struct FrocResult {
    long long images = 0, lesions = 0, unlocalised = 0, candidates = 0;
    std::vector<FrocPoint> froc;  // one point per distinct score, highest first
    std::vector<RatePoint> at;
    std::vector<ImageRow> perImage;  // in the order the files were given
};

// One candidate file per image; two files of the same image key are
// refused (std::invalid_argument naming both), so no lesion counts twice.
FrocResult EvaluateFroc(const TruthSet& truth, const std::vector<CandidateFile>& files,
                        const std::vector<double>& fpRates);

// Which localised lesions (indices into lesions) the point hits.
std::vector<size_t> Hits(const std::vector<PlacedLesion>& lesions, double x, double y);

} // namespace dornakell::evaluation
