/*
 * Drives the parameter dialog's settings and their command-line options from one table, so that
 * defaults, checks, display texts and help all come from the same rows. A row ties a
 * ParametersSettings member, through a member pointer, to its control, limits, option names and
 * default values. The constructor fills a new object from the fresh defaults, ApplyInitialValues
 * sets the values of a dialog being opened, and StoreControls then takes the typed texts through
 * Exchange, which checks each before storing it. Trackbars and radio groups stand beside this
 * path: UpdateFromTrackbars and the Select functions write members directly, without a check. The
 * tables are constant; the changing state lives in the ParametersSettings object passed in.
 */
#include "settings/ParametersSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "session/Texts.h"

namespace dornakell::settings {

namespace {
// The entries must stand in the order of the Trackbar enum, because TrackbarSpec and OptionRange
// index the array by the enum's value. The last three numbers are the highest position, the start
// position and the divisor that turns a position into a setting. Start position and the matching
// row's initial value have to agree: PredictScale starts at 100 with divisor 100, which is the 1
// that m_predictScale gets.
const TrackbarInfo kTrackbars[kTrackbarCount] = {
    {Trackbar::Pathology, 1104, 0, 500, 220, 1},
    {Trackbar::Threshold, 1098, 0, 255, 0, 1},
    {Trackbar::FilterValue, 1095, 0, 20, 10, 10},
    {Trackbar::FilterSpacing, 1093, 0, 20, 10, 10},
    {Trackbar::FilterStart, 1091, 0, 20, 10, 10},
    {Trackbar::UpdateLow, 1088, 0, 255, 0, 100},
    {Trackbar::UpdateHigh, 1087, 0, 255, 0, 100},
    {Trackbar::PredictScale, 1086, 0, 255, 100, 100},
    {Trackbar::Lower, 1043, 0, 255, 0, 10},
    {Trackbar::Upper, 1041, 0, 255, 0, 10},
};

using P = ParametersSettings;
// Rows hold the trackbar as a plain int so that a negative number can mean that the row has none;
// OptionRange and UpdateFromTrackbars test for that.
constexpr int Bar(Trackbar t) { return static_cast<int>(t); }
// Used as both the fresh and the initial text, so a new object and a newly opened dialog describe
// the filter 1.Silva in the same words.
constexpr const char* kSilvaDescription = "Biortogonal filter , analysis size: 6 , synthesis size: 6";

// The table. Rows with a control are exchanged in this order (the dialog's
// DoDataExchange order); "reset" rows are set again when the dialog opens.
// initialText null: the view's source path.
const Setting kSettings[] = {
    {.member = "m_secondMoments", .kind = Kind::Int, .controlId = 1047, .intMember = &P::m_secondMoments,
     .ranged = true, .lo = 0, .hi = 100, .option = Option::Value, .liftName = "Nt", .metavar = "n",
     .label = "Liczba Drugich Momentów Zaniku", .help = "Nt, number of second vanishing moments",
     .fresh = 4, .reset = true, .initial = 4},
    {.member = "m_firstMoments", .kind = Kind::Int, .controlId = 1046, .intMember = &P::m_firstMoments,
     .ranged = true, .lo = 0, .hi = 20, .option = Option::Value, .liftName = "N", .metavar = "n",
     .label = "Liczba Pierwszych Momentów Zaniku", .help = "N, number of first vanishing moments",
     .fresh = 2, .reset = true, .initial = 2},
    {.member = "m_levels", .kind = Kind::Int, .controlId = 1034, .intMember = &P::m_levels,
     .ranged = true, .lo = 0, .hi = 1000, .option = Option::Value, .liftName = "levels",
     .classicName = "lifting-levels", .metavar = "n", .label = "Ilość poziomów dekompozycji",
     .help = "maximum number of lifting levels", .fresh = 4, .reset = true, .initial = 4},
    {.member = "m_upperThreshold", .kind = Kind::Real, .controlId = 1050, .realMember = &P::m_upperThreshold,
     .trackbar = Bar(Trackbar::Upper), .option = Option::Value, .liftName = "upper", .metavar = "T1",
     .label = "Górny Próg", .help = "upper threshold of the coefficient thresholding", .reset = true},
    {.member = "m_lowerThreshold", .kind = Kind::Real, .controlId = 1051, .realMember = &P::m_lowerThreshold,
     .trackbar = Bar(Trackbar::Lower), .option = Option::Value, .liftName = "lower", .metavar = "T2",
     .label = "Dolny Próg", .help = "lower threshold (semi-soft rule)", .reset = true},
    {.member = "m_predictScale", .kind = Kind::Real, .controlId = 1002, .realMember = &P::m_predictScale,
     .trackbar = Bar(Trackbar::PredictScale), .option = Option::Value, .liftName = "predict-scale",
     .metavar = "P", .label = "Faza PREDICT", .help = "multiplier of every prediction", .reset = true,
     .initial = 1},
    {.member = "m_circular", .kind = Kind::Check, .controlId = 1054, .intMember = &P::m_circular,
     .option = Option::Flag, .liftName = "circular", .label = "Circular",
     .help = "circular scaling of detail coefficients", .reset = true},
    {.member = "m_linear", .kind = Kind::Check, .controlId = 1053, .intMember = &P::m_linear,
     .option = Option::Pair, .liftName = "linear", .label = "Linear",
     .help = "linear scaling of detail coefficients", .reset = true, .initial = 1},
    {.member = "m_mallat", .kind = Kind::Check, .controlId = 1058, .intMember = &P::m_mallat,
     .option = Option::Pair, .liftName = "mallat", .label = "Format Mallat'a ",
     .help = "Mallat layout of the coefficients", .reset = true, .initial = 1},
    {.member = "m_scaleImage", .kind = Kind::Check, .controlId = 1066, .intMember = &P::m_scaleImage,
     .option = Option::Flag, .liftName = "scale-image", .label = "Skaluj obraz",
     .help = "rescale the coefficient plane", .reset = true},
    {.member = "m_showTransform", .kind = Kind::Check, .controlId = 1078, .intMember = &P::m_showTransform,
     .option = Option::Pair, .liftName = "show-transform", .label = "Pokaż Trans.",
     .help = "show the coefficient image", .reset = true, .initial = 1},
    {.member = "m_gradients", .kind = Kind::Check, .controlId = 1079, .intMember = &P::m_gradients,
     .option = Option::Flag, .liftName = "gradients", .label = "Gradienty",
     .help = "gradient step on the reconstruction"},
    // The image name is a full path and is shown whole: its length is not
    // held against it, so a deep folder never blocks a run.
    {.member = "m_imageName", .kind = Kind::Text, .controlId = 1083, .textMember = &P::m_imageName,
     .label = "Obrabiany Obraz:", .help = "name of the analysed image", .reset = true, .initialText = nullptr},
    {.member = "m_thresholdOn", .kind = Kind::Check, .controlId = 1084, .intMember = &P::m_thresholdOn,
     .label = "On/Off", .help = "thresholding in Mallat layout", .reset = true},
    {.member = "m_maxText", .kind = Kind::Text, .controlId = 1000, .textMember = &P::m_maxText,
     .label = "Max:", .help = "largest coefficient", .reset = true, .initialText = "0"},
    {.member = "m_minText", .kind = Kind::Text, .controlId = 1001, .textMember = &P::m_minText,
     .label = "Min:", .help = "smallest coefficient", .reset = true, .initialText = "0"},
    {.member = "m_updateHigh", .kind = Kind::Real, .controlId = 1003, .realMember = &P::m_updateHigh,
     .trackbar = Bar(Trackbar::UpdateHigh), .option = Option::Value, .liftName = "update-high",
     .metavar = "H", .label = "Faza UPDATE", .help = "upper bound of the boosted update-weight band",
     .reset = true},
    {.member = "m_updateLow", .kind = Kind::Real, .controlId = 1004, .realMember = &P::m_updateLow,
     .trackbar = Bar(Trackbar::UpdateLow), .option = Option::Value, .liftName = "update-low",
     .metavar = "L", .label = "Faza UPDATE", .help = "lower bound (negated) of that band", .reset = true},
    {.member = "m_allInOne", .kind = Kind::Check, .controlId = 1089, .intMember = &P::m_allInOne,
     .label = "Pokaż Wszystko w jednym oknie", .help = "show results in the analysing window"},
    {.member = "m_mse", .kind = Kind::Real, .controlId = 1005, .realMember = &P::m_mse, .label = "MSE",
     .help = "mean squared error of the reconstruction", .reset = true},
    {.member = "m_psnrText", .kind = Kind::Text, .controlId = 1090, .textMember = &P::m_psnrText,
     .ranged = true, .lo = 0, .hi = 100, .label = "PSNR", .help = "peak signal-to-noise ratio",
     .reset = true, .initialText = "---------"},
    {.member = "m_filterStart", .kind = Kind::Real, .controlId = 1092, .realMember = &P::m_filterStart,
     .trackbar = Bar(Trackbar::FilterStart), .option = Option::Value, .liftName = "filter-start",
     .metavar = "S1", .label = "Skaluj Współczynniki Filtrów",
     .help = "scale of the first interpolation position", .reset = true, .initial = 1},
    {.member = "m_filterSpacing", .kind = Kind::Real, .controlId = 1094, .realMember = &P::m_filterSpacing,
     .trackbar = Bar(Trackbar::FilterSpacing), .option = Option::Value, .liftName = "filter-spacing",
     .metavar = "S2", .label = "Skaluj Współczynniki Filtrów", .help = "scale of the interpolation spacing",
     .reset = true, .initial = 1},
    {.member = "m_filterValue", .kind = Kind::Real, .controlId = 1096, .realMember = &P::m_filterValue,
     .trackbar = Bar(Trackbar::FilterValue), .option = Option::Value, .liftName = "filter-value",
     .metavar = "S3", .label = "Skaluj Współczynniki Filtrów", .help = "scale of the interpolated values",
     .reset = true, .initial = 1},
    {.member = "m_toFile", .kind = Kind::Check, .controlId = 1097, .intMember = &P::m_toFile,
     .option = Option::Flag, .liftName = "to-file", .label = "Do Pliku",
     .help = "write the coefficients as text (in_place.m, into the result folder)"},
    {.member = "m_threshold", .kind = Kind::Real, .controlId = 1045, .realMember = &P::m_threshold,
     .trackbar = Bar(Trackbar::Threshold), .option = Option::Value, .liftName = "mallat-threshold",
     .metavar = "T", .label = "Wybierz Próg",
     .help = "threshold of the Mallat thresholding; the option also checks \"On/Off\"", .reset = true},
    {.member = "m_betaX", .kind = Kind::Real, .controlId = 1100, .realMember = &P::m_betaX, .ranged = true,
     .lo = -10, .hi = 10, .option = Option::Value, .liftName = "beta-x", .metavar = "B",
     .label = "Współczynnik beta (kier. X)", .help = "scaling factor along X", .reset = true, .initial = 1.2},
    {.member = "m_betaY", .kind = Kind::Real, .controlId = 1101, .realMember = &P::m_betaY, .ranged = true,
     .lo = -10, .hi = 10, .option = Option::Value, .liftName = "beta-y", .metavar = "B",
     .label = "Współczynnik beta (kier. Y)", .help = "scaling factor along Y", .reset = true, .initial = 1.2},
    {.member = "m_disjoint", .kind = Kind::Check, .controlId = 1102, .intMember = &P::m_disjoint,
     .option = Option::Flag, .liftName = "disjoint", .label = "Disjoint",
     .help = "one-level transform into separate subbands"},
    {.member = "m_pathologyLevel", .kind = Kind::Real, .controlId = 1105, .realMember = &P::m_pathologyLevel,
     .trackbar = Bar(Trackbar::Pathology), .option = Option::Value, .liftName = "pathologies",
     .metavar = "P", .label = "Wybierz tylko Patologie",
     .help = "level of \"Wybierz tylko Patologie\"; the option also checks it", .reset = true,
     .initial = 220},
    {.member = "m_pathologiesOnly", .kind = Kind::Check, .controlId = 1103, .intMember = &P::m_pathologiesOnly,
     .label = "Wybierz tylko Patologie", .help = "keep only pathologies in the reconstruction", .reset = true},
    {.member = "m_filterName", .kind = Kind::List, .controlId = 1072, .textMember = &P::m_filterName,
     .label = "Transformata Waveletowa Klasyczna", .help = "text of the selected classical filter",
     .freshText = "1.Silva", .reset = true, .initialText = "1.Silva"},
    {.member = "m_filterDescription", .kind = Kind::Text, .controlId = 1073,
     .textMember = &P::m_filterDescription, .label = "Transformata Waveletowa Klasyczna",
     .help = "description of the selected filter", .freshText = kSilvaDescription, .reset = true,
     .initialText = kSilvaDescription},
    {.member = "m_classicLevels", .kind = Kind::Int, .controlId = 1074, .intMember = &P::m_classicLevels,
     .ranged = true, .lo = 0, .hi = 100, .option = Option::Value, .liftName = "classic-levels",
     .classicName = "levels", .metavar = "L", .label = "Liczba Poziomow Dekompozycji",
     .help = "levels of the classical transform", .fresh = 2, .reset = true, .initial = 2},
    // Set by the filter list's handler; the option selects the list's item.
    {.member = "m_select", .kind = Kind::Int, .controlId = 0, .intMember = &P::m_select, .ranged = true,
     .lo = 1, .hi = 42, .option = Option::Value, .classicName = "bank", .metavar = "N",
     .label = "Transformata Waveletowa Klasyczna", .help = "number of the classical filter bank (see banks)",
     .fresh = 1, .reset = true, .initial = 1},
    {.member = "m_infiltrations", .kind = Kind::Check, .controlId = 1108, .intMember = &P::m_infiltrations,
     .option = Option::Pair, .classicName = "infiltrations", .label = "Nacieki", .help = "infiltration search",
     .reset = true, .initial = 1},
    {.member = "m_microcalcifications", .kind = Kind::Check, .controlId = 1110,
     .intMember = &P::m_microcalcifications, .option = Option::Flag, .classicName = "microcalcifications",
     .label = "Mikrozwapnienia", .help = "microcalcification step", .reset = true},
    {.member = "m_histEqualize", .kind = Kind::Check, .controlId = 1123, .intMember = &P::m_histEqualize,
     .option = Option::Flag, .liftName = "equalize-coefficients", .label = "Wyrównanie Histogramu Wsp",
     .help = "coefficient equalisation"},
    {.member = "m_gamma", .kind = Kind::Real, .controlId = 1106, .realMember = &P::m_gamma, .ranged = true,
     .lo = 0, .hi = 1, .option = Option::Value, .liftName = "gamma", .metavar = "G",
     .label = "Parametry skalowania", .help = "gamma of \"Skaluj obraz\"", .reset = true},
    {.member = "m_detection", .kind = Kind::Check, .controlId = 1109, .intMember = &P::m_detection,
     .option = Option::Pair, .classicName = "detection", .label = "Wykrywanie",
     .help = "coefficient activity screening", .reset = true, .initial = 1},
    // The radio groups: their handlers set the flags (SelectRule, SelectArith).
    {.member = "rule", .kind = Kind::Choice, .controlId = 1006, .option = Option::Choice,
     .liftName = "threshold", .choices = "hard|soft|semisoft|garrote", .label = "Progowania",
     .help = "thresholding rule, as its radio button is clicked (semisoft with its reminder)"},
    {.member = "arith", .kind = Kind::Choice, .controlId = 1117, .option = Option::Choice, .liftName = "arith",
     .choices = "or|and|off", .label = "Arytmetyka Obrazów",
     .help = "image arithmetic, as its radio button is clicked: or and and clear \"Linear\", off checks it"},
};
// Taken from the array itself, so a new row is counted without further edits. StoreControls
// indexes its input by row, so that input needs an entry for each row counted here.
constexpr int kSettingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);

// Cuts blanks at both ends and keeps those inside. For " 12 " the first kept index is 1 and the
// last is 2, so two characters from index 1 remain. A text of blanks alone has no first index and
// gives an empty string, which the number parsers then refuse.
std::string Trim(const std::string& t) {
    size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

// Sets a row's member from a number or a text (the table's defaults).
void SetDefault(ParametersSettings& s, const Setting& r, double number, const char* text) {
    // A row other than a Choice has exactly one of the three member pointers set, so one of these
    // assignments takes effect. Choice rows have none and pass through unchanged.
    if (r.intMember) s.*r.intMember = static_cast<int>(number);
    if (r.realMember) s.*r.realMember = static_cast<float>(number);
    // A text row must come with a non-null text, since a std::string cannot be assigned from a
    // null pointer. That is why ApplyInitialValues handles the null initialText of m_imageName
    // before it gets here.
    if (r.textMember) s.*r.textMember = text;
}
} // namespace

const TrackbarInfo& TrackbarSpec(Trackbar t) { return kTrackbars[static_cast<int>(t)]; }
// Points at the first of kTrackbarCount entries, in enum order.
const TrackbarInfo* AllTrackbars() { return kTrackbars; }

const Setting* Settings() { return kSettings; }
int SettingCount() { return kSettingCount; }
// Works by pointer distance, so the row must be a reference into the table itself, as Settings()
// or FindSetting() hands out. A copied Setting would give a meaningless index.
int SettingIndex(const Setting& row) { return static_cast<int>(&row - kSettings); }

// Compares the exact member name, case included, row by row. The pointer returned refers to the
// static table, so it stays valid and can be passed to SettingIndex.
const Setting* FindSetting(const std::string& member) {
    for (const Setting& r : kSettings)
        if (member == r.member) return &r;
    // No row has that name; the caller has to test for null before using the result.
    return nullptr;
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Int: return "int";
    case Kind::Real: return "real";
    case Kind::Text: return "text";
    case Kind::Check: return "check";
    case Kind::List: return "list";
    case Kind::Choice: return "choice";
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler
    // that checks enum switches can point out a newly added kind.
    return "";
}

// The same word can mean different rows for the two commands: "levels" is m_levels for lift but
// m_classicLevels for classic, where m_levels is called "lifting-levels". A null result means that
// the row offers no option for that command, so callers test it before building text.
const char* OptionName(const Setting& row, CliCommand c) {
    return c == CliCommand::Lift ? row.liftName : row.classicName;
}

// A row's own limits win; otherwise the range is what its trackbar can reach. With neither, the
// result is false and lo and hi are left as the caller set them.
bool OptionRange(const Setting& row, double& lo, double& hi) {
    if (row.ranged) {
        lo = row.lo;
        hi = row.hi;
        return true;
    }
    if (row.trackbar < 0) return false;
    const TrackbarInfo& t = kTrackbars[row.trackbar];
    // The cast comes before the division so that fractions survive: the Lower bar ends at 255 with
    // divisor 10, which must give 25.5 and not 25.
    lo = static_cast<double>(t.minPos) / t.divisor;
    hi = static_cast<double>(t.maxPos) / t.divisor;
    return true;
}

// Uses the fresh values, not the initial ones of a dialog opening. Members that have no row, such
// as the rule flags and trackbar positions, are not touched by this loop.
ParametersSettings::ParametersSettings() {
    for (const Setting& r : kSettings) SetDefault(*this, r, r.fresh, r.freshText);
}

// Divides in double and rounds once to float, so position 37 of the Lower bar gives the float
// nearest 3.7. The position is not clamped to the bar's limits.
float TrackbarValue(Trackbar t, int position) {
    const TrackbarInfo& i = TrackbarSpec(t);
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(i.divisor));
}

