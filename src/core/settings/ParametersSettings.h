#pragma once
// The parameter dialog's data ("Wybór parametrów"), kept as a plain struct so
// the desktop dialog only binds widgets to it and the command line fills the
// same struct. Both analyses read it at the moment they need a value and write
// their results (image name, min/max, MSE, PSNR, progress) back into it.
//
// Each setting is declared once, as a row of the settings table below: the
// defaults of a fresh object, the values after the dialog's command and its
// initialisation (ApplyInitialValues), the exchange and the options all come
// from it.
#include <optional>
#include <string>
#include <vector>

namespace dornakell::settings {

// One of the ten trackbars, in the order the dialog binds them (their ids,
// ranges and scales are in the trackbar table of ParametersSettings.cpp).
enum class Trackbar {
    Pathology, Threshold, FilterValue, FilterSpacing, FilterStart,
    UpdateLow, UpdateHigh, PredictScale, Lower, Upper,
};
constexpr int kTrackbarCount = 10;

struct TrackbarInfo {
    Trackbar which;
    int controlId;
    int minPos, maxPos, startPos;
    int divisor;           // member = position / divisor
};
// The ten trackbars in binding order (index = static_cast<int>(Trackbar)).
const TrackbarInfo& TrackbarSpec(Trackbar t);
const TrackbarInfo* AllTrackbars();   // array of kTrackbarCount

// The member a setting is kept in: one of three pointer kinds, the others null.
struct ParametersSettings;
using IntMember = int ParametersSettings::*;
using RealMember = float ParametersSettings::*;
using TextMember = std::string ParametersSettings::*;

struct ParametersSettings {
    // The members of the settings table get their values from it (a fresh
    // object's column); the state below is not in the table.
    ParametersSettings();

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
    int m_filterIndex = 0;          // combo 1072's selected item (0-based)

