#include "classic/ClassicAnalysis.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <initializer_list>
#include <limits>

#include "analysis/Results.h"
#include "classic/ClassicWavelet.h"
#include "classic/FilterTable.h"
#include "classic/Microcalcifications.h"
#include "dicom/DeepFiles.h"
#include "gray/Obraz.h"
#include "gray/PgmFile.h"
#include "gray/GrayBitmap.h"
#include "session/FirstTouch.h"
#include "session/PathNames.h"
#include "session/SafeFile.h"
#include "session/Threads.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell {
namespace {

struct RunningMark {
    bool& flag;
    explicit RunningMark(bool& f) : flag(f) { flag = true; }
    ~RunningMark() { flag = false; }
};

// The running extremes as one pass over the plane finds them: a value
// replaces the maximum only when greater (the minimum only when less), so
// of equal values (0 and −0) the first stays and NaNs never enter. Blocks on
// the threads find their own extremes that way from ±infinity, then the
// blocks' extremes go through the same rule in order: a block's maximum is
// its first greatest value, which the single pass would take too exactly
// when it is greater than the maximum so far.
void Widen(const std::vector<float>& plane, float& mx, float& mn) {
    constexpr size_t kBlock = size_t{1} << 16;
    const size_t blocks = (plane.size() + kBlock - 1) / kBlock;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> highs(blocks, -inf), lows(blocks, inf);
    ParallelFor(static_cast<long long>(blocks), 1, [&](long long b0, long long b1) {
        for (long long b = b0; b < b1; ++b) {
            const size_t end = std::min(plane.size(), static_cast<size_t>(b + 1) * kBlock);
            float hi = -inf, lo = inf;
            for (size_t i = static_cast<size_t>(b) * kBlock; i < end; ++i) {
                const float v = plane[i];
                if (v > hi) hi = v;
                if (v < lo) lo = v;
            }
            highs[static_cast<size_t>(b)] = hi;
            lows[static_cast<size_t>(b)] = lo;
        }
    });
    for (size_t b = 0; b < blocks; ++b) {
        if (highs[b] > mx) mx = highs[b];
        if (lows[b] < mn) mn = lows[b];
    }
}

// Step 10's sum: float differences, squares and sum, in index order.
float SquaredError(const std::vector<float>& input, const std::vector<float>& rebuilt) {
    float S = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const float d = input[i] - rebuilt[i];
        const float sq = d * d;
        S = S + sq;
    }
    return S;
}

// A zero-filled plane of n values whose pages are faulted in on the threads.
std::vector<float> Plane(size_t n) {
    std::vector<float> v;
    ReserveFaulted(v, n);
    v.resize(n);
    return v;
}

// One result file, written (and flushed to the disk) on a thread of its own
// while the run goes on. The run's results land together: only once every
// one is written are they renamed (Publish), then opened in order, each
// followed by its notice; a stop or a failed write before that leaves the
// earlier run's results whole, never a new transform beside an old
// reconstruction.
struct PendingWrite {
    ClassicResultKind kind = ClassicResultKind::Transform;
    std::string path;
    const std::vector<uint8_t>* bytes = nullptr;
    safefile::AtomicFile file;
    std::future<bool> written;
    const char* notice = nullptr;
};

void StartWrite(ClassicRun& run, PendingWrite& w, ClassicResultKind kind, const std::vector<uint8_t>& bytes,
                int number, const char* notice) {
    w.kind = kind;
    w.path = InFolder(run.resultDir, ClassicResultFileName(kind, number));
    w.bytes = &bytes;
    w.notice = notice;
    auto write = [&w, width = run.width, height = run.height] {
        return WriteGrayBitmapUncommitted(w.file, w.path, w.bytes->data(), width, height);
    };
    w.written = analysis::WriteInBackground(write);
}

// Waits for every file, renames them together, then opens each and shows
// its notice; false (after saying which could not be written) abandons the
// run with nothing renamed.
bool Publish(ClassicRun& run, std::initializer_list<PendingWrite*> writes, int nextCounter) {
    const PendingWrite* failed = nullptr;
    for (PendingWrite* w : writes)
        if (!w->written.get() && !failed) failed = w;
    safefile::FileGroup group;
    for (PendingWrite* w : writes) group.Include(w->file);
    if (failed || !group.CommitAll()) {
        group.AbandonAll();
        run.host.ShowMessage(texts::CannotWrite(failed ? failed->path : (*writes.begin())->path),
                             texts::AppCaption(), MessageIcon::Stop);
        return false;
    }
    run.classic.resultCounter = nextCounter;
    for (PendingWrite* w : writes) {
        run.results.push_back({w->kind, w->path, run.keepPlanes ? *w->bytes : std::vector<uint8_t>()});
        run.host.OpenResult(w->path);
        run.host.ShowMessage(w->notice, texts::AppCaption(), MessageIcon::Information);
    }
    return true;
}

} // namespace

