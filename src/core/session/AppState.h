#pragma once
// What the program keeps process-wide, held in one explicit object owned by
// the application (or by a CLI invocation, or by a test) and passed to the
// calls that need it. Start values are those of a fresh program.
#include <string>

namespace dornakell {

struct AppState {
    // Full path of the file the focused window's document stands for.
    std::string currentImagePath;
    // 1-based file-type filters last chosen in the Open and Save As dialogs.
    int openFilterIndex = 1;
    int saveFilterIndex = 1;
    // 1 when the most recent RAW or PGM opened had 16-bit samples.
    int bRaw16 = 0;
    // Result counters of the lifting analysis; never reset while running.
    int forwardResultCounter = 0;
    int inverseResultCounter = 0;
    int arithmeticResultCounter = 0;
};

} // namespace dornakell
