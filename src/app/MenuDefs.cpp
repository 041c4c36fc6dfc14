/*
 * Supplies the menus and shortcuts as constant tables, which CMainFrame::LoadFrame turns into
 * actions and popups. Menu items and accelerators are tied together only by command id: the frame
 * makes one action per id and gives it the keys of both accelerator tables. The part of a text
 * after the tab is only a label, so a changed shortcut has to be edited both there and in the
 * accelerator table. Each table is a function-local static, built at the first call and valid
 * until the program ends, so callers may keep the references.
 */
#include "MenuDefs.h"

#include "CommandIds.h"

// Both commands that open or quit are repeated in Menu129(), and so is the about item. An id
// listed in both menus shares one action, created from the text here because this menu is read
// first.
const std::vector<PopupDef>& Menu128() {
    static const std::vector<PopupDef> menu = {
        {"&File", {{cmd::FileOpen, "&Open...\tCtrl+O", false}, {cmd::AppExit, "E&xit", false}}, false},
        {"&Informacja", {{cmd::AppAbout, "&O programie...", false}}, false},
    };
    return menu;
}

// The order of the popups is relied on: CMainFrame::RecalcLayout inserts the view menu right after
// index 1. Only one popup may set windowList, here "&Okna", because the frame remembers a single
// window menu and a later one would replace it. Entries with id 0 become separators and get no
// action.
const std::vector<PopupDef>& Menu129() {
    static const std::vector<PopupDef> menu = {
        {"&File",
         {{cmd::FileOpen, "&Open...\tCtrl+O", false},
          {cmd::FileClose, "&Close", false},
          {cmd::FileSaveAs, "Save &As...", false},
          {cmd::AppExit, "E&xit", false}},
         false},
        {"Obróbka Obr&azów",
         {{cmd::ShowRegion, "&Pokaz obszar zainteresowania", true},
          {0, "", false},
          {cmd::Undo, "&Undo", false},
          {cmd::Resize, "Zmieñ rozmiar", false},
          {cmd::Crop, "Ob&etnij obraz", false},
          {cmd::ColorDepth, "Zmien ilosc &Kolorow", false},
          {cmd::FlipHorizontal, "&Odbij w poziomie", false},
          {cmd::FlipVertical, "O&dbij w pionie", false},
          {cmd::Rotate, "O&broc", false},
          {cmd::InvertColors, "Od&wroc kolor", false},
          {cmd::Brightness, "&Zmien jasnosc", false},
          {cmd::Colorize, "K&oloruj", false},
          {cmd::MakeGray, "Zrob s&zary", false},
          {cmd::Histogram, "&Histogram", false},
          {cmd::EdgeDetect, "Wykrywanie krawedzi", false},
          {cmd::ContrastEqualize, "Wyrownanie kontrastu", false},
          {cmd::HighPass, "Filtr gornoprzepustowy", false},
          {cmd::LowPass, "Filtr dolnoprzepustowy", false},
          {cmd::Median, "Filtr medianowy", false},
          {cmd::CreatePalette, "Utwórz palet&e", false}},
         false},
        {"&Okna",
         {{cmd::WindowNew, "&Nowe okno", false},
          {cmd::WindowCascade, "&Kaskada", false},
          {cmd::WindowTile, "&Obok siebie", false},
          {cmd::CloseDocument, "Zamknij", false}},
         true},
        {"Zmi&eñ Plan", {{cmd::Raw16, "Obraz r&aw 16bit", false}}, false},
        {"A&naliza",
         {{cmd::LiftWavelet, "Fast &Lift Wavelet Transform", false},
          {cmd::ClassicWavelet, "Tran&sformata Klasyczna", false},
          {0, "", false},
          {cmd::EvaluateResults, "Oceń wyniki…", false},
          {cmd::SaveCandidates, "Zapisz kandydatów…", false}},
         false},
        {"&Informacja", {{cmd::AppAbout, "&O programie...", false}}, false},
    };
    return menu;
}

// An id may appear several times, once for each key: Ctrl+X and Shift+Del both lead to
// cmd::EditCut. Ids without a menu item still work, because the frame creates an action for them
// from this table alone.
const std::vector<AccelDef>& Accelerators128() {
    static const std::vector<AccelDef> table = {
        {"Ctrl+O", cmd::FileOpen},      {"Ctrl+N", cmd::FileNew},
        {"Ctrl+S", cmd::FileSave},      {"Ctrl+C", cmd::EditCopy},
        {"Ctrl+Ins", cmd::EditCopy},    {"Ctrl+V", cmd::EditPaste},
        {"Shift+Ins", cmd::EditPaste},  {"Ctrl+X", cmd::EditCut},
        {"Shift+Del", cmd::EditCut},    {"Ctrl+Z", cmd::Undo},
        {"Alt+Backspace", cmd::EditUndo}, {"Ctrl+Y", cmd::EditRedo},
        {"F6", cmd::NextPane},          {"Shift+F6", cmd::PrevPane},
    };
    return table;
}

// Kept apart from Menu129() but treated alike: its items enter the same action table, so their
// states are refreshed with all the others.
const PopupDef& ViewMenu() {
    static const PopupDef menu = {"&Widok",
                                  {{cmd::ZoomFit, "Dopasuj do okna\tCtrl+0", false},
                                   {cmd::ZoomActual, "Rzeczywisty rozmiar\tCtrl+1", false},
                                   {cmd::ZoomIn, "Powiększ\tCtrl++", false},
                                   {cmd::ZoomOut, "Pomniejsz\tCtrl+-", false},
                                   {cmd::SmoothDrawing, "Wygładzanie poniżej 1:1", true},
                                   {0, "", false},
                                   {cmd::LevelDialog, "Okno/poziom…", false},
                                   {cmd::LevelFullRange, "Pełny zakres", false},
                                   {cmd::LevelAuto, "Automatycznie", false},
                                   {0, "", false},
                                   {cmd::CompareWith, "Porównaj z…", false},
                                   {cmd::Difference, "Różnica", false},
                                   {0, "", false},
                                   {cmd::ShowTruth, "Pokaż prawdę…", false},
                                   {cmd::ShowCandidates, "Pokaż kandydatów…", false}},
                                  false};
    return menu;
}

// Zooming in has two keys, so that it can also be reached without Shift on keyboards where plus is
// the shifted equals sign.
const std::vector<AccelDef>& ViewAccelerators() {
    static const std::vector<AccelDef> table = {
        {"Ctrl+0", cmd::ZoomFit},   {"Ctrl+1", cmd::ZoomActual}, {"Ctrl++", cmd::ZoomIn},
        {"Ctrl+=", cmd::ZoomIn},    {"Ctrl+-", cmd::ZoomOut},
    };
    return table;
}
