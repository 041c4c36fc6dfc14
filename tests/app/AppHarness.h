#pragma once
// A started program with a test prompter, for the Qt tests. Every *Test.cpp
// in this folder becomes its own QTest program (label app, offscreen, its own
// settings folder) linked with this harness and TestPrompter:
//
//   AppHarness h;                                   // start-up as main() does
//   WriteBmp8(dir.Path("a.bmp"), 8, 8, gray);       // a picture to open
//   h.app().OpenDocumentFile(dir.Path("a.bmp"));
//   AppHarness::Settle();                           // first paint, deletions
//   h.prompter().AnswerDialog<MySettings>([](MySettings& s) { s.x = 3; return true; });
//   h.app().DoCommand(cmd::Resize);                 // as the menu item would
//   h.ActiveView()->Image() ...                     // check the result
#include "DornakellApp.h"
#include "TestPrompter.h"
#include "support/Scratch.h"

#include <memory>
#include <string>

class CChildFrame;
class CDornakellView;

struct AppHarness {
    AppHarness();
    ~AppHarness();
    CDornakellApp& app() { return *m_app; }
    CTestPrompter& prompter() { return *m_prompter; }
    CMainFrame& main();
    // Runs pending events, deferred deletions included.
    static void Settle();
    // The frame and view of the active image window.
    CChildFrame* ActiveFrame();
    CDornakellView* ActiveView();

    CTestPrompter* m_prompter = nullptr;
    std::unique_ptr<CDornakellApp> m_app;
};

// The tests' scratch folder, with the small picture the window tests open.
struct ScratchDir : dktest::Scratch {
    ScratchDir() : Scratch("dkapp") {}
    // The name the window tests have long used for Path.
    std::string File(const std::string& name) const { return Path(name); }
    // Writes a small 8-bit gray BMP (4 x 4, gray 7) to name and returns the full path.
    std::string Picture(const std::string& name) const;
};

std::string ReadAll(const std::string& path);

#include <cstdint>
#include <functional>
namespace dornakell { class CDibImage; }
// An ordinary 8-bit gray BMP (bottom row stored first, so it shows upright):
// gray(x, y) with y counted from the top.
void WriteBmp8(const std::string& path, int w, int h, const std::function<std::uint8_t(int, int)>& gray);
// A 24-bit BMP of one colour.
void WriteBmp24(const std::string& path, int w, int h, std::uint32_t rgb);
// The shown gray value (blue channel) of pixel x, y counted from the top.
int ShownGray(const dornakell::CDibImage& image, int x, int y);
