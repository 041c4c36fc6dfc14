#pragma once
// The rules of an image window's first paint and of its focus handler.
//
// First paint: the view loads its document's file into its current image
// (FirstPaintLoad), then fits its frame and takes the undo copy (the view's
// business). Name tests on the document's real path, c(k) its k-th
// character from the end:
//   gray bitmap  c(8) ".", c(7) r/R/p/P, c(6) a/A/g/G/b/B, c(5) w/W/m/M
//                (x.raw.bmp, x.pgm.bmp, x.pbm.bmp ...)
//   ".sxx"       c(4) ".", c(3) s/S, c(2) and c(1) x/X
//   ".syy"       the same with y/Y
// Each satisfied test flips the picture upright once. The file is deleted
// only when some test matched AND the program wrote it (TempDir::Owns): a
// user's own "scan.RAW.BMP" or "old.sxx" is flipped and kept.
//
// Focus: the document's title becomes the current image path's source, and
// a title of at least 8 characters ending in "pgm.bmp" (any case) loses its
// last 4 characters (x.pgm.bmp shows as x.pgm). The current image path is
// the full path the window stands for: the chosen gray file for a window
// made from its gray bitmap, otherwise the document's own path (after Save
// As, the new file).
#include <string>

#include "session/AppState.h"

namespace dornakell {
class CDibImage;
}

namespace dornakell::document {

// Shown when the image object itself cannot be made (the first paint stops).
inline const char* ImageObjectNotCreated() { return "Nie utworzono klasy obrazu!"; }

struct TempNameTests {
    bool grayBitmap = false;
    bool sxx = false;
    bool syy = false;
    int Flips() const { return int(grayBitmap) + int(sxx) + int(syy); }
    bool Any() const { return grayBitmap || sxx || syy; }
};
TempNameTests TestTempName(const std::string& docPath);

struct FirstPaintResult {
    bool loaded = false;   // LoadFile succeeded (else the picture is empty)
    int flips = 0;         // upright flips done
    bool deleted = false;  // the program's own temporary file was removed
};
// LoadFile(docPath) without painting, the flips, the deletion. The name
// tests do not depend on the load: a picture that could not be loaded is
// empty (its flips do nothing) and the program's own file is still removed.
FirstPaintResult FirstPaintLoad(CDibImage& image, const std::string& docPath);

// Why a load failed, from the picture's LastError(): the codec's reason, or
// that the content is of no format the program reads.
std::string LoadFailureReason(int code);

// The focus handler's title fix.
std::string FixedTitle(const std::string& title);
// The full path a window stands for (never a bare title).
std::string CurrentImagePathFor(const std::string& docPath, const std::string& sourceName);
// The whole focus rule: fixes title in place and sets
// state.currentImagePath.
void OnViewFocus(std::string& title, const std::string& docPath, const std::string& sourceName,
                 AppState& state);

} // namespace dornakell::document
