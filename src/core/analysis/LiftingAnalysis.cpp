#include "analysis/LiftingAnalysis.h"
#include "session/SafeFile.h"

#include "dicom/DeepFiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <future>

#include "analysis/Processing.h"
#include "dicom/DeepFiles.h"
#include "gray/Obraz.h"
#include "lifting/Coefficients.h"
#include "lifting/LiftContext.h"
#include "lifting/Transform.h"
#include "lifting/files/Readers.h"
#include "lifting/support/Error.h"
#include "lifting/support/ImgMem.h"
#include "session/FirstTouch.h"
#include "session/PathNames.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell::analysis {

namespace {

std::string Fixed(float v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, " %f", static_cast<double>(v));
    return buf;
}

// Clears the "run active" mark however the run ends.
struct RunningMark {
    bool& flag;
    explicit RunningMark(bool& f) : flag(f) { flag = true; }
    ~RunningMark() { flag = false; }
};

} // namespace

void DeleteTempPgm() { std::remove(TempDir::File(settings::TempPgmName()).c_str()); }

bool WriteInPlaceDump(const float* plane, int width, int height, const std::string& path) {
    safefile::AtomicFile f;
    if (!f.Open(path)) return false;
    bool ok = true;
    char buf[64];
    for (int y = 0; y < height && ok; ++y) {
        const float* row = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width && ok; ++x) {
            const int n = std::snprintf(buf, sizeof buf, x + 1 < width ? " %3.4f," : " %3.4f;\n",
                                        static_cast<double>(row[x]));
            ok = n > 0 && f.Write(buf, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof buf) - 1)));
        }
    }
    return ok && f.Commit();
}

bool RunComplete(const LiftingRun& run) {
    auto wrote = [&](ResultKind k) {
        for (const auto& r : run.results)
            if (r.kind == k) return true;
        return false;
    };
    return wrote(ResultKind::Inverse) && (!run.dlg.m_bArithOr || wrote(ResultKind::Or)) &&
           (!run.dlg.m_bArithAnd || wrote(ResultKind::And));
}

int OnLiftingAnalysis(LiftingRun& run) {
    // The start message is sent from the dialog; one arriving while a run is
    // active (a re-entrant click) is ignored.
    if (run.view.running) return 1;
    RunningMark mark(run.view.running);
    settings::ParametersSettings& dlg = run.dlg;
    settings::AnalysisViewState& view = run.view;
    Host& host = run.host;

    LiftingParams p;
    p.width = p.height = 0;
    p.N = dlg.m_firstMoments;
    p.Nt = dlg.m_secondMoments;
    p.levels = dlg.m_levels;
    p.filterScalingMode = 0;
    p.scaleImage = p.mallat = false;

    run.raw16Scan = false;
    if (EndsInRaw(view.m_strSourceName) && run.app.bRaw16) {
        // A 16-bit RAW scan is analysed from its values (an 8-bit copy of
        // its first bytes would be noise).
        view.analysedWidth = run.undoWidth;
        view.analysedHeight = run.undoHeight;
        view.analysedColors = run.undoColors;
        run.raw16Scan = true;
        run.app.currentImagePath = view.m_strSourceName;
    } else if (EndsInRaw(view.m_strSourceName)) {
        // A RAW scan is analysed through a PGM copy in the private folder.
        view.analysedWidth = run.undoWidth;
        view.analysedHeight = run.undoHeight;
        view.analysedColors = run.undoColors;
        Obraz raw(view.m_strSourceName, run.undoWidth, run.undoHeight, host);
        const std::string pgm = TempDir::File(settings::TempPgmName());
        if (!raw.WritePgm(pgm, host)) return 1;  // the writer has said why
        view.m_strSourceName = pgm;
        run.app.currentImagePath = pgm;
    } else {
        view.m_strSourceName = run.app.currentImagePath;
    }
    p.fileName = run.app.currentImagePath;

    if (dlg.m_linear && dlg.m_circular) {
        host.ShowMessage(liftingtexts::BothScalings(), texts::AppCaption(), MessageIcon::Stop);
        return 1;
    }
    if (dlg.m_linear) { p.filterScalingMode = 2; p.scalingKind = 0; }
    if (dlg.m_circular) { p.filterScalingMode = 2; p.scalingKind = 1; }
    p.mallat = dlg.m_mallat != 0;
    p.scaleImage = dlg.m_scaleImage != 0;
    if (p.fileName.empty()) {
        host.ShowMessage(liftingtexts::NoFile(), texts::AppCaption(), MessageIcon::Stop);
        return 1;
    }
    // Odd moment counts mean the Haar transform.
    if (p.N % 2 != 0) p.Nt = 1;
    if (p.Nt % 2 != 0) p.N = 1;

    RunLiftingAnalysis(run, p);
    return 1;
}

