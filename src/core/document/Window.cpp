/*
 * Opens a file into a WindowImage without a real window, saves it again, and shows a chosen range
 * of bits from its deep samples. OpenAsWindow gathers the picture, its paths and any deep values;
 * SaveWindowAs later moves the same record to the new file, and ApplyBitWindow redraws its image.
 * AppState is shared along the way: saving updates currentImagePath, and the bit window consults
 * bRaw16 for RAW pictures.
 */
#include "document/Window.h"
#include "session/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "document/FirstPaint.h"
#include "gray/PgmFile.h"
#include "ops/BitWindow.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell::document {

std::optional<WindowImage> OpenAsWindow(const std::string& path, const RawParams& raw, AppState& state,
                                        Host& host, const dicom::VoiChoice& voi) {
    // The callback ignores its argument and answers with the caller's raw parameters, so no dialog
    // is needed.
    OpenOutcome o = OpenChosenFile(path, state, host, [&](const RawParams&) { return raw; }, voi);
    if (o.kind != OpenOutcome::Kind::Document) return std::nullopt;
    WindowImage w;
    const bool loaded = FirstPaintLoad(w.image, o.docPath).loaded;
    // Must follow the load, which still reads the bitmap, and comes before the failure test so
    // that a picture that did not load is cleaned up too. The message below needs only sourceName
    // and the stored error.
    RemoveShownBitmap(o);
    if (!loaded) {
        // A file the codecs cannot read opens no window: one message, the user's file and why.
        host.ShowMessage(texts::CannotOpenBecause(o.sourceName, LoadFailureReason(w.image.LastError())),
                         texts::AppCaption(), MessageIcon::None);
        return std::nullopt;
    }
    w.values = o.values;
    w.docPath = o.docPath;
    w.sourceName = o.sourceName;
    w.title = o.title;
    OnViewFocus(w.title, w.docPath, w.sourceName, state);
    w.raw16 = state.bRaw16;
    return w;
}

void RemoveShownBitmap(const OpenOutcome& o) {
    // The bitmap of a deep picture whose name the first paint does not
    // remove (a DICOM file of any name) goes once it is loaded.
    if (o.tempBitmap && !TestTempName(o.docPath).Any() && TempDir::Owns(o.docPath))
        std::remove(o.docPath.c_str());
}

bool WritePpmDump(const CDibImage& image, const std::string& path) {
    if (!image.HasImage()) return false;
    std::vector<uint32_t> rgb;
    RenderRgb32(image, rgb);
    const int w = image.Width(), h = image.Height();
    // The pixel loop indexes rgb by y * w + x, so a buffer of another size is refused before the
    // output file is opened.
    if (w < 0 || h < 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
    safefile::AtomicFile f;
    if (!f.Open(path)) return false;
    bool ok = f.Write("P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n");
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; ok && y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x102030
            // becomes the bytes 10 20 30 (hex), the order P6 expects.
            const uint32_t v = rgb[static_cast<size_t>(y) * w + x];
            row[3 * x] = uint8_t(v >> 16);
            row[3 * x + 1] = uint8_t(v >> 8);
            row[3 * x + 2] = uint8_t(v);
        }
        ok = f.Write(row.data(), row.size());
    }
    // Commit is not reached after a failed write, because ok stops both the row loop and this
    // test.
    return ok && f.Commit();
}

SaveOutcome SaveWindowAs(WindowImage& window, const std::string& path, int quality, AppState& state,
                         Host& host) {
    SaveOutcome out;
    out.newPath = path;
    // The length test comes first; without it a path shorter than four characters would give a
    // pointer before the start of the string.
    if (path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".ppm") == 0) {
        if (!WritePpmDump(window.image, path)) {
            host.ShowMessage(texts::CannotWrite(path), texts::AppCaption(), MessageIcon::None);
            out.kind = SaveOutcome::Kind::WriteFailed;
        } else {
            out.kind = SaveOutcome::Kind::Saved;  // a dump: the window keeps its document
        }
        return out;
    }
    const int type = CDibImage::ExtensionType(path);
    // SaveImageUnder takes no quality, so it has to be set on the image before the call. Other
    // types leave the image's setting alone.
    if (type == 8) window.image.SetJpegQuality(quality);
    out = SaveImageUnder(window.image, path, type, host);
    if (out.kind == SaveOutcome::Kind::Saved) {
        // docPath is changed first because CurrentImagePathFor reads it two lines below.
        // sourceName stays as it was, and after a failed save none of the three is touched.
        window.docPath = path;
        window.title = FileNameOf(path);
        state.currentImagePath = CurrentImagePathFor(window.docPath, window.sourceName);
    }
    return out;
}

