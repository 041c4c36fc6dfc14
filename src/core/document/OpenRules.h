#pragma once
// The Open command's rules, without any window: which files are gray files,
// the temporary gray bitmap they become, the document path and title the new
// window gets, g_bRaw16 (AppState::bRaw16).
//
// The desktop program shows its file dialog (filter ImageFilterText(),
// preselecting state.openFilterIndex, remembering the chosen index there),
// then calls OpenChosenFile with the chosen full path. When the outcome is a
// Document it opens docPath as a document (or activates the window of a
// document already open under exactly that path), titles it `title` and
// stores `sourceName` in that view's m_strSourceName.
// Gray bitmaps are named by a counter in the one private folder, so /a/x.pgm
// and /b/x.pgm become <private>/1-.pgm.bmp and <private>/2-.pgm.bmp: for a
// tempBitmap outcome an open document is the same one when it is a copy of
// the same kind (SameKindOfCopy) and its view's m_strSourceName is the same
// file (else the window of another file would be activated). When
// such an open only activates a window, the fresh bitmap is not needed and
// may be removed.
//
// Name tests look at the chosen file's name (no folder); c(k) is its k-th
// character from the end:
//   PGM family  c(3) p/P and c(1) m/M: LoadPgmBytes; maximum 65536 sets
//               bRaw16 = 1, 255 sets 0, and both write the gray bitmap
//               name + ".bmp" (typed case) in the private temporary folder;
//               any other maximum, or no pixels, writes nothing and the
//               document cannot be opened: one texts::CannotOpenBecause
//               naming the chosen file and why.
//   RAW family  c(3) r/R: unless c(2) a/A and c(1) w/W nothing happens at
//               all; otherwise the RAW dialog (512 x 512 preset), then the
//               first n (8 bit) or 2n (16 bit, the first byte of each sample)
//               bytes become the gray bitmap UPPER(name + ".bmp") in the
//               private folder; bRaw16 = 0 or 1.
//   otherwise   the file itself; its title is its name in upper case.
// Upper-casing changes titles only: files are always read and written by
// their real (case-sensitive) path. Temporary files never go next to the
// user's file. A short RAW gives 0 for the missing bytes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dicom/DeepPicture.h"
#include "dicom/Voi.h"

#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell::document {

// The filter string of the Open and Save As dialogs, exactly as described
// ("Pgm Files(*.PGM)|*.PGM|...|Tif Files(*.TIF)|*.TIF||").
const char* ImageFilterText();
// The Open dialog's filter: the nine, then "DICOM (*.dcm *.dicom)" and
// "Wszystkie pliki (*)" (every file; DICOM files are known by content).
const char* OpenFilterText();
// Save As for a window holding values: the nine, then "Pgm 16 bit –
// wartości (*.PGM)" (k = 10) and "Tiff 16 bit – wartości (*.TIF)" (k = 11),
// which write the values (dicom::WriteValuesPgm, WriteValuesTiff).
const char* ValuesSaveFilterText();
inline constexpr int kValuesPgmFilter = 10;
inline constexpr int kValuesTifFilter = 11;
// The nine filters as (text, pattern) pairs, in filter-index order 1..9:
// ("Pgm Files(*.PGM)", "*.PGM") ... The file dialogs list files whatever
// the case of their extension.
struct FilterEntry {
    const char* text;
    const char* pattern;
};
const FilterEntry* ImageFilters();   // 9 entries
inline constexpr int kFilterCount = 9;
// True when a file name belongs in filter k (its "*.EXT" matched whatever
// the case of the name's extension).
bool FilterMatches(int k, const std::string& name);
// Entry k (1-based) of the extension table: ".PGM" ".PBM" ".RAW" ".BMP"
// ".GIF" ".PCX" ".TGA" ".JPG" ".TIF"; "" outside 1..9.
const char* ExtensionOfFilter(int k);

