/*
 * Runs the real application object inside a test, with a scripted prompter in place of its
 * dialogs, and writes and reads the pictures the tests need. The constructor starts the program
 * and the destructor tears it down, each followed by Settle(), so that queued Qt work is finished
 * before a test looks at windows. A failed start-up or picture write ends the process through
 * qFatal.
 */
#include "AppHarness.h"

#include "ChildFrame.h"
#include "MainFrame.h"

#include "gray/GrayBitmap.h"
#include "raster/CDibImage.h"

#include <QCoreApplication>
#include <QImage>
#include <QEvent>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

AppHarness::AppHarness() {
    auto p = std::make_unique<CTestPrompter>();
    // Taken before the move below empties p; this pointer does not own the prompter.
    m_prompter = p.get();
    m_app = std::make_unique<CDornakellApp>(std::move(p));
    if (!m_app->InitInstance()) qFatal("start-up failed");
    Settle();
}

AppHarness::~AppHarness() {
    m_app.reset();
    Settle();
}

CMainFrame& AppHarness::main() { return *m_app->MainFrame(); }

void AppHarness::Settle() {
    // processEvents() alone does not carry out deleteLater() here, so those events are sent
    // explicitly. Handling events can queue more, hence several rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

CChildFrame* AppHarness::ActiveFrame() { return main().ActiveFrame(); }

CDornakellView* AppHarness::ActiveView() { return m_app->ActiveView(); }

std::string ScratchDir::Picture(const std::string& name) const {
    WriteBmp8(Path(name), 4, 4, [](int, int) { return std::uint8_t(7); });
    return Path(name);
}

std::string ReadAll(const std::string& path) { return dktest::Scratch::Read(path); }

void WriteBmp8(const std::string& path, int w, int h, const std::function<std::uint8_t(int, int)>& gray) {
    // The program's gray-bitmap writer stores the rows it is given first; give
    // it the bottom row first and the result is an ordinary upright BMP.
    std::vector<std::uint8_t> px(static_cast<size_t>(w) * h);
    // With w = h = 4, gray(1, 0) lands at index (4 - 1 - 0) * 4 + 1 = 13, in the last row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(h - 1 - y) * w + x] = gray(x, y);
    if (!dornakell::WriteGrayBitmap(path, w, h, px)) qFatal("cannot write %s", path.c_str());
}

void WriteBmp24(const std::string& path, int w, int h, std::uint32_t rgb) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor::fromRgb(rgb));
    if (!img.save(QString::fromStdString(path), "BMP")) qFatal("cannot write %s", path.c_str());
}

// Renders the whole picture on each call and returns the pixel's low byte, or -1 when the index
// lies past the rendered pixels.
int ShownGray(const dornakell::CDibImage& image, int x, int y) {
    std::vector<std::uint32_t> px;
    dornakell::RenderRgb32(image, px);
    const size_t i = static_cast<size_t>(y) * image.Width() + x;
    return i < px.size() ? static_cast<int>(px[i] & 0xFF) : -1;
}
