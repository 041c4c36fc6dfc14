#include "settings/ParametersSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "session/Texts.h"

namespace dornakell::settings {

namespace {
const TrackbarInfo kTrackbars[kTrackbarCount] = {
    {Trackbar::Pathology, 1104, 0, 500, 220, 1, "m_pathologyLevel"},
    {Trackbar::Threshold, 1098, 0, 255, 0, 1, "m_threshold"},
    {Trackbar::FilterValue, 1095, 0, 20, 10, 10, "m_filterValue"},
    {Trackbar::FilterSpacing, 1093, 0, 20, 10, 10, "m_filterSpacing"},
    {Trackbar::FilterStart, 1091, 0, 20, 10, 10, "m_filterStart"},
    {Trackbar::UpdateLow, 1088, 0, 255, 0, 100, "m_updateLow"},
    {Trackbar::UpdateHigh, 1087, 0, 255, 0, 100, "m_updateHigh"},
    {Trackbar::PredictScale, 1086, 0, 255, 100, 100, "m_predictScale"},
    {Trackbar::Lower, 1043, 0, 255, 0, 10, "m_lowerThreshold"},
    {Trackbar::Upper, 1041, 0, 255, 0, 10, "m_upperThreshold"},
};

std::string Trim(const std::string& t) {
    size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

std::string NotAnInteger() { return texts::NotAnInteger(); }
std::string NotANumber() { return texts::NotANumber(); }
} // namespace

const TrackbarInfo& TrackbarSpec(Trackbar t) { return kTrackbars[static_cast<int>(t)]; }
const TrackbarInfo* AllTrackbars() { return kTrackbars; }

float TrackbarValue(Trackbar t, int position) {
    const TrackbarInfo& i = TrackbarSpec(t);
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(i.divisor));
}

void ApplyInitialValues(ParametersSettings& s, const std::string& imageName) {
    // The menu command's own starting values ...
    s.m_firstMoments = 2;
    s.m_secondMoments = 4;
    s.m_levels = 4;
    s.m_upperThreshold = 0;
    s.m_lowerThreshold = 0;
    s.m_circular = 0;
    s.m_linear = 0;
    s.m_mallat = 1;
    s.m_scaleImage = 0;
    s.m_showTransform = 1;
    s.m_thresholdOn = 0;
    s.m_filterStart = s.m_filterSpacing = s.m_filterValue = 1.0f;
    s.m_bArithOff = 1;  // OR and AND keep their flags
    s.m_imageName = imageName;
    // ... then the dialog's initialisation, which replaces some of them.
    s.m_classicLevels = 2;
    s.m_filterDescription = "Biortogonal filter , analysis size: 6 , synthesis size: 6";
    s.m_filterName = "1.Silva";
    s.m_filterIndex = 0;
    s.m_select = 1;
    for (int k = 0; k < kTrackbarCount; ++k) s.trackbarPos[k] = kTrackbars[k].startPos;
    s.m_progress = 0;
    s.m_pathologyLevel = 220;
    s.m_pathologiesOnly = 0;
    s.m_maxText.assign(1, '0');
    s.m_minText.assign(1, '0');
    s.m_upperThreshold = s.m_lowerThreshold = 0;
    s.m_predictScale = 1.0f;
    s.m_updateHigh = s.m_updateLow = 0;
    s.m_filterStart = s.m_filterSpacing = s.m_filterValue = 1.0f;
    s.m_betaX = s.m_betaY = 1.2f;
    s.m_threshold = 0;
    s.m_showTransform = 1;
    s.m_microcalcifications = 0;
    s.m_infiltrations = 1;
    s.m_detection = 1;
    s.m_mallat = 1;
    s.m_linear = 1;
    s.m_thresholdOn = 0;
    s.m_bArithOff = 1;
    s.m_mse = 0;
    s.m_psnrText = "---------";
    s.m_gamma = 0;
}

FieldRange RangeOf(Field f) {
    switch (f) {
    case Field::SecondMoments: return {0, 100, true};
    case Field::FirstMoments: return {0, 20, true};
    case Field::Levels: return {0, 1000, true};
    case Field::ImageName: return {0, 128, true};
    case Field::PsnrText: return {0, 100, true};
    case Field::BetaX:
    case Field::BetaY: return {-10, 10, false};
    case Field::ClassicLevels: return {0, 100, true};
    case Field::Gamma: return {0, 1, false};
    }
    return {0, 0, false};
}

std::string RangeMessage(Field f) {
    FieldRange r = RangeOf(f);
    if (f == Field::ImageName || f == Field::PsnrText) return texts::MaxChars(static_cast<int>(r.hi));
    if (r.integer) return texts::RangeInt(static_cast<long long>(r.lo), static_cast<long long>(r.hi));
    return texts::RangeDouble(r.lo, r.hi);
}

std::optional<long long> ParseIntText(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return std::nullopt;
    return v;
}

std::optional<double> ParseRealText(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FloatText(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
    return buf;
}

namespace {
// One exchange step; returns false (with the message) when the value is refused.
struct Exchanger {
    std::optional<std::string> error;
    bool ok() const { return !error; }

    void Int(int& m, const std::optional<std::string>& t, Field f) {
        if (!ok() || !t) return;
        FieldRange r = RangeOf(f);
        auto v = ParseIntText(*t);
        if (!v) { error = NotAnInteger(); return; }
        if (*v < r.lo || *v > r.hi) { error = RangeMessage(f); return; }
        m = static_cast<int>(*v);
    }
    void Real(float& m, const std::optional<std::string>& t, std::optional<Field> f = std::nullopt) {
        if (!ok() || !t) return;
        auto v = ParseRealText(*t);
        if (!v) { error = NotANumber(); return; }
        float stored = static_cast<float>(*v);
        if (f) {
            FieldRange r = RangeOf(*f);
            if (stored < r.lo || stored > r.hi) { error = RangeMessage(*f); return; }
        } else if (!std::isfinite(stored)) { error = NotANumber(); return; }
        m = stored;
    }
    void Text(std::string& m, const std::optional<std::string>& t, std::optional<Field> f = std::nullopt) {
        if (!ok() || !t) return;
        if (f && t->size() > static_cast<size_t>(RangeOf(*f).hi)) { error = RangeMessage(*f); return; }
        m = *t;
    }
    void Check(int& m, const std::optional<int>& c) {
        if (!ok() || !c) return;
        m = *c ? 1 : 0;
    }
};
} // namespace

std::optional<std::string> StoreControls(ParametersSettings& s, const ExchangeInput& in) {
    Exchanger x;
    x.Int(s.m_secondMoments, in.secondMoments, Field::SecondMoments);
    x.Int(s.m_firstMoments, in.firstMoments, Field::FirstMoments);
    x.Int(s.m_levels, in.levels, Field::Levels);
    x.Real(s.m_upperThreshold, in.upperThreshold);
    x.Real(s.m_lowerThreshold, in.lowerThreshold);
    x.Real(s.m_predictScale, in.predictScale);
    x.Check(s.m_circular, in.circular);
    x.Check(s.m_linear, in.linear);
    x.Check(s.m_mallat, in.mallat);
    x.Check(s.m_scaleImage, in.scaleImage);
    x.Check(s.m_showTransform, in.showTransform);
    x.Check(s.m_gradients, in.gradients);
    // The image name is a full path and is shown whole: its length is not
    // held against it, so a deep folder never blocks a run.
    x.Text(s.m_imageName, in.imageName);
    x.Check(s.m_thresholdOn, in.thresholdOn);
    x.Text(s.m_maxText, in.maxText);
    x.Text(s.m_minText, in.minText);
    x.Real(s.m_updateHigh, in.updateHigh);
    x.Real(s.m_updateLow, in.updateLow);
    x.Check(s.m_allInOne, in.allInOne);
    x.Real(s.m_mse, in.mse);
    x.Text(s.m_psnrText, in.psnrText, Field::PsnrText);
    x.Real(s.m_filterStart, in.filterStart);
    x.Real(s.m_filterSpacing, in.filterSpacing);
    x.Real(s.m_filterValue, in.filterValue);
    x.Check(s.m_toFile, in.toFile);
    x.Real(s.m_threshold, in.threshold);
    x.Real(s.m_betaX, in.betaX, Field::BetaX);
    x.Real(s.m_betaY, in.betaY, Field::BetaY);
    x.Check(s.m_disjoint, in.disjoint);
    x.Real(s.m_pathologyLevel, in.pathologyLevel);
    x.Check(s.m_pathologiesOnly, in.pathologiesOnly);
    x.Text(s.m_filterName, in.filterName);
    x.Text(s.m_filterDescription, in.filterDescription);
    x.Int(s.m_classicLevels, in.classicLevels, Field::ClassicLevels);
    x.Check(s.m_infiltrations, in.infiltrations);
    x.Check(s.m_microcalcifications, in.microcalcifications);
    x.Check(s.m_histEqualize, in.histEqualize);
    x.Real(s.m_gamma, in.gamma, Field::Gamma);
    x.Check(s.m_detection, in.detection);
    return x.error;
}

void UpdateFromTrackbars(ParametersSettings& s) {
    auto val = [&](Trackbar t) { return TrackbarValue(t, s.trackbarPos[static_cast<int>(t)]); };
    s.m_upperThreshold = val(Trackbar::Upper);
    s.m_lowerThreshold = val(Trackbar::Lower);
    s.m_predictScale = val(Trackbar::PredictScale);
    s.m_updateHigh = val(Trackbar::UpdateHigh);
    s.m_updateLow = val(Trackbar::UpdateLow);
    s.m_filterStart = val(Trackbar::FilterStart);
    s.m_filterSpacing = val(Trackbar::FilterSpacing);
    s.m_filterValue = val(Trackbar::FilterValue);
    s.m_threshold = val(Trackbar::Threshold);
    s.m_pathologyLevel = val(Trackbar::Pathology);
}

void SelectRule(ParametersSettings& s, Rule r) {
    s.m_bHard = r == Rule::Hard;
    s.m_bSoft = r == Rule::Soft;
    s.m_bSemiSoft = r == Rule::SemiSoft;
    s.m_bGarrote = r == Rule::Garrote;
}

void SelectArith(ParametersSettings& s, Arith a) {
    switch (a) {
    case Arith::Or: s.m_bArithOr = 1; s.m_bArithAnd = 0; s.m_linear = 0; break;
    case Arith::And: s.m_bArithAnd = 1; s.m_bArithOr = 0; s.m_linear = 0; break;
    // "Wylacz" sets its own flag; OR and AND are cleared.
    case Arith::Off: s.m_bArithOff = 1; s.m_bArithAnd = s.m_bArithOr = 0; s.m_linear = 1; break;
    }
}

void SelectFilter(ParametersSettings& s, int index, const std::string& listText,
                  const std::string& description, int number) {
    s.m_filterIndex = index;
    s.m_filterName = listText;
    s.m_filterDescription = description;
    s.m_select = number;
}

} // namespace dornakell::settings
