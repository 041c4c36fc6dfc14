#pragma once
// The parameter dialog's data ("Wybór parametrów"), kept as a plain struct so
// the desktop dialog only binds widgets to it and the command line fills the
// same struct. Both analyses read it at the moment they need a value and write
// their results (image name, min/max, MSE, PSNR, progress) back into it.
//
// Member defaults are the values of a freshly built object; ApplyInitialValues
// gives the values after the dialog's command and its initialisation.
#include <optional>
#include <string>

namespace dornakell::settings {

// One of the ten trackbars, in the order the dialog binds them.
enum class Trackbar {
    Pathology,      // 1104: 0..500, start 220, / 1  -> m_pathologyLevel
    Threshold,      // 1098: 0..255, start 0,   / 1  -> m_threshold
    FilterValue,    // 1095: 0..20,  start 10,  / 10 -> m_filterValue
    FilterSpacing,  // 1093: 0..20,  start 10,  / 10 -> m_filterSpacing
    FilterStart,    // 1091: 0..20,  start 10,  / 10 -> m_filterStart
    UpdateLow,      // 1088: 0..255, start 0,   / 100 -> m_updateLow
    UpdateHigh,     // 1087: 0..255, start 0,   / 100 -> m_updateHigh
    PredictScale,   // 1086: 0..255, start 100, / 100 -> m_predictScale
    Lower,          // 1043: 0..255, start 0,   / 10 -> m_lowerThreshold
    Upper,          // 1041: 0..255, start 0,   / 10 -> m_upperThreshold
};
constexpr int kTrackbarCount = 10;

struct TrackbarInfo {
    Trackbar which;
    int controlId;
    int minPos, maxPos, startPos;
    int divisor;           // member = position / divisor
    const char* member;    // member name (for messages and option tables)
};
// The ten trackbars in binding order (index = static_cast<int>(Trackbar)).
const TrackbarInfo& TrackbarSpec(Trackbar t);
const TrackbarInfo* AllTrackbars();   // array of kTrackbarCount

struct ParametersSettings {
    // Image arithmetic and thresholding rule flags (set only by the radio
    // handlers below, never by the check marks).
    int m_bArithOff = 1;
    int m_bHard = 0;
    int m_bSoft = 0;
    int m_bSemiSoft = 0;
    int m_bGarrote = 0;
    int m_bArithAnd = 0;
    int m_bArithOr = 0;

