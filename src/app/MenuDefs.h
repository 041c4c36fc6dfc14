#pragma once
// The menu and accelerator resources as data: menu 128 (no image window),
// menu 129 (an image window is active) and accelerator table 128. The texts
// are those of the resources exactly, "&" mnemonics and "\t" shortcut labels
// included.
#include <vector>

struct MenuItemDef {
    int id;            // 0: separator
    const char* text;  // UTF-8
    bool checkable;
};

struct PopupDef {
    const char* title;
    std::vector<MenuItemDef> items;
    bool windowList;  // the framework appends the list of open windows here
};

struct AccelDef {
    const char* key;  // QKeySequence portable text
    int id;
};

const std::vector<PopupDef>& Menu128();
const std::vector<PopupDef>& Menu129();
const std::vector<AccelDef>& Accelerators128();

// Menu "&Widok": a popup of its own, put into the menu bar after
// "Obróbka Obr&azów" whenever menu 129 is shown (menu 129 itself is as
// described), and its shortcuts.
const PopupDef& ViewMenu();
const std::vector<AccelDef>& ViewAccelerators();