void ApplyInitialValues(ParametersSettings& s, const std::string& imageName) {
    for (const Setting& r : kSettings) {
        // Rows without reset, such as m_gradients, m_toFile and m_disjoint, keep what the user
        // last chose when the dialog is opened again.
        if (!r.reset) continue;
        // A text row with a null initialText takes the image's name instead of a fixed default.
        if (r.textMember && !r.initialText) s.*r.textMember = imageName;
        else SetDefault(s, r, r.initial, r.initialText);
    }
    // OR and AND keep their flags; the list shows its first item.
    s.m_bArithOff = 1;
    // Index 0 belongs with the m_select of 1 and the "1.Silva" texts that the loop has just
    // stored; the four describe one filter and have to change together.
    s.m_filterIndex = 0;
    // Sets the positions to match the values stored above. Without this, the next
    // UpdateFromTrackbars would overwrite those values with ones from the previous positions.
    for (int k = 0; k < kTrackbarCount; ++k) s.trackbarPos[k] = kTrackbars[k].startPos;
    s.m_progress = 0;
}

std::string RangeMessage(const Setting& row, double lo, double hi) {
    // For a text the upper limit is a length, so lo plays no part in the message.
    if (row.kind == Kind::Text) return texts::MaxChars(static_cast<int>(hi));
    if (row.kind == Kind::Int) return texts::RangeInt(static_cast<long long>(lo), static_cast<long long>(hi));
    return texts::RangeDouble(lo, hi);
}