const char* ClassicResultKindName(ClassicResultKind k) {
    switch (k) {
    case ClassicResultKind::Transform: return "transform";
    case ClassicResultKind::Overlay: return "overlay";
    case ClassicResultKind::Inverse: return "inverse";
    }
    return "";
}

std::string ClassicResultFileName(ClassicResultKind k, int counter) {
    const char* prefix = k == ClassicResultKind::Transform ? classictexts::TransformFile()
                         : k == ClassicResultKind::Overlay ? classictexts::OverlayFile()
                                                           : classictexts::InverseFile();
    return std::string(prefix) + std::to_string(counter) + ".syy";
}

std::string ClassicPsnrText(float mse) {
    const double rms = std::sqrt(static_cast<double>(mse));
    if (rms == 0) return std::string(classictexts::Infinite()) + " dB";
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", 20 * std::log(255 / rms) / std::log(10.0));
    return std::string(buf) + " dB";
}

// The numbered steps are those of docs/analyses.md, "The classical analysis".
int OnClassicAnalysis(ClassicRun& run) {
    if (run.view.running) return 1;
    RunningMark mark(run.view.running);
    settings::ParametersSettings& dlg = run.dlg;
    settings::AnalysisViewState& view = run.view;
    Host& host = run.host;

    // 1. The examined image's name into the dialog.
    dlg.m_imageName = run.app.currentImagePath;
    host.RefreshDialog();

    // 2. The engine of the chosen bank.
    const ClassicWavelet engine(FilterTable::Get().Bank(dlg.m_select), &host);

    // 3. The source: a RAW scan is analysed through a PGM copy. After a
    // first run the view's own path is that copy, and the next run takes the
    // current image path again: a RAW scan found there is converted as well
    // rather than read as a PGM.
    std::string rawPath;
    if (EndsInRaw(view.m_strSourceName)) {
        rawPath = view.m_strSourceName;
    } else {
        view.m_strSourceName = run.app.currentImagePath;
        if (EndsInRaw(view.m_strSourceName)) rawPath = view.m_strSourceName;
    }
    std::string source = view.m_strSourceName;
    // A 16-bit RAW scan is analysed from its values, never through an 8-bit
    // copy of its first bytes.
    const bool raw16Scan = !rawPath.empty() && run.app.bRaw16;
    if (raw16Scan) source = rawPath;
    if (!rawPath.empty() && !raw16Scan) {
        // A scan that cannot be opened is not analysed as a black picture.
        Obraz raw(run.rasterWidth, run.rasterHeight, host);
        if (raw.m_nWidth <= 0 || raw.m_nHeight <= 0 || !raw.ReadRaw8(rawPath, host)) return 1;
        const std::string pgm = TempDir::File(settings::TempPgmName());
        if (!raw.WritePgm(pgm, host)) return 1;  // the writer has said why
        view.m_strSourceName = pgm;
        source = pgm;
    }
    run.sourcePath = source;

    // 4. A result window is not an examined image.
    if (IsResultPath(run.app.currentImagePath)) {
        host.ShowMessage(texts::NotInFocus(), texts::AppCaption(), MessageIcon::Stop);
        return 1;
    }

    // 5. Read and transform. An unreadable or empty picture has been
    // reported by the reader; there is nothing to analyse.
    // A deep source (DICOM, 16-bit PGM or RAW) enters as its values scaled to
    // 0 ... 255 in floating point; an 8-bit one is read as before.
    Obraz image;
    dicom::DeepInput deep = dicom::LoadDeepInput(source, raw16Scan, run.rasterWidth, run.rasterHeight);
    run.depth = deep.depth;
    if (deep.state == dicom::DeepInput::State::Failed) {
        host.ShowMessage(deep.error, texts::AppCaption(), MessageIcon::Stop);
        return 1;
    }
    if (deep.state == dicom::DeepInput::State::Ready) {
        image.m_pData = std::move(deep.plane);
        image.m_nWidth = deep.width;
        image.m_nHeight = deep.height;
    } else if (!image.ReadPgm(source, host)) {
        return 1;
    }
    if (image.m_nWidth <= 0 || image.m_nHeight <= 0) return 1;
    const int w = image.m_nWidth, h = image.m_nHeight;
    run.width = w;
    run.height = h;
    const std::vector<float>& input = image.m_pData;
    const int levels = dlg.m_classicLevels;
    std::vector<float> coef = Plane(input.size());
    engine.Forward(input.data(), coef.data(), w, h, levels, -1);

    // 6. Running extremes over the coefficients.
    Widen(coef, view.m_fMax, view.m_fMin);

    // 7. ("Wykrywanie"'s screening changes nothing and is omitted.)
    // 8. Microcalcifications.
    if (dlg.m_microcalcifications)
        EnhanceMicrocalcifications(coef.data(), w, h, levels, dlg.m_levels, view.m_fMax, view.m_fMin);

    // 9. Rebuild.
    std::vector<float> rebuilt = Plane(input.size());
    engine.Inverse(coef.data(), rebuilt.data(), w, h, levels, -1);

    // 10-15 in one hand-out to the threads: the error sum (float
    // differences, squares and sum, in index order, one value after the
    // other) is one part, while the other parts make the bytes of the
    // coefficient picture (11-12), of the marked rebuilt picture (13: values
    // below a fifth of the running maximum blackened, from the rebuilt values
    // left as they are) and of the overlay on the input (14-15: sums of 256
    // and more wrap around), each over its range of pixels.
    const size_t n = input.size();
    const bool infiltrations = dlg.m_infiltrations != 0;
    const bool overlaid = dlg.m_detection && dlg.m_infiltrations;
    if (infiltrations) Widen(rebuilt, view.m_fMax, view.m_fMin);
    const double cut = 0.2 * view.m_fMax;
    std::vector<uint8_t> shown, marked, overlay;
    for (auto* b : {&shown, &marked, &overlay}) {
        if (b == &overlay && !overlaid) continue;
        ReserveFaulted(*b, n);
        b->resize(n);
    }
    float S = 0;
    const long long parts = std::max(2, ThreadCount());
    ParallelFor(parts, 1, [&](long long p0, long long p1) {
        for (long long p = p0; p < p1; ++p) {
            if (p == 0) {
                S = SquaredError(input, rebuilt);
                continue;
            }
            const size_t i0 = n * static_cast<size_t>(p - 1) / static_cast<size_t>(parts - 1);
            const size_t i1 = n * static_cast<size_t>(p) / static_cast<size_t>(parts - 1);
            // Plain pointers: stores of bytes may alias anything, and through
            // the vectors every store would reload their data pointers.
            const float* const c = coef.data();
            const float* const r = rebuilt.data();
            const float* const in = input.data();
            uint8_t* const sh = shown.data();
            uint8_t* const mk = marked.data();
            uint8_t* const ov = overlay.data();
            for (size_t i = i0; i < i1; ++i) {
                sh[i] = ClampToByte(c[i] * 50);
                float v = r[i];
                if (infiltrations && v < cut) v = v * 0;
                const uint8_t m = ClampToByte(v);
                mk[i] = m;
                if (overlaid) {
                    const float sum = in[i] + static_cast<float>(m);
                    ov[i] = static_cast<uint8_t>(static_cast<unsigned>(std::trunc(sum)) & 0xFFu);
                }
            }
        }
    });
    PendingWrite transform;
    const int number = run.classic.resultCounter;
    StartWrite(run, transform, ClassicResultKind::Transform, shown, number, classictexts::TransformShown());
    if (run.keepPlanes) {
        run.inputPlane = input;
        run.coefficientPlane = coef;
        run.rebuiltPlane = rebuilt;
    }
    if (run.keepPlanes || run.keepMarked) run.markedBytes = marked;

    PendingWrite last;
    StartWrite(run, last, overlaid ? ClassicResultKind::Overlay : ClassicResultKind::Inverse,
               overlaid ? overlay : marked, number,
               overlaid ? classictexts::OverlayShown() : classictexts::InverseShown());
    const float mse = S / static_cast<float>(static_cast<long long>(w) * h);
    dlg.m_mse = mse;
    dlg.m_psnrText = ClassicPsnrText(mse);
    host.RefreshDialog();
    if (!Publish(run, {&transform, &last}, number + 1)) return 1;
    run.completed = true;
    return 1;
}

} // namespace dornakell
