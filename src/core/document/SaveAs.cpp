/*
 * Turns a chosen path and filter index into a written picture file, and holds the slider
 * arithmetic for picking a value. SaveAs checks the index, asks for the quality when it is 8, and
 * passes the built name to SaveImageUnder, which writes the file and reports a failure. The
 * quality must be on the image before that call, because SaveImageUnder takes none.
 */
#include "document/SaveAs.h"

#include <algorithm>

#include "document/OpenRules.h"
#include "raster/CDibImage.h"
#include "session/Texts.h"

namespace dornakell::document {
namespace {

void Say(Host& host, const std::string& text) {
    host.ShowMessage(text, texts::AppCaption(), MessageIcon::None);
}

} // namespace

std::string BuildSaveAsName(const std::string& chosenPath, int k) {
    // Only a dot inside the file name counts: "/a.b/scan" has its dot at 2 but its name starts at
    // 5, so nothing is cut.
    const size_t nameStart = chosenPath.find_last_of('/') == std::string::npos ? 0 : chosenPath.find_last_of('/') + 1;
    const size_t dot = chosenPath.find_last_of('.');
    std::string base = (dot != std::string::npos && dot >= nameStart) ? chosenPath.substr(0, dot) : chosenPath;
    return base + ExtensionOfFilter(k);
}

void ValueSlider::Init() {
    m_bar = 100;
    m_nValue = 100;
}

void ValueSlider::Scroll(ScrollRequest request, int q) {
    int p = m_nValue;
    switch (request) {
    case ScrollRequest::LineUp:
        if (p > 0) p = p - 1;
        break;
    case ScrollRequest::LineDown:
        if (p < kMax) p = p + 1;
        break;
    case ScrollRequest::PageUp:
        if (p > 0) p = std::max(p - 10, 0);
        break;
    case ScrollRequest::PageDown:
        if (p < kMax) p = std::min(p + 10, kMax);
        break;
    case ScrollRequest::ThumbPosition:
        p = q;
        break;
    default:
        return;  // dragging, top, bottom, end of scroll: no change
    }
    m_nValue = p;
    // One line up from 1 leaves m_nValue at 0 while the bar stays at 1; Ok reads the bar, so its
    // result stays in range.
    m_bar = std::clamp(p, kMin, kMax);  // the bar keeps itself within its range
}

int ValueSlider::Ok() {
    // The scale is mirrored: bar 1 gives 200, bar 100 gives 101 and bar 200 gives 1.
    m_nValue = 201 - m_bar;
    return m_nValue;
}

SaveOutcome SaveImageUnder(CDibImage& image, const std::string& path, int type, Host& host) {
    SaveOutcome out;
    out.newPath = path;
    if (type == -1) type = CDibImage::ExtensionType(path);
    if (!CDibImage::WritableType(type) || !image.SaveFile(path, type)) {
        Say(host, texts::CannotWrite(path));
        out.kind = SaveOutcome::Kind::WriteFailed;
        return out;
    }
    // A failed reload leaves the outcome Saved, since the file is already written; reloaded alone
    // tells the two apart.
    if (type == 8) out.reloaded = image.LoadFile(path);  // show what JPEG kept
    out.kind = SaveOutcome::Kind::Saved;
    return out;
}

SaveOutcome SaveAs(CDibImage* image, const std::string& chosenPath, int k, AppState& state, Host& host,
                   const QualityPrompt& askQuality) {
    SaveOutcome out;
    // Stored before the checks, so a refused or cancelled save changes it too.
    state.saveFilterIndex = k;
    if (!image || k < 1 || k > kFilterCount) return out;
    if (k == 8) {
        // Any depth: a gray picture becomes a gray JPEG, the others 24-bit colour.
        std::optional<int> value = askQuality ? askQuality() : std::nullopt;
        // A missing prompt function ends here as well, just like a cancel.
        if (!value) return out;
        image->SetJpegQuality(JpegQualityFromValue(*value));
    }
    return SaveImageUnder(*image, BuildSaveAsName(chosenPath, k), -1, host);
}

} // namespace dornakell::document