namespace {

// One run's working data, shared by its phases. The phases follow
// docs/analyses.md ("The lifting analysis"); every step that works on planes
// completes on all planes before the next step begins.
struct LiftingPass {
    LiftingPass(LiftingRun& r, LiftingParams& params)
        : run(r), p(params), dlg(r.dlg), view(r.view), host(r.host), ctx(&r.host) {}
    LiftingRun& run;
    LiftingParams& p;
    settings::ParametersSettings& dlg;
    settings::AnalysisViewState& view;
    Host& host;
    lifting::ScopedLiftImage image;
    lifting::LiftContext ctx;
    std::vector<float**> planes;  // planes 0 to 2 of the picture read, those present
    int w = 0, h = 0;
    size_t count = 0;             // samples of one plane
    bool haar = false;            // an odd N: the Haar transform, no lifting coefficients
    bool disjoint = false;        // one level in the one-level Mallat layout
    bool inputInBytes = false;    // the input's bytes hold it exactly and no float copy was kept

    static float* Data(float** plane) { return plane[0]; }
    float* First() const { return Data(planes[0]); }
    void Refresh() { host.RefreshDialog(); }
    void Invalidate() { if (run.window) run.window->Invalidate(); }
    void FileMessage(const char* caption) { host.ShowMessage(" " + p.fileName, caption, MessageIcon::Stop); }

    // "Progress sweep": the bar runs through 0 ... 254; it does not measure
    // the work.
    void Sweep() {
        for (int i = 0; i < 255; ++i) {
            dlg.m_progress = i;
            host.SetProgress(i);
            Refresh();
        }
    }

    // A result file being written on a thread of its own: the durable write
    // waits for the disk while the run computes on. The run's results land
    // together: each is written and finished as a part file, and only once
    // all are written are they renamed (Publish) and shown, in order, each
    // followed by its notice. A stop or a failed write before that leaves
    // the earlier run's results whole (never a new transform beside an old
    // reconstruction).
    struct PendingResult {
        ResultKind kind = ResultKind::Forward;
        std::string path;
        const std::vector<uint8_t>* bytes = nullptr;
        bool sameWindow = false;
        std::future<int> written;  // 0 written, 1 the bitmap failed, 2 its PGM copy
    };
    struct Written {
        ResultKind kind;
        std::string path;
        const std::vector<uint8_t>* bytes;  // the view's copy, or own
        std::vector<uint8_t> own;           // an OR result (the view's buffer takes the AND next)
        bool sameWindow;
        const char* notice;
    };
    safefile::FileGroup files;  // outlives the writes (declared before them)
    std::vector<Written> written;
    int next[3] = {-1, -1, -1};  // result numbers as this run advances them: forward, inverse, arithmetic