// Six significant digits hide the rounding of float: the stored 1.2 is really about 1.20000005 but
// shows as "1.2". A value with more digits does not survive being shown and read back, as
// 0.1234567 returns as 0.123457.
std::string FloatText(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
    return buf;
}

namespace {
// One edit text read as the framework's exchange reads it: the whole text
// (blanks around it aside) must be a number, an integer in long long's range.
std::optional<long long> ParseIntText(const std::string& text) {
    std::string t = Trim(text);
    // Must come before the conversion: strtoll on an empty text stops at the terminator at once,
    // which would pass the check below and count as 0.
    if (t.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // Anything left after the digits refuses the whole text, so "12abc", "3.5" and "0x10" are not
    // integers. A text without any digit fails here too, because the end pointer then stays on its
    // first character.
    if (*end != '\0' || errno == ERANGE) return std::nullopt;
    return v;
}

// Works like ParseIntText, but strtod also accepts words such as "inf" and "nan", hence the extra
// finite test. The decimal point it expects is that of the current C locale.
std::optional<double> ParseRealText(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Returns nothing on success and the message to show on failure. The member is written only after
// its checks have passed, so a refused text leaves the old setting in place.
std::optional<std::string> Exchange(ParametersSettings& s, const Setting& r, const std::string& text,
                                    bool ranged, double lo, double hi) {
    switch (r.kind) {
    case Kind::Int: {
        auto v = ParseIntText(text);
        if (!v) return std::string(texts::NotAnInteger());
        // The limits are tested on the long long, before it is narrowed to int. For m_levels the
        // text "5000000000" therefore gets the message for 0 to 1000 instead of being cut down to
        // some other number.
        if (ranged && (*v < lo || *v > hi)) return RangeMessage(r, lo, hi);
        s.*r.intMember = static_cast<int>(*v);
        return std::nullopt;
    }
    case Kind::Real: {
        auto v = ParseRealText(text);
        if (!v) return std::string(texts::NotANumber());
        // The float as stored is what is compared: "10.0000001" is 10.
        const float stored = static_cast<float>(*v);
        if (ranged) {
            // An infinite float falls outside finite limits, so it needs no test of its own in
            // this branch.
            if (stored < lo || stored > hi) return RangeMessage(r, lo, hi);
        } else if (!std::isfinite(stored)) {
            // A finite double can still be too large for a float: "1e39" becomes infinite when
            // stored. Rows without limits have to catch that here.
            return std::string(texts::NotANumber());
        }
        s.*r.realMember = stored;
        return std::nullopt;
    }
    case Kind::Text:
    case Kind::List:
        // The length is counted in bytes, so a letter encoded in two bytes counts twice. The text
        // is stored as given, with its outer blanks.
        if (ranged && text.size() > static_cast<size_t>(hi)) return RangeMessage(r, lo, hi);
        s.*r.textMember = text;
        return std::nullopt;
    // Only the exact text "0" clears the box; any other text, even an empty one, checks it.
    case Kind::Check: s.*r.intMember = text != "0"; return std::nullopt;
    // A radio group has no member of its own; SelectRule and SelectArith set its flags.
    case Kind::Choice: return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> ExchangeText(ParametersSettings& s, const Setting& row, const std::string& text) {
    // Uses only the row's own limits. Trackbar rows have none, so a typed 30 is accepted for
    // m_lowerThreshold although its bar ends at 25.5.
    return Exchange(s, row, text, row.ranged, row.lo, row.hi);
}

std::optional<std::string> ExchangeText(ParametersSettings& s, const Setting& row, const std::string& text,
                                        double lo, double hi) {
    // Applies the caller's limits even to a row without its own, for example those that
    // OptionRange derives from a trackbar. The row's own limits are then ignored.
    return Exchange(s, row, text, true, lo, hi);
}

std::optional<std::string> StoreControls(ParametersSettings& s, const ExchangeInput& in, int* failedRow) {
    // Goes through the rows in table order and stops at the first bad text. Rows before it are
    // already stored and later ones are untouched, so after a failure the object can hold a mix of
    // new and old values.
    for (const Setting& r : kSettings) {
        const auto& t = in.text[SettingIndex(r)];
        // m_select has control 0 and is skipped, as are the radio groups. A control without a text
        // in the input leaves its member as it was.
        if (r.controlId == 0 || r.kind == Kind::Choice || !t) continue;
        if (auto error = ExchangeText(s, r, *t)) {
            // Written only on failure, so the caller must look at the returned error first. The
            // index fits Settings() and leads back to the control to correct.
            if (failedRow) *failedRow = SettingIndex(r);
            return error;
        }
    }
    return std::nullopt;
}

// The counterpart of ExchangeText: its "1" and "0" for a check box are read back unchanged, while
// a real value is limited to the digits that FloatText keeps.
std::string ControlText(const ParametersSettings& s, const Setting& r) {
    switch (r.kind) {
    case Kind::Int: return std::to_string(s.*r.intMember);
    case Kind::Check: return s.*r.intMember ? "1" : "0";
    case Kind::Real: return FloatText(s.*r.realMember);
    case Kind::Text:
    case Kind::List: return s.*r.textMember;
    case Kind::Choice: return {};
    }
    return {};
}

namespace {
// "0..25.5" as the usage text writes a range.
std::string RangeText(const Setting& r) {
    double lo = 0, hi = 0;
    // A row with no limits and no trackbar gives an empty text, which the callers take as a sign
    // to leave the range out.
    if (!OptionRange(r, lo, hi)) return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%g..%g", lo, hi);
    return buf;
}

// Builds a new string in one pass, so inserted text is not searched again. That matters for
// turning "|" into "\|", where the replacement contains the character being replaced.
std::string Replace(std::string s, char from, const char* to) {
    std::string out;
    for (char c : s) {
        if (c == from) out += to;
        else out += c;
    }
    return out;
}

// The option as it is written: "--beta-x B", "--linear|--no-linear", "--threshold hard|soft|...".
std::string OptionForm(const Setting& r, const char* name) {
    std::string n = std::string("--") + name;
    switch (r.option) {
    // Value rows need a metavar and Choice rows their choices, since both are appended here. A
    // Flag falls to the default and is written as its bare name.
    case Option::Value: return n + " " + r.metavar;
    case Option::Pair: return n + "|--no-" + name;
    case Option::Choice: return n + " " + r.choices;
    default: return n;
    }
}

std::string DefaultText(const Setting& r) {
    if (r.kind == Kind::Choice) return "";
    // Shows what the user meets on opening the dialog: the initial value for a row that is reset,
    // otherwise the fresh one, marked as kept because later openings do not restore it.
    const double number = r.reset ? r.initial : r.fresh;
    const char* text = r.reset ? r.initialText : r.freshText;
    std::string shown;
    // The null text of m_imageName is put into words here, in line with what ApplyInitialValues
    // does with it.
    if (r.textMember) shown = text ? std::string("\"") + text + "\"" : "the image's path";
    else if (r.kind == Kind::Check) shown = number ? "checked" : "clear";
    else shown = FloatText(static_cast<float>(number));
    return r.reset ? shown : shown + " (kept)";
}
} // namespace

std::string OptionsUsage(CliCommand c) {
    std::string out;
    for (const Setting& r : kSettings) {
        const char* name = OptionName(r, c);
        // Skips rows that the chosen command does not offer, so the lift and classic lists differ.
        if (!name || r.option == Option::None) continue;
        std::string line = "  " + OptionForm(r, name);
        const std::string range = RangeText(r);
        if (!range.empty()) line += " (" + range + ")";
        // A finished line reads, for instance, "  --beta-x B (-10..10)  scaling factor along X".
        line += "  " + std::string(r.help);
        // The newline goes before each line but the first, so the text ends without one.
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

std::string OptionsMarkdown() {
    std::string out = "| `lift` | `classic` | dialog control | kind | range | on opening | what it sets |\n"
                      "|---|---|---|---|---|---|---|\n";
    // A bare "|" would end the table cell even inside backticks, so "--linear|--no-linear" needs
    // its bar escaped. A null name gives an empty cell.
    auto cell = [](const Setting& r, const char* name) {
        return name ? "`" + Replace(OptionForm(r, name), '|', "\\|") + "`" : std::string();
    };
    for (const Setting& r : kSettings) {
        if (r.option == Option::None) continue;
        // m_select is the one option row without a control; its value comes from the selection in
        // list 1072, which is named instead.
        std::string control = r.controlId ? std::to_string(r.controlId) : std::string("(list 1072)");
        if (*r.label) control += std::string(" \"") + r.label + "\"";
        std::string range = RangeText(r);
        // A range on a row without its own limits can only have come from its trackbar, and the
        // mark tells the reader so.
        if (!range.empty() && !r.ranged) range += " (trackbar)";
        // The cells must follow the order of the header above. Help and default texts go in
        // unescaped, so they must not contain a "|".
        out += "| " + cell(r, r.liftName) + " | " + cell(r, r.classicName) + " | " + control + " | " +
               KindName(r.kind) + " | " + Replace(range, '|', "\\|") + " | " + DefaultText(r) + " | " +
               r.help + " |\n";
    }
    return out;
}

void UpdateFromTrackbars(ParametersSettings& s) {
    // Overwrites each trackbar row's member, including a value typed in its edit field. The caller
    // must bring trackbarPos up to date first, and a row with a trackbar must be a Real row,
    // because realMember is used without a test.
    for (const Setting& r : kSettings)
        if (r.trackbar >= 0)
            s.*r.realMember = TrackbarValue(static_cast<Trackbar>(r.trackbar), s.trackbarPos[r.trackbar]);
}

void SelectRule(ParametersSettings& s, Rule r) {
    // All four flags are written at each call, so choosing one rule clears the others.
    s.m_bHard = r == Rule::Hard;
    s.m_bSoft = r == Rule::Soft;
    s.m_bSemiSoft = r == Rule::SemiSoft;
    s.m_bGarrote = r == Rule::Garrote;
}

void SelectArith(ParametersSettings& s, Arith a) {
    switch (a) {
    // Or and And leave m_bArithOff alone, so the 1 set by ApplyInitialValues remains beside the
    // chosen flag. m_linear changes as well, so calling this after StoreControls replaces the
    // state read from the "Linear" box.
    case Arith::Or: s.m_bArithOr = 1; s.m_bArithAnd = 0; s.m_linear = 0; break;
    case Arith::And: s.m_bArithAnd = 1; s.m_bArithOr = 0; s.m_linear = 0; break;
    // "Wylacz" sets its own flag; OR and AND are cleared.
    case Arith::Off: s.m_bArithOff = 1; s.m_bArithAnd = s.m_bArithOr = 0; s.m_linear = 1; break;
    }
}

void SelectFilter(ParametersSettings& s, int index, const std::string& listText,
                  const std::string& description, int number) {
    // Keeps list position, shown texts and bank number in step. The position counts from 0 while
    // the number is the bank's own, from 1 to 42 in the table; it is stored here without a range
    // check.
    s.m_filterIndex = index;
    s.m_filterName = listText;
    s.m_filterDescription = description;
    s.m_select = number;
}

} // namespace dornakell::settings
