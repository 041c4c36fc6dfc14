#pragma once
// The rules of "Save &As..." and of the value-slider dialog (dialog 136).
//
// The desktop program shows its file-save dialog (filter ImageFilterText(),
// preselecting state.saveFilterIndex), then calls SaveAs with the chosen
// path and filter index k. SaveAs remembers k, for JPEG asks the quality
// through the prompt (the slider dialog captioned "Set Quality"; quality =
// m_nValue / 2), builds the name (BuildSaveAsName) and writes it with
// SaveImageUnder.
//
// Sound behaviour kept here:
//   - ".PGM" writes binary P5, ".PBM" binary P4 (threshold 128), ".RAW" the
//     bare gray bytes (imageload::SavePGM ...); JPEG takes any depth: an
//     8-bit gray picture as a gray JPEG, every other one as 24-bit colour.
//   - every writer writes beside the file and renames (a link is followed,
//     the permissions kept); one that fails says texts::CannotWrite(name)
//     and the document keeps its path.
// Only when the outcome is Saved does the document take newPath (its title,
// the recent-file list). After a JPEG save the picture is reloaded from the
// file (reloaded = true) and the view repaints.
#include <functional>
#include <optional>
#include <string>

#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell {
class CDibImage;
}

namespace dornakell::document {

// The chosen path, cut at the last "." of its file name (the part after the
// last "/") when it has one, plus ExtensionOfFilter(k).
std::string BuildSaveAsName(const std::string& chosenPath, int k);

// Texts of Save As.
inline const char* QualityCaption() { return "Set Quality"; }

// Scroll requests a vertical scroll bar sends.
enum class ScrollRequest { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };

// CValueSliderDlg's data and rules, without widgets: a vertical bar 1 ... 200
// whose top is the largest value.
class ValueSlider {
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 200;
    int m_nValue = 101;                         // before the dialog is shown
    std::string m_szCaption = "Set Brightness"; // at most kCaptionMax characters
    static constexpr int kCaptionMax = 119;

    // Dialog initialisation: range 1 ... 200, position 100, m_nValue = 100.
    void Init();
    // One scroll request (q: the thumb position for ThumbPosition/ThumbTrack):
    //   line up    p > 0:   p - 1      line down  p < 200: p + 1
    //   page up    p > 0:   p - 10, >= 0
    //   page down  p < 200: p + 10, <= 200
    //   thumb released at q: p = q    anything else: no change
    // and the bar is set to p, kept within 1 ... 200 by the bar itself.
    void Scroll(ScrollRequest request, int q = 0);
    // "OK": m_nValue = 201 - bar position; returns it (1 ... 200).
    int Ok();
    int BarPosition() const { return m_bar; }

private:
    int m_bar = 100;
};

// JPEG quality from the slider's value: value / 2 (integer division).
inline int JpegQualityFromValue(int value) { return value / 2; }

// Runs the value-slider dialog (already captioned) and returns m_nValue
// after "OK", or nullopt for "Cancel".
using QualityPrompt = std::function<std::optional<int>()>;

struct SaveOutcome {
    enum class Kind {
        Stopped,     // cancelled, refused (message shown) or no image
        WriteFailed, // message shown naming the file
        Saved,       // newPath written
    };
    Kind kind = Kind::Stopped;
    std::string newPath;     // the name built (also when not written)
    bool reloaded = false;   // JPEG: the picture was reloaded from the file
};

// The whole Save As after its file dialog. image may be null (the view has
// no image object: nothing happens).
SaveOutcome SaveAs(CDibImage* image, const std::string& chosenPath, int k, AppState& state,
                   Host& host, const QualityPrompt& askQuality);

// Writes image exactly under path with the given type (1 ... 9, -1 = from
// the path's extension), with the sound behaviours above and the JPEG
// reload. The JPEG quality must already be set on the image.
SaveOutcome SaveImageUnder(CDibImage& image, const std::string& path, int type, Host& host);

} // namespace dornakell::document
