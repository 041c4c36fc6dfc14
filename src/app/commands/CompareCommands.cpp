// "Porównaj z…" links the active window with another open one (zoom, pan and
// cursor follow each other); "Różnica" opens |a - b| of the two pictures,
// stretched to 0 ... 255 (view/Levels.h), and tells the largest difference
// in the status bar.
#include "CmdTarget.h"
#include "CommandIds.h"
#include "DornakellApp.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "dialogs/ChooseWindow.h"
#include "dialogs/DialogRegistry.h"
#include "session/SafeFile.h"
#include "session/TempDir.h"
#include "session/Texts.h"

#include <QInputDialog>
#include <QStatusBar>
#include <string>
#include <vector>

namespace {

std::vector<CDornakellView*> Others(CDornakellView& v) {
    std::vector<CDornakellView*> out;
    if (CMainFrame* mf = v.App().MainFrame())
        for (CChildFrame* f : mf->Frames())
            if (CDornakellView* o = f->View(); o && o != &v) out.push_back(o);
    return out;
}

// The partner of a comparison: the linked window, else one chosen from the
// other windows (the only one without asking). The chooser starts at the
// window a result was made from, else at the linked one.
CDornakellView* Partner(CDornakellView& v, bool preferLinked) {
    if (preferLinked && v.m_linked) return v.m_linked;
    const auto others = Others(v);
    if (others.empty()) return nullptr;
    if (others.size() == 1 && preferLinked) return others.front();
    ChooseWindowSettings s;
    for (CDornakellView* o : others) s.titles.push_back(o->Frame() ? o->Frame()->windowTitle().toStdString() : "");
    CDornakellView* preset = v.m_original ? v.m_original.data() : v.m_linked.data();
    for (size_t i = 0; i < others.size(); ++i)
        if (preset && others[i] == preset) s.chosen = int(i);
    if (!v.Prompter().RunDialog(dlg::ChooseWindow, s)) return nullptr;
    if (s.chosen < 0 || s.chosen >= int(others.size())) return nullptr;
    return others[size_t(s.chosen)];
}

const ViewCommandRegistrar compare(
    cmd::CompareWith,
    [](CDornakellView& v) {
        if (CDornakellView* o = Partner(v, false)) {
            o->EnsureImageLoaded();
            v.LinkWith(o);
        }
    },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(!Others(v).empty()); });

const ViewCommandRegistrar difference(
    cmd::Difference,
    [](CDornakellView& v) {
        CDornakellView* o = Partner(v, true);
        if (!o || !v.Image() || !o->Image()) return;
        o->EnsureImageLoaded();
        const auto a = v.ShownPixels();
        const auto b = o->ShownPixels();
        const dornakell::view::Difference d =
            dornakell::view::DifferenceOf(a, v.Image()->Width(), v.Image()->Height(), b, o->Image()->Width(),
                                          o->Image()->Height());
        if (!d.ok) {
            v.Prompter().MessageBox(d.error, dornakell::texts::AppCaption(), dornakell::MessageIcon::Warning);
            return;
        }
        // The difference is a gray picture of the program's own folder.
        std::string pgm = "P5\n" + std::to_string(d.width) + " " + std::to_string(d.height) + "\n255\n";
        pgm.append(reinterpret_cast<const char*>(d.gray.data()), d.gray.size());
        static int counter = 0;
        const std::string path = dornakell::TempDir::File("roznica" + std::to_string(++counter) + ".pgm");
        dornakell::safefile::AtomicFile file;
        if (!file.Open(path, false) || !file.Write(pgm) || !file.Commit()) {
            v.Prompter().MessageBox(dornakell::texts::CannotWrite(path), dornakell::texts::AppCaption(),
                                    dornakell::MessageIcon::Stop);
            return;
        }
        CDornakellApp& app = v.App();
        if (!app.OpenChosen(path)) return;
        if (CMainFrame* mf = app.MainFrame())
            mf->statusBar()->showMessage(QStringLiteral("Największa różnica: %1").arg(d.largest));
    },
    [](CDornakellView& v, CCmdUI& ui) { ui.Enable(!Others(v).empty()); });

bool RunChooseWindow(QWidget* parent, std::any& settings) {
    auto* s = std::any_cast<ChooseWindowSettings>(&settings);
    if (!s || s->titles.empty()) return false;
    QStringList items;
    for (const std::string& t : s->titles) items << QString::fromStdString(t);
    bool ok = false;
    const QString got = QInputDialog::getItem(parent, QStringLiteral("Porównaj z"), QStringLiteral("Okno:"), items,
                                              s->chosen, false, &ok);
    if (!ok) return false;
    s->chosen = int(items.indexOf(got));
    return s->chosen >= 0;
}
const DialogRegistrar reg(dlg::ChooseWindow, RunChooseWindow);

} // namespace
