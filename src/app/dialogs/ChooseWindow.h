#pragma once
// The settings of dialog 172 ("Porównaj z…"): the titles of the other open
// windows and the one chosen.
#include <string>
#include <vector>

struct ChooseWindowSettings {
    std::vector<std::string> titles;
    int chosen = 0;   // index into titles
};
