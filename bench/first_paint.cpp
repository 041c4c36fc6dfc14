// The desktop program's first paint of a 4096 x 5000 16-bit picture, end to
// end: the main window is up, the open request goes in as a file named on
// the command line or dropped (OpenChosen: the RAW dialog answered 4096 x
// 5000, 16 bits), and the clock stops when the new image window's first paint
// has completed and the event loop has flushed it to the screen. The
// platform is Qt's (offscreen unless QT_QPA_PLATFORM says otherwise; under
// an X server, the pixels are on its screen).
//
//   bench_first_paint [runs] [raw|pgm]
// Prints each run and the median, in milliseconds: "open" (until the window
// exists and its picture is loaded), "painted" (the view's first paint done)
// and "shown" (the loop back from flushing it).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMdiArea>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "document/OpenRules.h"

namespace {

constexpr int kWidth = 4096, kHeight = 5000;

// Answers the RAW dialog with the scan's size; nothing else is asked.
class BenchPrompter : public CPrompter {
public:
    MsgResult MessageBox(const std::string& text, const std::string&, dornakell::MessageIcon,
                         MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return MsgResult::Ok;
    }
    bool OpenFileName(const std::string&, int&, std::string&) override { return false; }
    bool SaveFileName(const std::string&, int&, std::string&) override { return false; }
    bool ChooseColor(PromptColor&) override { return false; }
    bool RunDialogAny(int id, std::any& settings) override {
        if (id != dlg::RawParams) return false;
        settings = dornakell::document::RawParams{kWidth, kHeight, 1};
        return true;
    }
};

// Stops the clock when the watched widget's first paint has run.
class PaintWatch : public QObject {
public:
    bool painted = false;
    qint64 paintedAt = 0;
    QElapsedTimer* clock = nullptr;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || painted) return false;
        // Delivered here as the widget itself would take it, then timed.
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, e);
        painted = true;
        paintedAt = clock->nsecsElapsed();
        return true;
    }
};

std::string WriteScan(const std::string& dir, bool pgm) {
    const std::string path = dir + (pgm ? "/scan.pgm" : "/scan.raw");
    std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight);
    uint32_t s = 99;
    for (size_t i = 0; i < px.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        const uint16_t v = static_cast<uint16_t>((i % kWidth) + (s >> 28));  // 12-bit ramp with noise
        px[i] = pgm ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;       // PGM samples are big-endian
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    if (pgm) std::fprintf(f, "P5\n%d %d\n4095\n", kWidth, kHeight);
    const bool ok = std::fwrite(px.data(), sizeof(uint16_t), px.size(), f) == px.size();
    return std::fclose(f) == 0 && ok ? path : std::string();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool pgm = argc > 2 && std::string(argv[2]) == "pgm";
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A settings folder of its own: the user's are neither read nor changed.
    char dirName[] = "/tmp/dk_first_paint_XXXXXX";
    if (!mkdtemp(dirName)) return 1;
    const std::string dir = dirName;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string scan = WriteScan(dir, pgm);
    if (scan.empty()) return 1;

    int qargc = 1;
    QApplication qapp(qargc, argv);
    std::vector<double> open, painted, shown;
    {
        CDornakellApp app(std::make_unique<BenchPrompter>());
        if (!app.InitInstance()) return 1;
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        for (int r = 0; r < runs; ++r) {
            PaintWatch watch;
            QElapsedTimer clock;
            watch.clock = &clock;
            clock.start();
            if (!app.OpenChosen(scan)) {
                std::fprintf(stderr, "the scan did not open\n");
                return 1;
            }
            const qint64 opened = clock.nsecsElapsed();
            CDornakellView* view = app.ActiveView();
            if (!view) return 1;
            view->viewport()->installEventFilter(&watch);
            while (!watch.painted && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::processEvents();  // the flush of what was painted
            const qint64 done = clock.nsecsElapsed();
            if (!watch.painted) {
                std::fprintf(stderr, "no paint within 20 s\n");
                return 1;
            }
            open.push_back(opened / 1e6);
            painted.push_back(watch.paintedAt / 1e6);
            shown.push_back(done / 1e6);
            std::printf("run %d: open %.1f ms, painted %.1f ms, shown %.1f ms\n", r + 1, open.back(), painted.back(),
                        shown.back());
            app.MainFrame()->MdiArea()->closeAllSubWindows();
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
        }
        app.ExitInstance();
    }
    std::printf("%s %d x %d 16-bit, %s, median of %d: open %.1f ms, painted %.1f ms, shown %.1f ms\n",
                pgm ? "PGM" : "RAW", kWidth, kHeight, qgetenv("QT_QPA_PLATFORM").constData(), runs, Median(open),
                Median(painted), Median(shown));
    std::filesystem::remove_all(dir);
    return 0;
}
