/*
 * Turns candidates and lesions into an FROC curve. EvaluateFroc goes through the files once and
 * uses Hits to reduce each candidate to either a false-positive score or a possibly higher best
 * score for the lesions it hits. After that no geometry is needed: the sweep over thresholds only
 * counts entries in two sorted score lists. The sensitivities at the requested rates are then read
 * off the finished curve.
 */
#include "evaluation/Froc.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace dornakell::evaluation {

// The returned indices refer to the full list, so lesions without a region keep their place but
// are never returned. Where regions overlap, one point can hit several lesions.
std::vector<size_t> Hits(const std::vector<PlacedLesion>& lesions, double x, double y) {
    std::vector<size_t> hit;
    for (size_t i = 0; i < lesions.size(); ++i) {
        const auto& r = lesions[i].region;
        if (!r) continue;
        const Bounds b = r->Box();
        if (x < b.x1 || x > b.x2 || y < b.y1 || y > b.y2) continue;
        if (r->Contains(x, y)) hit.push_back(i);
    }
    return hit;
}

FrocResult EvaluateFroc(const TruthSet& truth, const std::vector<CandidateFile>& files,
                        const std::vector<double>& fpRates) {
    FrocResult res;
    // The score at which each event happens: a false positive, or a lesion
    // found (at the best score of the candidates hitting it).
    std::vector<double> fpScores, foundScores;
    std::unordered_map<std::string, size_t> seen;
    seen.reserve(files.size() * 2);
    res.perImage.reserve(files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        const CandidateFile& file = files[f];
        ImageRow row;
        row.image = file.image;
        row.key = ImageKey(file.image);
        row.width = file.width;
        row.height = file.height;
        // The map keeps the index of the first file with this key, so the error can name both
        // files.
        const auto [it, fresh] = seen.emplace(row.key, f);
        if (!fresh)
            throw std::invalid_argument("two candidate files of the image " + row.key + ": " +
                                        files[it->second].image + " and " + file.image);
        const auto lesions = truth.For(row.key, file.height);
        const double none = -std::numeric_limits<double>::infinity();
        // Minus infinity marks a lesion that no candidate has hit yet.
        std::vector<double> best(lesions.size(), none);
        for (const auto& l : lesions) (l.region ? row.lesions : row.unlocalised)++;
        for (const Candidate& c : file.candidates) {
            const auto hit = Hits(lesions, c.x, c.y);
            if (hit.empty()) {
                fpScores.push_back(c.score);
                ++row.falsePositives;
            }
            // A candidate on two lesions raises both, and a second candidate on a found lesion is
            // not a false positive: scores 0.4 and 0.9 on one lesion give a single find at 0.9.
            for (size_t i : hit) best[i] = std::max(best[i], c.score);
        }
        for (size_t i = 0; i < lesions.size(); ++i)
            if (lesions[i].region && best[i] != none) {
                foundScores.push_back(best[i]);
                ++row.found;
            }
        row.candidates = static_cast<long long>(file.candidates.size());
        res.candidates += row.candidates;
        res.lesions += row.lesions;
        res.unlocalised += row.unlocalised;
        res.perImage.push_back(std::move(row));
    }
    res.images = static_cast<long long>(files.size());

    // Every distinct candidate score is a threshold; walk them from the top.
    std::vector<double> thresholds;
    thresholds.reserve(res.candidates);
    for (const auto& file : files)
        for (const auto& c : file.candidates) thresholds.push_back(c.score);
    std::sort(thresholds.begin(), thresholds.end(), std::greater<>());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    std::sort(fpScores.begin(), fpScores.end(), std::greater<>());
    std::sort(foundScores.begin(), foundScores.end(), std::greater<>());
    // Both counters only move forward because thresholds and scores all descend. With two images,
    // false positives at 0.8 and 0.3 and the only lesion found at 0.6, the points (FPI,
    // sensitivity) are (0.5, 0), (0.5, 1) and (1, 1).
    size_t fp = 0, found = 0;
    res.froc.reserve(thresholds.size());
    for (double t : thresholds) {
        while (fp < fpScores.size() && fpScores[fp] >= t) ++fp;
        while (found < foundScores.size() && foundScores[found] >= t) ++found;
        FrocPoint p;
        p.threshold = t;
        p.fpi = res.images ? static_cast<double>(fp) / static_cast<double>(res.images) : 0;
        p.sensitivity = res.lesions ? static_cast<double>(found) / static_cast<double>(res.lesions) : 0;
        res.froc.push_back(p);
    }
    // There is no interpolation between points: if the curve has FPI 0.5 and 1, a rate of 0.7
    // takes its sensitivity from the points up to 0.5.
    for (double rate : fpRates) {
        RatePoint r;
        r.fpi = rate;
        for (const auto& p : res.froc)
            if (p.fpi <= rate) r.sensitivity = std::max(r.sensitivity, p.sensitivity);
        res.at.push_back(r);
    }
    return res;
}

} // namespace dornakell::evaluation
