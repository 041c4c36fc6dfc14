#pragma once
// The settings structs of the image operations' modal dialogs, run through
// the prompter by id (Prompter().RunDialog(dlg::..., settings)). The resize
// dialog uses the core's ops::ResizeValues and the brightness slider the
// core's document::ValueSlider directly.
#include "ops/DialogRules.h"
#include "ops/Histogram.h"

// Dialog 132: m_nAngleChoice 0 "90 Stopni", 1 "180 Stopni", 2 "270 Stopni".
struct RotateSettings {
    int m_nAngleChoice = 0;
};

// Dialog 134: 0 "Popularity", 1 "Median Cut", 2 "Fixed".
struct PaletteTypeSettings {
    int m_nType = 2;
};

// Dialog 135: the disabled button and the preset come from the current
// depth (ops::DepthDialogFor); m_nChoice is the selection (0 "8-Bit" ... 3
// "32-Bit").
struct ColorDepthSettings {
    dornakell::ops::DepthDialogSetup setup;
    int m_nChoice = 0;
};

// Dialog 140: the histogram block and the selected tab (0 "Gray" at start).
struct HistogramSettings {
    dornakell::ops::HistogramBlock block;
    int m_nSelected = 0;
};
