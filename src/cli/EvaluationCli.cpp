/*
 * Brings the evaluation module's results into the command line's terms: a truth file that cannot
 * be read becomes a Failure, and the enhancement measured on an image's input and result planes
 * becomes a JSON object. The means are taken over from MeasureEnhancement, not computed again
 * here.
 */
#include "EvaluationCli.h"

namespace dornakell::cli {

evaluation::TruthSet ReadTruthOrFail(const std::string& path) {
    try {
        return evaluation::ReadTruth(path);
    } catch (const evaluation::TruthError& e) {
        throw Failure(std::string("truth file: ") + e.what());
    }
}

Json EnhancementJson(const evaluation::TruthSet& truth, const std::string& imagePath, const float* input,
                     const float* result, int width, int height) {
    // Lesions are looked up by the key ImageKey makes from the path, not by the path itself.
    const auto lesions = truth.For(evaluation::ImageKey(imagePath), height);
    const auto fig = evaluation::MeasureEnhancement(input, result, width, height, lesions);
    Json list = Json::Array();
    for (const auto& e : fig.lesions) {
        Json j = Json::Object();
        j.Set("lesion", e.lesion);
        j.Set("x", Json::Float9(e.disc.x));
        j.Set("y", Json::Float9(e.disc.y));
        j.Set("radius", Json::Float9(e.disc.r));
        // Float9 writes a figure that is not finite as null, so the key is there even when a
        // figure has no usable value.
        j.Set("contrast_input", Json::Float9(e.contrastInput));
        j.Set("contrast_result", Json::Float9(e.contrastResult));
        j.Set("cii", Json::Float9(e.cii));
        j.Set("cnr", Json::Float9(e.cnr));
        list.Push(std::move(j));
    }
    long long unlocalised = 0;
    // The comparison adds 1 for a lesion without a region, so three lesions of which one has none
    // give 1.
    for (const auto& l : lesions) unlocalised += l.region == nullptr;
    Json means = Json::Object();
    means.Set("contrast_input", Json::Float9(fig.contrastInput));
    means.Set("contrast_result", Json::Float9(fig.contrastResult));
    means.Set("cii", Json::Float9(fig.cii));
    means.Set("cnr", Json::Float9(fig.cnr));
    Json out = Json::Object();
    out.Set("lesions", std::move(list));
    out.Set("unlocalised", unlocalised);
    out.Set("means", std::move(means));
    return out;
}

} // namespace dornakell::cli
