#pragma once
// Command ids of the menus and the accelerator table. They keep the numbers of
// the resource script the program was designed with, so a command is the same
// number in the menus, the routing and the tests.

namespace cmd {
// Framework commands.
constexpr int FileNew = 57600;
constexpr int FileOpen = 57601;
constexpr int FileClose = 57602;
constexpr int FileSave = 57603;
constexpr int FileSaveAs = 57604;
constexpr int EditCopy = 57634;
constexpr int EditCut = 57635;
constexpr int EditPaste = 57637;
constexpr int EditUndo = 57643;
constexpr int EditRedo = 57644;
constexpr int WindowNew = 57648;
constexpr int WindowCascade = 57650;
constexpr int WindowTile = 57651;
constexpr int AppAbout = 57664;
constexpr int AppExit = 57665;
constexpr int NextPane = 57680;
constexpr int PrevPane = 57681;

// Program commands.
constexpr int ShowRegion = 32771;
constexpr int Crop = 32772;
constexpr int Resize = 32773;
constexpr int FlipVertical = 32774;
constexpr int FlipHorizontal = 32775;
constexpr int Rotate = 32776;
constexpr int ColorDepth = 32777;
constexpr int CreatePalette = 32778;
constexpr int MakeGray = 32779;
constexpr int Brightness = 32780;
constexpr int Colorize = 32781;
constexpr int InvertColors = 32782;
constexpr int Histogram = 32783;
constexpr int Raw16 = 32790;
constexpr int EdgeDetect = 32791;
constexpr int ContrastEqualize = 32792;
constexpr int HighPass = 32793;
constexpr int LowPass = 32794;
constexpr int Median = 32795;
constexpr int Undo = 32796;
constexpr int LiftWavelet = 32808;
constexpr int ClassicWavelet = 32809;
constexpr int CloseDocument = 32812;
// The evaluation against ground truth (menu "A&naliza").
constexpr int EvaluateResults = 32850;
constexpr int SaveCandidates = 32851;
// Viewing (menu "&Widok", shown after "Obróbka Obr&azów" beside menu 129).
constexpr int ZoomFit = 32870;
constexpr int ZoomActual = 32871;
constexpr int ZoomIn = 32872;
constexpr int ZoomOut = 32873;
constexpr int SmoothDrawing = 32874;
constexpr int LevelDialog = 32875;
constexpr int LevelFullRange = 32876;
constexpr int LevelAuto = 32877;
constexpr int CompareWith = 32878;
constexpr int Difference = 32879;
constexpr int ShowTruth = 32880;
constexpr int ShowCandidates = 32881;
} // namespace cmd

// Resource ids of the modal dialogs run through the prompter.
namespace dlg {
constexpr int Info = 100;
constexpr int Resize = 130;
constexpr int Rotate = 132;
constexpr int PaletteType = 134;
constexpr int ColorDepth = 135;
constexpr int ValueSlider = 136;
constexpr int RawParams = 137;
constexpr int Histogram = 140;
constexpr int Raw16 = 142;        // modeless, owned by the view
constexpr int Parameters = 158;   // modeless, owned by the view
constexpr int Evaluation = 170;
constexpr int LevelWindow = 171;
constexpr int ChooseWindow = 172;  // "Porównaj z…": one of the other open windows  // "Okno/poziom…": centre and width of a deep picture   // the FROC curve and table of "Oceń wyniki…"
} // namespace dlg
