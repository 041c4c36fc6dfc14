#pragma once
// The data, texts, presets and validation of the image operations' dialogs,
// without widgets: the desktop program's dialogs only display these and the
// command line validates its options with the same rules.
#include <optional>
#include <string>

namespace dornakell::ops {

// ---- Resize (dialog 130 "Nowy rozmiar ") -----------------------------------
struct ResizeValues {
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
};
inline constexpr int kResizeMin = 1;
inline constexpr int kResizeMax = 2500;
inline constexpr const char* kResizeCaption = "Nowy rozmiar ";
// Parses one edit field: a whole number 1 ... 2500. On failure the range
// message the dialog shows (texts::RangeInt(1, 2500)) is returned in error.
std::optional<int> ParseResizeField(const std::string& text, std::string* error = nullptr);
// The message when a value is outside 1 ... 2500 (the width is checked
// first, as the dialog exchanges it first), or nullopt when both are fine.
std::optional<std::string> ValidateResize(const ResizeValues& v);

// ---- Rotate (dialog 132 "Obrot obrazu") -------------------------------------
inline constexpr const char* kRotateCaption = "Obrot obrazu";
inline constexpr const char* kRotateGroup = "Wartosci katow";
inline constexpr const char* kRotateChoices[3] = {"90 Stopni", "180 Stopni", "270 Stopni"};
// m_nAngleChoice 0, 1, 2 -> 90, 180, 270 degrees.
inline int RotateDegrees(int choice) { return 90 * choice + 90; }

// ---- Palette creation type (dialog 134) -------------------------------------
inline constexpr const char* kPaletteTypeCaption = "Palette Creation Type";
inline constexpr const char* kPaletteTypeChoices[3] = {"Popularity", "Median Cut", "Fixed"};

// ---- Colour depth (dialog 135 "Ustawienie ilosci kolorow") ------------------
inline constexpr const char* kDepthCaption = "Ustawienie ilosci kolorow";
inline constexpr const char* kDepthChoices[4] = {"8-Bit", "16-Bit", "24-Bit", "32-Bit"};
// What the dialog shows for the current depth: the disabled button (-1 for
// none) and the preset selection (index 0 ... 3).
struct DepthDialogSetup {
    int disabled = -1;
    int preset = 0;
};
// nullopt for a depth the command refuses (1 bit: "Czy sa takie obrazki?")
// or that is not a picture depth.
std::optional<DepthDialogSetup> DepthDialogFor(int currentBits);
// Choice 0 ... 3 -> 8, 16, 24, 32 bits.
inline int DepthOfChoice(int choice) { return 8 * (choice + 1); }
inline constexpr const char* kNoSuchPicturesText = "Czy sa takie obrazki?";

// ---- Brightness (value-slider dialog 136) ------------------------------------
inline constexpr const char* kBrightnessCaption = "Set Brightness";
inline constexpr int kBrightnessMin = 1;  // the slider's results 1 ... 200
inline constexpr int kBrightnessMax = 200;

// ---- Histogram (dialog 140) ----------------------------------------------------
inline constexpr const char* kHistogramCaption = "Histogram";
inline constexpr const char* kHistogramOk = "Ok";

// ---- "Raw 16bits" (dialog 142) -------------------------------------------------
inline constexpr const char* kRaw16Caption = "Raw 16bits";
inline constexpr const char* kRaw16LowLabel = "Dolny próg";
inline constexpr const char* kRaw16BitsLabel = "Ilość bitów";
inline constexpr int kRaw16LowMin = 1, kRaw16LowMax = 16, kRaw16LowStart = 1;
inline constexpr int kRaw16BitsMin = 1, kRaw16BitsMax = 8, kRaw16BitsStart = 8;

} // namespace dornakell::ops