std::string RawFileOfWindow(const std::string& docPath, const std::string& sourceName) {
    if (!sourceName.empty() && TempDir::Owns(docPath)) return sourceName;
    return ops::RawPathOfBitmap(docPath);
}

BitWindowResult ApplyBitWindow(WindowImage& window, int low, int bits, const AppState& state, Host& host) {
    return ApplyBitWindowTo(window.image, window.docPath, window.sourceName, low, bits, state, host,
                            window.values.get());
}

// Gets 16-bit samples from one of two sources, cuts the bit window out of them and puts the
// resulting gray bytes into image. Non-colour values held in memory are preferred, so no file is
// read for them; otherwise the document must be a RAW bitmap and the samples come from its RAW
// file. Each refusal returns before image is changed.
BitWindowResult ApplyBitWindowTo(CDibImage& image, const std::string& docPath, const std::string& sourceName,
                                 int low, int bits, const AppState& state, Host& host,
                                 const dicom::DeepPicture* values) {
    if (values && !values->IsColour()) {
        // A RAW window keeps the program's rule: the last RAW opened decides.
        if (ops::IsRawBitmapPath(docPath) && state.bRaw16 != 1) {
            host.ShowMessage(ops::NotRaw16Text(), ops::NotRaw16Caption(), MessageIcon::Stop);
            return BitWindowResult::Not16Bit;
        }
        // Runs ahead of the extraction so that ExtractBitWindow never gets a range that was
        // refused.
        if (!ops::NormaliseBitWindow(bits, low)) return BitWindowResult::BadRange;
        if (values->width != image.Width() || values->height != image.Height())
            return BitWindowResult::NotRawWindow;
        // Lays the values out as byte pairs, low byte first: 0x1234 becomes 34 12 (hex).
        // ExtractBitWindow can then serve this path and the file path alike.
        std::vector<uint8_t> samples(values->samples.size() * 2);
        for (size_t i = 0; i < values->samples.size(); ++i) {
            samples[2 * i] = uint8_t(values->samples[i]);
            samples[2 * i + 1] = uint8_t(values->samples[i] >> 8);
        }
        std::vector<uint8_t> bytes = ops::ExtractBitWindow(samples, bits, low);
        image.PutGrayFlipped(bytes.data(), values->width, values->height);
        return BitWindowResult::Done;
    }
    if (!ops::IsRawBitmapPath(docPath)) return BitWindowResult::NotRawWindow;
    if (state.bRaw16 != 1) {
        host.ShowMessage(ops::NotRaw16Text(), ops::NotRaw16Caption(), MessageIcon::Stop);
        return BitWindowResult::Not16Bit;
    }
    if (!ops::NormaliseBitWindow(bits, low)) return BitWindowResult::BadRange;
    const int w = image.Width(), h = image.Height();
    // Widened before multiplying, since 40000 x 60000 is already too large for a 32-bit int. A
    // negative side counts as 0.
    const long long n = static_cast<long long>(std::max(w, 0)) * std::max(h, 0);
    const std::string raw = RawFileOfWindow(docPath, sourceName);
    // Two bytes per pixel: a 512 x 512 picture asks for 524288 bytes.
    auto samples = ReadLeadingBytes(raw, static_cast<size_t>(2 * n));
    if (!samples) {
        host.ShowMessage(texts::CannotOpen(raw), texts::AppCaption(), MessageIcon::None);
        return BitWindowResult::CannotRead;
    }
    std::vector<uint8_t> bytes = ops::ExtractBitWindow(*samples, bits, low);
    image.PutGrayFlipped(bytes.data(), w, h);
    return BitWindowResult::Done;
}

} // namespace dornakell::document