    int& Next(ResultKind kind) {
        int& n = next[kind == ResultKind::Forward ? 0 : kind == ResultKind::Inverse ? 1 : 2];
        if (n < 0) n = ResultCounter(run.app, kind);
        return n;
    }
    // Starts writing a result (and its PGM copy, when asked for) under its
    // number.
    PendingResult StartResult(ResultKind kind, const std::vector<uint8_t>& bytes, bool sameWindow) {
        PendingResult r;
        r.kind = kind;
        r.path = InFolder(run.resultDir, ResultFileName(kind, Next(kind)));
        r.bytes = &bytes;
        r.sameWindow = sameWindow;
        const int width = w, height = h;
        safefile::AtomicFile* bitmap = &files.Add();
        safefile::AtomicFile* copy = run.pgmCopies ? &files.Add() : nullptr;
        auto write = [path = r.path, data = bytes.data(), size = bytes.size(), width, height, bitmap, copy] {
            if (!WriteGrayBitmapUncommitted(*bitmap, path, data, width, height)) return 1;
            if (!copy) return 0;
            const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
            const bool ok = size >= n && copy->Open(path + ".pgm") &&
                            copy->Write("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n") &&
                            copy->Write(data, n) && copy->Finish();
            return ok ? 0 : 2;
        };
        r.written = WriteInBackground(write);
        return r;
    }
    // Nothing reads the results' bytes once their files are written (see
    // keepResultBytes): no window shows them, no kept pixels hold them.
    bool ResultBytesUnread() const { return !run.keepResultBytes && !run.keepPixels && !run.window; }
    // The results go to their files from the plane (a PGM copy is made from
    // the bytes).
    bool StreamResults() const { return ResultBytesUnread() && !run.pgmCopies; }
    // Starts writing a result straight from plane 0: at once when the plane
    // changes next (`now`), else on a thread of its own as StartResult.
    PendingResult StartResultFromPlane(ResultKind kind, bool sameWindow, bool now) {
        PendingResult r;
        r.kind = kind;
        r.path = InFolder(run.resultDir, ResultFileName(kind, Next(kind)));
        r.sameWindow = sameWindow;
        safefile::AtomicFile* bitmap = &files.Add();
        if (now) {
            // The rows go into the file now; waiting for the disk is left to
            // a thread of its own.
            const bool ok = WriteGrayResultUncommitted(*bitmap, r.path, First(), w, h, false);
            r.written = WriteInBackground([ok, bitmap] { return ok && bitmap->Finish() ? 0 : 1; });
        } else {
            r.written = WriteInBackground([path = r.path, plane = First(), width = w, height = h, bitmap] {
                return WriteGrayResultUncommitted(*bitmap, path, plane, width, height) ? 0 : 1;
            });
        }
        return r;
    }
    // Waits for the file; false (after the file error) ends the run with
    // nothing renamed.
    bool FinishResult(PendingResult& r, const char* notice = nullptr, bool keepOwnCopy = false) {
        if (!r.written.valid()) return false;
        if (const int failed = r.written.get()) {
            files.AbandonAll();
            written.clear();
            host.ShowMessage(texts::CannotWrite(failed == 2 ? r.path + ".pgm" : r.path), texts::AppCaption(),
                             MessageIcon::Stop);
            return false;
        }
        ++Next(r.kind);
        Written done{r.kind, r.path, r.bytes, {}, r.sameWindow, notice};
        if (keepOwnCopy) {
            done.own = *r.bytes;
            done.bytes = nullptr;
        }
        written.push_back(std::move(done));
        return true;
    }
    bool WriteResult(ResultKind kind, const std::vector<uint8_t>& bytes, bool sameWindow, bool keepOwnCopy = false) {
        PendingResult r = StartResult(kind, bytes, sameWindow);
        return FinishResult(r, nullptr, keepOwnCopy);
    }
    // Renames every result written, then shows each; false after the file
    // error.
    bool Publish() {
        if (written.empty()) return true;
        if (!files.CommitAll()) {
            host.ShowMessage(texts::CannotWrite(written.front().path), texts::AppCaption(), MessageIcon::Stop);
            written.clear();
            return false;
        }
        for (const ResultKind k : {ResultKind::Forward, ResultKind::Inverse, ResultKind::Or})
            ResultCounter(run.app, k) = Next(k);
        for (auto& r : written) {
            const std::vector<uint8_t>& bytes = r.bytes ? *r.bytes : r.own;
            const bool same = ShowResult(host, run.window, r.path, bytes, w, h, r.sameWindow);
            ResultRecord record{r.kind, r.path, same, {}, w, h};
            if (run.keepPixels) record.pixels = bytes;
            run.results.push_back(std::move(record));
            if (r.notice) host.ShowMessage(r.notice, texts::AppCaption(), MessageIcon::Information);
        }
        written.clear();
        return true;
    }
};

// Read and snapshot: the picture of the current image path into a fresh
// record, its size into the snapshot. False when the run ends here (the
// reason has been shown).
bool ReadAndSnapshot(LiftingPass& s) {
    LiftingRun& run = s.run;
    LiftingParams& p = s.p;
    // Refuse result windows: the focused window must show an examined image.
    if (IsResultPath(run.app.currentImagePath)) {
        s.host.ShowMessage(texts::NotInFocus(), texts::AppCaption(), MessageIcon::Stop);
        return false;
    }
    // Name the image in the dialog.
    s.dlg.m_imageName = run.app.currentImagePath;
    s.Refresh();
    // A deep source (DICOM, 16-bit PGM or RAW) enters as its values scaled
    // to 0 ... 255, in floating point; every other file is read as before.
    // The plane is written straight into the record's (no second 54 MB
    // copy of a full-field frame).
    bool placed = true;
    dicom::DeepInput deep = dicom::LoadDeepInput(p.fileName, run.raw16Scan, run.undoWidth, run.undoHeight,
                                                 [&](int width, int height) -> float* {
                                                     placed = lifting::IMG_InitMem(s.image.get(), width, height, 1, 8);
                                                     return placed ? s.image->planes[0][0] : nullptr;
                                                 });
    run.depth = deep.depth;
    int type = 2;
    if (!placed) {
        s.FileMessage(liftingtexts::FileErrorCaption());
        return false;
    } else if (deep.state == dicom::DeepInput::State::Failed) {
        s.host.ShowMessage(deep.error, texts::AppCaption(), MessageIcon::Stop);
        return false;
    } else if (deep.state == dicom::DeepInput::State::Ready) {
        s.image->kind = 1;
        s.image->format = 1;
        std::snprintf(s.image->formatText, sizeof s.image->formatText, "%d-bit values.", deep.depth);
        std::snprintf(s.image->sizeText, sizeof s.image->sizeText, "%dx%d.", deep.width, deep.height);
    } else {
        // Detect the file type.
        type = lifting::DetectFileType(p.fileName.c_str());
        if (type == -1) { s.FileMessage(liftingtexts::FileErrorCaption()); return false; }
        if (type == 0) { s.FileMessage(liftingtexts::FormatErrorCaption()); return false; }
        // Read the file.
        if (lifting::ReadFile(p.fileName.c_str(), type, s.image.get()) == 0) {
            s.FileMessage(liftingtexts::FileErrorCaption());
            return false;
        }
    }
    // Take the size.
    p.width = s.image->width;
    p.height = s.image->height;
    run.used = p;
    if (p.width == 0 || p.height == 0) { s.FileMessage(liftingtexts::SizeErrorCaption()); return false; }
    s.w = p.width;
    s.h = p.height;
    // Set the output type.
    lifting::SetOutputType("", type, s.image.get(), false);

    // The planes to work on: up to three, those the record has.
    for (int k = 0; k < s.image->planeCount && k < 3; ++k)
        if (s.image->planes[k]) s.planes.push_back(s.image->planes[k]);
    if (s.planes.empty()) { s.FileMessage(liftingtexts::SizeErrorCaption()); return false; }
    s.count = static_cast<size_t>(s.w) * static_cast<size_t>(s.h);
    return true;
}

// Forward transform: lifting coefficients for this size, the input kept,
// every plane transformed, its extremes shown.
void ForwardTransform(LiftingPass& s) {
    const LiftingParams& p = s.p;
    settings::ParametersSettings& dlg = s.dlg;
    const int w = s.w, h = s.h;
    // Lifting coefficients (kept for this run only).
    s.ctx.tuning.filterStart = dlg.m_filterStart;
    s.ctx.tuning.filterSpacing = dlg.m_filterSpacing;
    s.ctx.tuning.filterValue = dlg.m_filterValue;
    s.ctx.tuning.predictScale = dlg.m_predictScale;
    s.ctx.tuning.updateHigh = dlg.m_updateHigh;
    s.ctx.tuning.updateLow = dlg.m_updateLow;
    s.haar = p.N % 2 != 0;
    if (!s.haar) {
        lifting::GetDual(s.ctx, w, h, p.N, p.Nt, false, p.levels);
        lifting::GetReal(s.ctx, w, h, p.N, p.Nt, false, p.levels);
    }
    // Keep the input (plane 0).
    s.view.m_pInputBytes = ToGrayBytes(s.First(), w, h);
    // The float copy is kept for the view's readers; the quality needs only
    // the bytes when they hold the input exactly (an 8-bit picture).
    s.inputInBytes = !s.run.keepFloatPlanes && BytesHoldPlane(s.First(), s.view.m_pInputBytes.data(), s.count);
    if (s.inputInBytes) s.view.m_pInputFloats = {};
    else AssignFaulted(s.view.m_pInputFloats, s.First(), s.count);
    // Transform forward.
    s.disjoint = !p.mallat && dlg.m_disjoint;
    for (float** plane : s.planes) {
        if (s.haar) {
            lifting::HaarFLWT2D(plane, w, h, p.levels, false);
        } else if (s.disjoint) {
            // Only the plane's one-level layout is used, not the subbands.
            lifting::IMG_FreePlanes(lifting::DSFLWT2D(s.ctx, plane, w, h, p.N, p.Nt), 4);
        } else {
            lifting::FLWT2D(s.ctx, plane, w, h, p.N, p.Nt, p.levels, false);
        }
    }
    // Show the extremes: the running minimum and maximum, "Min:" and "Max:"
    // (the last plane's remain).
    for (float** plane : s.planes) {
        const MinMax mm = FindMinMax(LiftingPass::Data(plane), w, h);
        s.view.m_fMin = mm.min;
        s.view.m_fMax = mm.max;
        dlg.m_maxText = Fixed(mm.max);
        dlg.m_minText = Fixed(mm.min);
        s.run.shownMin = mm.min;
        s.run.shownMax = mm.max;
        s.Refresh();
        s.Invalidate();
    }
}

// Coefficient processing, in this order, each step on every plane: scale,
// dump, threshold, equalise, scale the filters, Mallat layout, Mallat
// threshold; then the coefficients (plane 0) are kept.
void ProcessCoefficients(LiftingPass& s) {
    const LiftingParams& p = s.p;
    settings::ParametersSettings& dlg = s.dlg;
    Host& host = s.host;
    const int w = s.w, h = s.h;
    auto data = LiftingPass::Data;
    // Scale the image ("Skaluj obraz").
    if (p.scaleImage)
        for (float** plane : s.planes) ScaleImage(data(plane), w, h, 0, 255, dlg.m_gamma, host);
    // Dump to file ("Do Pliku"): each plane rewrites the file; the last one remains.
    if (dlg.m_toFile) {
        const std::string dump = InFolder(s.run.dumpDir, "in_place.m");
        for (float** plane : s.planes)
            if (!WriteInPlaceDump(data(plane), w, h, dump)) {
                host.ShowMessage(texts::CannotWrite(dump), texts::AppCaption(), MessageIcon::Stop);
                break;
            }
    }
    // Threshold by the chosen rule (at most one is selected).
    for (float** plane : s.planes) {
        if (dlg.m_bHard) HardThreshold(data(plane), w, h, dlg.m_upperThreshold);
        if (dlg.m_bSoft) SoftThreshold(data(plane), w, h, dlg.m_upperThreshold);
        if (dlg.m_bSemiSoft) SemiSoftThreshold(data(plane), w, h, dlg.m_upperThreshold, dlg.m_lowerThreshold);
        if (dlg.m_bGarrote) GarroteThreshold(data(plane), w, h, dlg.m_upperThreshold);
    }
    // Equalise the coefficients ("Wyrównanie Histogramu Wsp").
    if (dlg.m_histEqualize)
        for (float** plane : s.planes) EqualizeCoefficients(data(plane), w, h);
    // Scale the filters ("Linear" or "Circular").
    if (p.filterScalingMode == 2) {
        FilterWarnings warnings;
        warnings.count = s.run.summariseFilterWarnings;
        for (float** plane : s.planes)
            FilterAPI(data(plane), w, h, p.N, p.Nt, p.scalingKind, p.levels, dlg.m_betaX, dlg.m_betaY,
                      host, warnings);
        if (warnings.count && warnings.occurrences > 0)
            host.ShowMessage(Filter1DCSummary(warnings.occurrences), texts::AppCaption(), MessageIcon::None);
    }
    // Into the Mallat layout.
    if (p.mallat)
        for (float** plane : s.planes) lifting::MallatReorder2D(plane, w, h, p.N, p.Nt, p.levels, false);
    // Mallat threshold ("On/Off" with "Format Mallat'a ").
    if (dlg.m_thresholdOn && dlg.m_mallat)
        for (float** plane : s.planes)
            MallatThreshold(data(plane), w, h, dlg.m_threshold, dlg.m_levels, dlg.m_classicLevels, s.view.m_fMin,
                            s.view.m_fMax);
    // Keep the coefficients.
    if (s.run.keepFloatPlanes) AssignFaulted(s.view.m_pCoefFloats, s.First(), s.count);
    else s.view.m_pCoefFloats = {};
    if (s.StreamResults()) s.view.m_pCoefBytes = {};  // written from the plane (StartForward)
    else s.view.m_pCoefBytes = ToGrayBytes(s.First(), w, h);
}

// Show forward: a progress sweep, then the forward result ("Pokaż Trans.").
// The file is written while the inverse transform runs (TransformBack) -
// from the plane, only its wait for the disk - and ShowForward then waits
// for it (it is shown with the others). False when the result could
// not be written.
void StartForward(LiftingPass& s, LiftingPass::PendingResult& forward) {
    s.Sweep();
    if (!s.dlg.m_showTransform) return;
    if (s.StreamResults()) forward = s.StartResultFromPlane(ResultKind::Forward, s.dlg.m_allInOne != 0, true);
    else forward = s.StartResult(ResultKind::Forward, s.view.m_pCoefBytes, s.dlg.m_allInOne != 0);
}
bool ShowForward(LiftingPass& s, LiftingPass::PendingResult& forward) {
    if (s.dlg.m_showTransform) {
        if (!s.FinishResult(forward, liftingtexts::ForwardShown())) return false;
    }
    return true;
}

// Inverse, the computing half (nothing shown): out of the Mallat layout,
// transform back, post-process.
void TransformBack(LiftingPass& s) {
    const LiftingParams& p = s.p;
    settings::ParametersSettings& dlg = s.dlg;
    const int w = s.w, h = s.h;
    auto data = LiftingPass::Data;
    // Out of the Mallat layout.
    if (p.mallat)
        for (float** plane : s.planes) lifting::MallatReorder2D(plane, w, h, p.N, p.Nt, p.levels, true);
    // Transform back, the same way as forward.
    for (float** plane : s.planes) {
        if (s.haar) lifting::HaarFLWT2D(plane, w, h, p.levels, true);
        else if (s.disjoint) lifting::InverseMallatFLWT2D(s.ctx, plane, w, h, p.N, p.Nt);
        else lifting::FLWT2D(s.ctx, plane, w, h, p.N, p.Nt, p.levels, true);
    }
    // Post-process: pathologies only, then gradients.
    if (dlg.m_pathologiesOnly)
        for (float** plane : s.planes) SelectPathologies(data(plane), w, h, dlg.m_pathologyLevel);
    if (dlg.m_gradients)
        for (float** plane : s.planes) Gradients(data(plane), w, h);
}

// Inverse, the showing half: a progress sweep, keep the reconstruction and
// show it as the inverse result, its quality measured while the file is
// written. False when the result could not be written.
bool Inverse(LiftingPass& s, Quality& quality) {
    settings::ParametersSettings& dlg = s.dlg;
    const int w = s.w, h = s.h;
    s.Sweep();
    // Keep the reconstruction and show it.
    if (s.run.keepFloatPlanes) AssignFaulted(s.view.m_pInverseFloats, s.First(), s.count);
    else s.view.m_pInverseFloats = {};
    LiftingPass::PendingResult inverse;
    if (s.StreamResults() && !dlg.m_bArithOr && !dlg.m_bArithAnd) {
        // Nothing changes the plane from here on.
        s.view.m_pInverseBytes = {};
        inverse = s.StartResultFromPlane(ResultKind::Inverse, dlg.m_allInOne != 0, false);
    } else {
        // The forward file is written by now (ShowForward waited for it).
        std::vector<uint8_t> storage;
        if (s.ResultBytesUnread()) storage = std::move(s.view.m_pCoefBytes);
        s.view.m_pInverseBytes = ToGrayBytes(s.First(), w, h, std::move(storage));
        inverse = s.StartResult(ResultKind::Inverse, s.view.m_pInverseBytes, dlg.m_allInOne != 0);
    }
    // The plane holds the reconstruction the view keeps.
    quality = s.inputInBytes ? ComputeQuality(s.First(), s.view.m_pInputBytes.data(), w, h)
                             : ComputeQuality(s.First(), s.view.m_pInputFloats.data(), w, h);
    if (!s.FinishResult(inverse, liftingtexts::InverseShown())) return false;
    // Record the analysed size: it is the window's own; the undo picture keeps
    // the size that matches its pixels.
    s.view.analysedWidth = w;
    s.view.analysedHeight = h;
    return true;
}

// Quality: MSE and PSNR of the reconstruction against the input, the inverse
// box, the progress bar back to 0.
void MeasureQuality(LiftingPass& s, const Quality& q) {
    s.dlg.m_mse = q.mse;
    s.dlg.m_psnrText = q.psnrText;
    s.Refresh();
    s.Invalidate();
    s.dlg.m_progress = 0;
    s.host.SetProgress(0);
    s.Refresh();
}

// Arithmetic: the input OR, then AND, the reconstruction, each its own
// result. False when one could not be written.
bool Arithmetic(LiftingPass& s) {
    settings::AnalysisViewState& view = s.view;
    if (s.dlg.m_bArithOr) {
        view.m_pArithBytes = ImageArithmetic(view.m_pInputBytes, view.m_pInverseBytes, ArithOp::Or);
        // The view's buffer takes the AND next: the OR keeps its own copy.
        if (!s.WriteResult(ResultKind::Or, view.m_pArithBytes, false, s.dlg.m_bArithAnd != 0)) return false;
    }
    if (s.dlg.m_bArithAnd) {
        view.m_pArithBytes = ImageArithmetic(view.m_pInputBytes, view.m_pInverseBytes, ArithOp::And);
        if (!s.WriteResult(ResultKind::And, view.m_pArithBytes, false)) return false;
    }
    return true;
}

} // namespace

void RunLiftingAnalysis(LiftingRun& run, LiftingParams p) {
    run.started = true;
    run.used = p;
    LiftingPass pass(run, p);
    if (!ReadAndSnapshot(pass)) return;
    ForwardTransform(pass);
    ProcessCoefficients(pass);
    LiftingPass::PendingResult forward;
    StartForward(pass, forward);
    try {
        TransformBack(pass);
    } catch (...) {
        // The forward file was under way on the run's pixels: it is waited
        // for, and like every result of a run that did not finish, never
        // put in place.
        if (forward.written.valid()) forward.written.wait();
        throw;
    }
    if (!ShowForward(pass, forward)) return;
    Quality quality;
    if (!Inverse(pass, quality)) return;
    MeasureQuality(pass, quality);
    if (!Arithmetic(pass)) return;
    pass.Publish();
}

} // namespace dornakell::analysis
