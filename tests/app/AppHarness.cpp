#include "AppHarness.h"

#include "ChildFrame.h"
#include "MainFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

AppHarness::AppHarness() {
    auto p = std::make_unique<CTestPrompter>();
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
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

CChildFrame* AppHarness::ActiveFrame() { return main().ActiveFrame(); }

CDornakellView* AppHarness::ActiveView() { return m_app->ActiveView(); }

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dkapp-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) qFatal("mkdtemp failed");
    path = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(File(name), std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return File(name);
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