// The part after the last "/" (the whole text when there is none).
std::string FileNameOf(const std::string& path);
// ASCII letters to upper case; every other byte (UTF-8 included) unchanged.
std::string UpperAscii(std::string text);
// The k-th character from the end (1 = last), or '\0' when too short.
char FromEnd(const std::string& text, int k);

enum class OpenFamily {
    Pgm,       // c(3) p/P, c(1) m/M
    Raw,       // c(3) r/R, c(2) a/A, c(1) w/W
    NotRaw,    // c(3) r/R otherwise: the command does nothing
    Codec,     // every other name: opened as it is
};
OpenFamily ClassifyOpenName(const std::string& name);

// The RAW dialog's fields: m_nRawWidth, m_nRawHeight, m_nRawBits (0 for
// "8 Bit", 1 for "16 Bit").
struct RawParams {
    int width = 512;
    int height = 512;
    int bits = 0;
};
// Largest side accepted for a RAW scan; width x height must also stay
// within kMaxGrayPixels (else texts::OutOfMemory()).
inline constexpr int kMaxRawSide = 65535;

// Shows the RAW dialog with the preset and returns its fields after "OK",
// or nullopt for "Cancel".
using RawPrompt = std::function<std::optional<RawParams>(const RawParams& preset)>;

struct OpenOutcome {
    enum class Kind {
        Nothing,   // cancelled, or a name the command ignores: no message
        Failed,    // messages were shown; no window
        Document,  // open (or activate) docPath
    };
    Kind kind = Kind::Nothing;
    std::string docPath;     // real full path of the file the document is
    std::string title;       // the document's title as opened
    std::string sourceName;  // m_strSourceName: the chosen file's full path
    bool tempBitmap = false; // docPath is a gray bitmap written for this open
    // A picture deeper than 8 bits (DICOM, PGM of maxval 256 ... 65535, 16-bit
    // RAW): its values, kept beside the 8-bit picture the window shows.
    std::shared_ptr<const dicom::DeepPicture> values;
};

// Everything the Open command does after its file dialog. Messages through
// host: LoadPgmBytes's, texts::CannotOpen (a file that cannot be read, or a
// gray file without bitmap), texts::CannotWrite (the temporary bitmap),
// texts::RangeInt(1, kMaxRawSide) for a RAW size below 1 or above it,
// texts::OutOfMemory() for too many pixels.
// Deep pictures (see architecture.md): a DICOM file is recognised by its
// content ("DICM" at byte 128) whatever its name, before the name tests; a
// PGM-family file of maxval 256 ... 65535 and a 16-bit RAW keep their
// values. The shown picture is dicom::RenderShown with voi (window 1, or the
// values' minimum ... maximum); bRaw16 = 1 for all of them (the bit window
// works on their values). A DICOM or deep PGM that cannot be read: its
// message (stop icon), no window.
OpenOutcome OpenChosenFile(const std::string& chosenPath, AppState& state, Host& host,
                           const RawPrompt& askRaw, const dicom::VoiChoice& voi = {});
// The 8-bit shown picture of deep values written as the window's temporary
// bitmap at bmp (rows in the order its first paint expects); colour as
// 24 bits. False when it cannot be written.
bool WriteShownBitmap(const std::string& bmp, const dicom::DeepPicture& values, const std::vector<uint8_t>& gray);

// Path of a fresh temporary gray bitmap of a chosen file in the private
// folder, named by a counter: TempDir::File(N + "-" + the name's last four
// characters + ".bmp") (PGM family; upper case for the RAW family), so that
// every legal name has one; the title keeps the user's name. Each call
// gives a new path, remembered as a copy of chosenPath.
std::string GrayBitmapPathFor(const std::string& chosenPath, OpenFamily family);
// Whether copy is a bitmap GrayBitmapPathFor made for chosenPath.
bool IsPrivateCopyOf(const std::string& copy, const std::string& chosenPath);
// Whether a and b are private copies of one kind (the same name after the
// counter): the same file chosen again activates the window of the first.
bool SameKindOfCopy(const std::string& a, const std::string& b);

} // namespace dornakell::document
