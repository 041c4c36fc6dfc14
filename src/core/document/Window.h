#pragma once
// "A file as its window shows it": the Open command plus the new window's
// first paint and its first focus, and "Save As" of that window, for callers
// without windows (the command line's convert and op, tests).
#include <memory>
#include <optional>
#include <string>

#include "document/OpenRules.h"
#include "document/SaveAs.h"
#include "raster/CDibImage.h"
#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell::document {

struct WindowImage {
    CDibImage image;          // the current image after the first paint
    std::string title;        // the title once the window had the focus
    std::string sourceName;   // m_strSourceName (full path of the chosen file)
    std::string docPath;      // the document's path (a gray bitmap: gone now)
    int raw16 = 0;            // state.bRaw16 after the open
    // A deep picture's values (see OpenRules.h); null for 8-bit pictures and
    // once an image operation has changed the picture.
    std::shared_ptr<const dicom::DeepPicture> values;
};

// Opens path as the Open command does (raw answers the RAW dialog), then
// loads, flips and deletes as the first paint does and applies the focus
// rule (state.currentImagePath is set). nullopt when no window would open
// (messages, if any, went through host). A picture the codecs cannot read
// opens no window either: one message names the chosen file and the reason.
std::optional<WindowImage> OpenAsWindow(const std::string& path, const RawParams& raw,
                                        AppState& state, Host& host, const dicom::VoiChoice& voi = {});

// Removes the temporary bitmap of an open that the first paint leaves (a
// DICOM file whose name fails the gray-bitmap test), once it is loaded.
void RemoveShownBitmap(const OpenOutcome& outcome);

// Saves the window's picture exactly under path (nothing cut or appended),
// the type from its extension as Save As would write it; JPEG with the
// given quality (0 ... 100). A path ending in ".ppm" (any case) writes a
// binary P6 dump of the displayed pixels instead. On Saved the window
// follows the new file (docPath, title, state.currentImagePath).
SaveOutcome SaveWindowAs(WindowImage& window, const std::string& path, int quality,
                         AppState& state, Host& host);

// The displayed pixels as a binary P6 file ("P6\n<w> <h>\n255\n", RGB rows
// top first). False when there is no picture or the file cannot be written.
bool WritePpmDump(const CDibImage& image, const std::string& path);

// Command 32790 and one released slider of the "Raw 16bits" dialog: for a
// window made from a RAW file (its document path passes the RAW-bitmap
// test) and bRaw16 = 1, reads 2 x width x height bytes of the RAW file
// (sourceName; missing bytes 0) and puts the bit window into the picture.
// Not a RAW window: nothing. Not 16-bit: "To nie jest RAW 16bit" (caption
// "UWAGA", stop icon). Unreadable file: texts::CannotOpen. bits 1 ... 8 and
// low 1 ... 16 (a window past bit 16 is moved down), else BadRange.
enum class BitWindowResult { Done, NotRawWindow, Not16Bit, CannotRead, BadRange };
BitWindowResult ApplyBitWindow(WindowImage& window, int low, int bits, const AppState& state,
                               Host& host);
// The same for a view's own fields (m_pImage, m_strDocPath, m_strSourceName).
// A window holding values (any deep picture: DICOM, 16-bit PGM or RAW) takes
// the window of bits from its values (their stored bits), whatever its name.
BitWindowResult ApplyBitWindowTo(CDibImage& image, const std::string& docPath,
                                 const std::string& sourceName, int low, int bits,
                                 const AppState& state, Host& host,
                                 const dicom::DeepPicture* values = nullptr);
// The RAW file behind a window: its source name when the document is the
// program's own gray bitmap, else the document path without ".BMP".
std::string RawFileOfWindow(const std::string& docPath, const std::string& sourceName);

} // namespace dornakell::document