    // Progress bar 1111 (range 0..255).
    int m_progress = 0;
    // Trackbar positions (the controls' state, in Trackbar order).
    int trackbarPos[kTrackbarCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // Parameter members in declaration (= exchange) order.
    int m_secondMoments = 4;        // Nt, 0..100
    int m_firstMoments = 2;         // N, 0..20
    int m_levels = 4;               // 0..1000
    float m_upperThreshold = 0;
    float m_lowerThreshold = 0;
    float m_predictScale = 0;
    int m_circular = 0;
    int m_linear = 0;
    int m_mallat = 0;
    int m_scaleImage = 0;
    int m_showTransform = 0;
    int m_gradients = 0;
    std::string m_imageName;        // at most 128 characters
    int m_thresholdOn = 0;
    std::string m_maxText;
    std::string m_minText;
    float m_updateHigh = 0;
    float m_updateLow = 0;
    int m_allInOne = 0;
    float m_mse = 0;
    std::string m_psnrText;         // at most 100 characters
    float m_filterStart = 0;
    float m_filterSpacing = 0;
    float m_filterValue = 0;
    int m_toFile = 0;
    float m_threshold = 0;
    float m_betaX = 0;              // -10..10
    float m_betaY = 0;              // -10..10
    int m_disjoint = 0;
    float m_pathologyLevel = 0;
    int m_pathologiesOnly = 0;
    int m_filterIndex = 0;          // combo 1072's selected item (0-based)
    std::string m_filterName = "1.Silva";
    std::string m_filterDescription = "Biortogonal filter , analysis size: 6 , synthesis size: 6";
    int m_classicLevels = 2;        // 0..100
    int m_select = 1;               // 1..42
    int m_infiltrations = 0;
    int m_microcalcifications = 0;
    int m_histEqualize = 0;
    float m_gamma = 0;              // 0..1
    int m_detection = 0;
};

// Command 32808's starting values followed by OnInitDialog's (trackbars at
// their start positions, progress 0). imageName is the view's source path.
void ApplyInitialValues(ParametersSettings& s, const std::string& imageName);

// --- data exchange -------------------------------------------------------
// The validated edit fields.
enum class Field { SecondMoments, FirstMoments, Levels, ImageName, PsnrText, BetaX, BetaY,
                   ClassicLevels, Gamma };
struct FieldRange { double lo, hi; bool integer; };
// Range of a validated number (for the texts the maximum length as hi).
FieldRange RangeOf(Field f);
// The message the framework shows when the field's value is refused.
std::string RangeMessage(Field f);

// What the controls hold, one entry per member in exchange order: edit boxes
// as their text, check boxes as 0/1. An entry left empty keeps the member.
struct ExchangeInput {
    std::optional<std::string> secondMoments, firstMoments, levels, upperThreshold,
        lowerThreshold, predictScale;
    std::optional<int> circular, linear, mallat, scaleImage, showTransform, gradients;
    std::optional<std::string> imageName;
    std::optional<int> thresholdOn;
    std::optional<std::string> maxText, minText, updateHigh, updateLow;
    std::optional<int> allInOne;
    std::optional<std::string> mse, psnrText, filterStart, filterSpacing, filterValue;
    std::optional<int> toFile;
    std::optional<std::string> threshold, betaX, betaY;
    std::optional<int> disjoint;
    std::optional<std::string> pathologyLevel;
    std::optional<int> pathologiesOnly;
    std::optional<std::string> filterName, filterDescription, classicLevels;
    std::optional<int> infiltrations, microcalcifications, histEqualize;
    std::optional<std::string> gamma;
    std::optional<int> detection;
};
// Stores the inputs into the members in exchange order and stops at the first
// value that fails: that member and all after it keep their old values.
// Returns the framework's message for the failing value, or nullopt.
std::optional<std::string> StoreControls(ParametersSettings& s, const ExchangeInput& in);
// The controls' contents for the members (the reverse exchange): what each
// edit box shows. Floats are shown as the framework does ("%g" style).
std::string FloatText(float v);

// Parses one edit text as the framework's exchange would (whole text must be
// a number; ints in long range). Empty optional = not a number.
std::optional<long long> ParseIntText(const std::string& text);
std::optional<double> ParseRealText(const std::string& text);

// --- message handlers -------------------------------------------------------
// Trackbar update: read all ten positions and rewrite all ten members.
void UpdateFromTrackbars(ParametersSettings& s);
// Member value of a trackbar at a position (position / divisor, stored float).
float TrackbarValue(Trackbar t, int position);

enum class Rule { Hard, Soft, SemiSoft, Garrote };
// The radio handlers of "Progowania". SemiSoft's reminder is shown by the
// caller before calling (text SemiSoftReminder()).
void SelectRule(ParametersSettings& s, Rule r);
enum class Arith { Or, And, Off };
// "OR"/"AND" clear "Linear", "Wylacz" checks it again.
void SelectArith(ParametersSettings& s, Arith a);

// Filter selection: item index (0-based), its list text and the filter
// table's description and number for that text.
void SelectFilter(ParametersSettings& s, int index, const std::string& listText,
                  const std::string& description, int number);

// Reminder texts of the dialog.
inline const char* MallatReminder() {
    return "Pamiętaj o właczeniu Formatu Mallata. W przeciwnym razie nie da to efektu";
}
inline const char* MallatReminderCaption() { return "Uwaga"; }
inline const char* SemiSoftReminder() { return "Pamiętaj o dolnym progu"; }
// The file "&Close" deletes (in the private temporary folder).
inline const char* TempPgmName() { return "aaa.pgm"; }

} // namespace dornakell::settings
