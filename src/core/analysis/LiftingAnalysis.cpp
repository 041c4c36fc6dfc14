#include "analysis/LiftingAnalysis.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "analysis/Processing.h"
#include "gray/Obraz.h"
#include "lifting/Coefficients.h"
#include "lifting/LiftContext.h"
#include "lifting/Transform.h"
#include "lifting/files/Readers.h"
#include "lifting/support/Error.h"
#include "lifting/support/ImgMem.h"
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

int DetectFileType(const char* name) {
    if (!name) return -1;
    std::FILE* f = lifting::OpenFile(name, "rb");
    unsigned char b[10] = {};
    const size_t got = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    if (got < sizeof b) return 0;
    if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) return 1;
    if (b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return 2;
    if (b[0] == 'B' && b[1] == 'M') return 3;
    if (std::memcmp(b, "TXT", 3) == 0) return 4;
    if (b[0] == 'W' && b[1] >= '1' && b[1] <= '4') return 5;
    return 0;
}

bool WriteInPlaceDump(const float* plane, int width, int height, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const float* row = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x + 1 < width && ok; ++x) ok = std::fprintf(f, " %3.4f,", static_cast<double>(row[x])) >= 0;
        if (width > 0 && ok) ok = std::fprintf(f, " %3.4f;\n", static_cast<double>(row[width - 1])) >= 0;
    }
    ok = (std::fclose(f) == 0) && ok;
    return ok;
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

    if (EndsInRaw(view.m_strSourceName)) {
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

void RunLiftingAnalysis(LiftingRun& run, LiftingParams p) {
    settings::ParametersSettings& dlg = run.dlg;
    settings::AnalysisViewState& view = run.view;
    Host& host = run.host;
    run.started = true;
    run.used = p;
    auto refresh = [&] { host.RefreshDialog(); };
    auto invalidate = [&] { if (run.window) run.window->Invalidate(); };
    auto fileMessage = [&](const char* caption) {
        host.ShowMessage(" " + p.fileName, caption, MessageIcon::Stop);
    };

    // 1. A result window cannot be analysed.
    if (IsResultPath(run.app.currentImagePath)) {
        host.ShowMessage(liftingtexts::NotInFocus(), texts::AppCaption(), MessageIcon::Stop);
        return;
    }
    // 2.
    dlg.m_imageName = run.app.currentImagePath;
    refresh();
    // 3.
    const int type = DetectFileType(p.fileName.c_str());
    if (type == -1) { fileMessage(liftingtexts::FileErrorCaption()); return; }
    if (type == 0) { fileMessage(liftingtexts::FormatErrorCaption()); return; }
    // 4.
    lifting::ScopedLiftImage image;
    if (lifting::ReadFile(p.fileName.c_str(), type, image.get()) == 0) {
        fileMessage(liftingtexts::FileErrorCaption());
        return;
    }
    // 5.
    p.width = image->width;
    p.height = image->height;
    run.used = p;
    if (p.width == 0 || p.height == 0) { fileMessage(liftingtexts::SizeErrorCaption()); return; }
    const int w = p.width, h = p.height;
    // 6.
    lifting::SetOutputType("", type, image.get(), false);

    std::vector<float**> planes;
    for (int k = 0; k < image->planeCount && k < 3; ++k)
        if (image->planes[k]) planes.push_back(image->planes[k]);
    if (planes.empty()) { fileMessage(liftingtexts::SizeErrorCaption()); return; }
    auto data = [](float** plane) { return plane[0]; };
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);

    // 7. The coefficients for this size (kept for this run only).
    lifting::LiftContext ctx(&host);
    ctx.tuning.filterStart = dlg.m_filterStart;
    ctx.tuning.filterSpacing = dlg.m_filterSpacing;
    ctx.tuning.filterValue = dlg.m_filterValue;
    ctx.tuning.predictScale = dlg.m_predictScale;
    ctx.tuning.updateHigh = dlg.m_updateHigh;
    ctx.tuning.updateLow = dlg.m_updateLow;
    const bool haar = p.N % 2 != 0;
    if (!haar) {
        lifting::GetDual(ctx, w, h, p.N, p.Nt, false, p.levels);
        lifting::GetReal(ctx, w, h, p.N, p.Nt, false, p.levels);
    }
    // 8.
    view.m_pInputBytes = ToGrayBytes(data(planes[0]), w, h);
    view.m_pInputFloats.assign(data(planes[0]), data(planes[0]) + count);
    // 9.
    const bool disjoint = !p.mallat && dlg.m_disjoint;
    for (float** plane : planes) {
        if (haar) {
            lifting::HaarFLWT2D(plane, w, h, p.levels, false);
        } else if (disjoint) {
            // Only the plane's one-level layout is used, not the subbands.
            lifting::IMG_FreePlanes(lifting::DSFLWT2D(ctx, plane, w, h, p.N, p.Nt), 4);
        } else {
            lifting::FLWT2D(ctx, plane, w, h, p.N, p.Nt, p.levels, false);
        }
    }
    // 10.
    for (float** plane : planes) {
        const MinMax mm = FindMinMax(data(plane), w, h);
        view.m_fMin = mm.min;
        view.m_fMax = mm.max;
        dlg.m_maxText = Fixed(mm.max);
        dlg.m_minText = Fixed(mm.min);
        run.shownMin = mm.min;
        run.shownMax = mm.max;
        refresh();
        invalidate();
    }
    // 11.
    if (p.scaleImage)
        for (float** plane : planes) ScaleImage(data(plane), w, h, 0, 255, dlg.m_gamma, host);
    // 12. Each plane rewrites the file; the last one remains.
    if (dlg.m_toFile) {
        const std::string dump = InFolder(run.dumpDir, "in_place.m");
        for (float** plane : planes)
            if (!WriteInPlaceDump(data(plane), w, h, dump)) {
                host.ShowMessage(texts::CannotWrite(dump), texts::AppCaption(), MessageIcon::Stop);
                break;
            }
    }
    // 13.
    for (float** plane : planes) {
        if (dlg.m_bHard) HardThreshold(data(plane), w, h, dlg.m_upperThreshold);
        if (dlg.m_bSoft) SoftThreshold(data(plane), w, h, dlg.m_upperThreshold);
        if (dlg.m_bSemiSoft) SemiSoftThreshold(data(plane), w, h, dlg.m_upperThreshold, dlg.m_lowerThreshold);
        if (dlg.m_bGarrote) GarroteThreshold(data(plane), w, h, dlg.m_upperThreshold);
    }
    // 14.
    if (dlg.m_histEqualize)
        for (float** plane : planes) EqualizeCoefficients(data(plane), w, h);
    // 15.
    if (p.filterScalingMode == 2) {
        FilterWarnings warnings;
        warnings.count = run.summariseFilterWarnings;
        for (float** plane : planes)
            FilterAPI(data(plane), w, h, p.N, p.Nt, p.scalingKind, p.levels, dlg.m_betaX, dlg.m_betaY,
                      host, warnings);
        if (warnings.count && warnings.occurrences > 0)
            host.ShowMessage(Filter1DCSummary(warnings.occurrences), texts::AppCaption(), MessageIcon::None);
    }
    // 16.
    if (p.mallat)
        for (float** plane : planes) lifting::MallatReorder2D(plane, w, h, p.N, p.Nt, p.levels, false);
    // 17.
    if (dlg.m_thresholdOn && dlg.m_mallat)
        for (float** plane : planes)
            MallatThreshold(data(plane), w, h, dlg.m_threshold, dlg.m_levels, dlg.m_classicLevels, view.m_fMin,
                            view.m_fMax);
    // 18.
    view.m_pCoefFloats.assign(data(planes[0]), data(planes[0]) + count);
    view.m_pCoefBytes = ToGrayBytes(data(planes[0]), w, h);
    // 19. The sweep does not measure the work.
    auto sweep = [&] {
        for (int i = 0; i < 255; ++i) {
            dlg.m_progress = i;
            host.SetProgress(i);
            refresh();
        }
    };
    sweep();
    // Writes a result file under its number; false (after the file error) ends the run.
    auto writeResult = [&](ResultKind kind, const std::vector<uint8_t>& bytes, bool sameWindow) {
        int& counter = ResultCounter(run.app, kind);
        const std::string path = InFolder(run.resultDir, ResultFileName(kind, counter));
        if (!WriteResultBitmap(path, bytes.data(), w, h)) {
            host.ShowMessage(texts::CannotWrite(path), texts::AppCaption(), MessageIcon::Stop);
            return false;
        }
        ++counter;
        const bool same = ShowResult(host, run.window, path, bytes, w, h, sameWindow);
        run.results.push_back({kind, path, same});
        return true;
    };
    // 20.
    if (dlg.m_showTransform) {
        if (!writeResult(ResultKind::Forward, view.m_pCoefBytes, dlg.m_allInOne != 0)) return;
        host.ShowMessage(liftingtexts::ForwardShown(), texts::AppCaption(), MessageIcon::Information);
    }
    // 21.
    if (p.mallat)
        for (float** plane : planes) lifting::MallatReorder2D(plane, w, h, p.N, p.Nt, p.levels, true);
    // 22.
    for (float** plane : planes) {
        if (haar) lifting::HaarFLWT2D(plane, w, h, p.levels, true);
        else if (disjoint) lifting::InverseMallatFLWT2D(ctx, plane, w, h, p.N, p.Nt);
        else lifting::FLWT2D(ctx, plane, w, h, p.N, p.Nt, p.levels, true);
    }
    // 23.
    if (dlg.m_pathologiesOnly)
        for (float** plane : planes) SelectPathologies(data(plane), w, h, dlg.m_pathologyLevel);
    if (dlg.m_gradients)
        for (float** plane : planes) Gradients(data(plane), w, h);
    // 24.
    sweep();
    // 25.
    view.m_pInverseBytes = ToGrayBytes(data(planes[0]), w, h);
    view.m_pInverseFloats.assign(data(planes[0]), data(planes[0]) + count);
    // 26.
    if (!writeResult(ResultKind::Inverse, view.m_pInverseBytes, dlg.m_allInOne != 0)) return;
    // 27. The analysed size is the view's own; the undo picture keeps the
    // size that matches its pixels.
    view.analysedWidth = w;
    view.analysedHeight = h;
    // 28.
    const Quality q = ComputeQuality(view.m_pInverseFloats.data(), view.m_pInputFloats.data(), w, h);
    dlg.m_mse = q.mse;
    dlg.m_psnrText = q.psnrText;
    refresh();
    invalidate();
    // 29.
    host.ShowMessage(liftingtexts::InverseShown(), texts::AppCaption(), MessageIcon::Information);
    // 30.
    dlg.m_progress = 0;
    host.SetProgress(0);
    refresh();
    // 31, 32.
    if (dlg.m_bArithOr) {
        view.m_pArithBytes = ImageArithmetic(view.m_pInputBytes, view.m_pInverseBytes, ArithOp::Or);
        if (!writeResult(ResultKind::Or, view.m_pArithBytes, false)) return;
    }
    if (dlg.m_bArithAnd) {
        view.m_pArithBytes = ImageArithmetic(view.m_pInputBytes, view.m_pInverseBytes, ArithOp::And);
        if (!writeResult(ResultKind::And, view.m_pArithBytes, false)) return;
    }
}

} // namespace dornakell::analysis