    // The settings of the table (ranges, controls, options, defaults there),
    // in exchange order.
    int m_secondMoments{}, m_firstMoments{}, m_levels{};
    float m_upperThreshold{}, m_lowerThreshold{}, m_predictScale{};
    int m_circular{}, m_linear{}, m_mallat{}, m_scaleImage{}, m_showTransform{}, m_gradients{};
    std::string m_imageName;
    int m_thresholdOn{};
    std::string m_maxText, m_minText;
    float m_updateHigh{}, m_updateLow{};
    int m_allInOne{};
    float m_mse{};
    std::string m_psnrText;
    float m_filterStart{}, m_filterSpacing{}, m_filterValue{};
    int m_toFile{};
    float m_threshold{}, m_betaX{}, m_betaY{};
    int m_disjoint{};
    float m_pathologyLevel{};
    int m_pathologiesOnly{};
    std::string m_filterName, m_filterDescription;
    int m_classicLevels{}, m_select{}, m_infiltrations{}, m_microcalcifications{}, m_histEqualize{};
    float m_gamma{};
    int m_detection{};
};

// --- the settings table -----------------------------------------------------
// Every setting of the parameter dialog that the analyses read is one row of
// one table: its control, how the control holds it, its member, its range or
// trackbar, its command-line option and help, and its two defaults. The
// dialog's exchange, the command line's options, their usage text and the
// settings list of docs/cli.md are loops over it; a binding for another
// language can iterate it the same way (Settings(), SettingCount()).

enum class Kind {
    Int,     // edit box, whole number
    Real,    // edit box, float
    Text,    // edit box, plain text
    Check,   // check box, 0 or 1
    List,    // combo box text
    Choice,  // a radio group: no member of its own, the handlers set its flags
};
const char* KindName(Kind k);  // "int", "real", "text", "check", "list", "choice"

// How a setting appears on the command line.
enum class Option {
    None,    // not an option
    Value,   // --name VALUE, through the dialog's exchange
    Flag,    // --name sets 1
    Pair,    // --name sets 1, --no-name sets 0
    Choice,  // --name one of the row's choices
};

// The commands that take the settings as options.
enum class CliCommand { Lift, Classic };

struct Setting {
    const char* member;             // member name, e.g. "m_betaX"
    Kind kind;
    int controlId;                  // 0: set by a handler, not exchanged
    IntMember intMember = nullptr;  // Int, Check
    RealMember realMember = nullptr;  // Real
    TextMember textMember = nullptr;  // Text, List
    // The range the exchange validates (maximum length for Text); a value
    // outside it is refused with the framework's range text.
    bool ranged = false;
    double lo = 0, hi = 0;
    int trackbar = -1;              // index into AllTrackbars() of the trackbar that also sets it
    Option option = Option::None;
    const char* liftName = nullptr;     // option of `lift` without "--" (null: none)
    const char* classicName = nullptr;  // option of `classic`
    const char* metavar = nullptr;      // the value's name in the usage text
    const char* choices = nullptr;      // Choice: "hard|soft|semisoft|garrote"
    const char* label = "";             // the control's text or label in the dialog
    const char* help = "";              // what it does, for usage and docs
    double fresh = 0;                   // value of a freshly built object (numbers)
    const char* freshText = "";         // the same for texts
    bool reset = false;                 // set again when the dialog is opened ...
    double initial = 0;                 // ... to this
    const char* initialText = "";       // ... or this (m_imageName: the view's source path)
};

const Setting* Settings();  // the rows in exchange order
int SettingCount();
// The row of a member name (e.g. "m_betaX"), or null.
const Setting* FindSetting(const std::string& member);
int SettingIndex(const Setting& row);
// The row's option name for a command, or null.
const char* OptionName(const Setting& row, CliCommand c);
// The range a command-line value must lie in: the exchange's, else the
// trackbar's (member = position / divisor). False when there is none.
bool OptionRange(const Setting& row, double& lo, double& hi);

// Command 32808's starting values followed by OnInitDialog's (trackbars at
// their start positions, progress 0). imageName is the view's source path.
void ApplyInitialValues(ParametersSettings& s, const std::string& imageName);

// --- data exchange -------------------------------------------------------
// The one text exchanger: stores text into row's member as the dialog's data
// exchange reads its control (surrounding blanks ignored, whole text a number,
// a float compared as stored), or returns the framework's message and leaves
// the member as it was. A Check row takes "0" as clear and anything else as
// checked. With limits, the value must also lie in lo ... hi (the command
// line's trackbar-backed options), refused with the framework's range text.
std::optional<std::string> ExchangeText(ParametersSettings& s, const Setting& row, const std::string& text);
std::optional<std::string> ExchangeText(ParametersSettings& s, const Setting& row, const std::string& text,
                                        double lo, double hi);
// The message the framework shows when a value is outside lo ... hi.
std::string RangeMessage(const Setting& row, double lo, double hi);

// What the controls hold, by row of Settings() (edit boxes and the list as
// their text, check boxes "1" or "0"); a row left empty keeps its member.
struct ExchangeInput {
    std::vector<std::optional<std::string>> text = std::vector<std::optional<std::string>>(SettingCount());
    std::optional<std::string>& operator[](const char* member) { return text[SettingIndex(*FindSetting(member))]; }
};
// Stores the inputs into the members in exchange order and stops at the first
// value that fails: that member and all after it keep their old values.
// Returns the framework's message for the failing value, or nullopt;
// failedRow, when given, receives the failing row's index in Settings().
std::optional<std::string> StoreControls(ParametersSettings& s, const ExchangeInput& in,
                                         int* failedRow = nullptr);
// What a row's control shows for its member (the reverse exchange): numbers
// as the framework shows them, texts as they are, checks "1" or "0".
std::string ControlText(const ParametersSettings& s, const Setting& row);
// Floats are shown as the framework does ("%g" style).
std::string FloatText(float v);

// --- texts generated from the table -----------------------------------------
// The settings part of a command's usage text, one option per line (no
// line break after the last).
std::string OptionsUsage(CliCommand c);
// The settings list of docs/cli.md (Markdown, between its two markers).
std::string OptionsMarkdown();
inline const char* OptionsMarkdownBegin() { return "<!-- settings table: generated from settings/ParametersSettings.cpp -->"; }
inline const char* OptionsMarkdownEnd() { return "<!-- end of the settings table -->"; }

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
