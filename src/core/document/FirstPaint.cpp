/*
 * Loads a document's picture into the view, turns it upright as its path demands, and works out
 * the title and path its window stands for. The path alone picks the flips, read from its end with
 * FromEnd. Focus handling then asks the register of private copies in OpenRules.cpp, which still
 * answers after the first load has removed the bitmap.
 */
#include "document/FirstPaint.h"

#include <cstdio>
#include <strings.h>

#include "document/OpenRules.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"
#include "session/TempDir.h"

namespace dornakell::document {
namespace {

bool OneOf(char c, const char* set) {
    // The terminator is never compared, so the '\0' FromEnd gives for a short path matches no set.
    for (; *set; ++set)
        if (c == *set) return true;
    return false;
}

} // namespace

TempNameTests TestTempName(const std::string& p) {
    TempNameTests t;
    // For 1-.pgm.bmp the eighth character from the end is the first dot, then come p, g and m.
    t.grayBitmap = FromEnd(p, 8) == '.' && OneOf(FromEnd(p, 7), "rRpP") &&
                   OneOf(FromEnd(p, 6), "aAgGbB") && OneOf(FromEnd(p, 5), "wWmM");
    const bool s = FromEnd(p, 4) == '.' && OneOf(FromEnd(p, 3), "sS");
    t.sxx = s && OneOf(FromEnd(p, 2), "xX") && OneOf(FromEnd(p, 1), "xX");
    t.syy = s && OneOf(FromEnd(p, 2), "yY") && OneOf(FromEnd(p, 1), "yY");
    return t;
}

FirstPaintResult FirstPaintLoad(CDibImage& image, const std::string& docPath) {
    FirstPaintResult r;
    // The load comes first: the flips work on the loaded picture, and the file may be gone
    // afterwards.
    r.loaded = image.LoadFile(docPath);
    const TempNameTests t = TestTempName(docPath);
    for (int i = 0; i < t.Flips(); ++i)
        if (image.FlipVertical()) ++r.flips;
    // Only a file this program wrote itself is ever removed.
    if (t.Any() && TempDir::Owns(docPath)) r.deleted = std::remove(docPath.c_str()) == 0;
    return r;
}

std::string LoadFailureReason(int code) {
    if (code == kDibUnknownType) return "the file is not a picture of any format the program reads";
    return imageload::PicErrorText(code);
}

std::string FixedTitle(const std::string& title) {
    // Eight characters leave at least one before pgm.bmp and keep the pointer inside the text.
    if (title.size() >= 8 && strcasecmp(title.c_str() + title.size() - 7, "pgm.bmp") == 0)
        return title.substr(0, title.size() - 4);
    return title;
}

std::string CurrentImagePathFor(const std::string& docPath, const std::string& sourceName) {
    // A window made from a gray file through its bitmap stands for the gray
    // file; once Save As gave it a path of its own, for that path.
    if (!sourceName.empty() && TempDir::Owns(docPath) &&
        (IsPrivateCopyOf(docPath, sourceName) ||
         strcasecmp(FileNameOf(docPath).c_str(), (FileNameOf(sourceName) + ".bmp").c_str()) == 0))
        return sourceName;
    return docPath;
}

void OnViewFocus(std::string& title, const std::string& docPath, const std::string& sourceName,
                 AppState& state) {
    state.currentImagePath = CurrentImagePathFor(docPath, sourceName);
    title = FixedTitle(title);
}

} // namespace dornakell::document
