// "Pokaż prawdę…" draws the lesions a truth file gives for this film (the
// MIAS Info.txt layout or the CSV of the command line, read by the core's
// truth readers) as outlines, a colour per class; "Pokaż kandydatów…" draws
// a candidate file's regions. Both are drawn over the picture, never into it.
#include "CmdTarget.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "evaluation/Candidates.h"
#include "evaluation/Region.h"
#include "evaluation/Truth.h"
#include "session/Texts.h"

#include <map>

namespace {

namespace ev = dornakell::evaluation;

QColor ClassColour(const std::string& label) {
    static const std::map<std::string, QColor> colours = {
        {"CALC", QColor(255, 255, 0)}, {"CIRC", QColor(0, 255, 0)},   {"SPIC", QColor(255, 0, 0)},
        {"MISC", QColor(0, 255, 255)}, {"ARCH", QColor(255, 0, 255)}, {"ASYM", QColor(255, 128, 0)},
    };
    auto it = colours.find(label);
    return it != colours.end() ? it->second : QColor(0, 160, 255);
}

// The key of the film the window shows: the chosen file's name.
std::string FilmKey(const CDornakellView& v) {
    return ev::ImageKey(!v.m_strSourceName.empty() ? v.m_strSourceName : v.DocPath());
}

const ViewCommandRegistrar truth(
    cmd::ShowTruth,
    [](CDornakellView& v) {
        if (!v.Image() || !v.Image()->HasImage()) return;
        int index = 1;
        std::string path;
        if (!v.Prompter().OpenFileName("Prawda (Info.txt, *.csv)(*.*)|*.*||", index, path)) return;
        try {
            const ev::TruthSet set = ev::ReadTruth(path);
            std::vector<CDornakellView::Overlay> out;
            for (const ev::PlacedLesion& l : set.For(FilmKey(v), v.Image()->Height())) {
                if (!l.region || !l.lesion) continue;
                const ev::Bounds b = l.region->Box();
                const bool circle = dynamic_cast<const ev::CircleRegion*>(l.region.get()) != nullptr;
                out.push_back({circle, b.x1, b.y1, b.x2, b.y2, ClassColour(l.lesion->label)});
            }
            v.m_truthOverlay = std::move(out);
            v.viewport()->update();
        } catch (const std::exception& e) {
            v.Prompter().MessageBox(e.what(), dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
        }
    });

const ViewCommandRegistrar candidates(
    cmd::ShowCandidates,
    [](CDornakellView& v) {
        if (!v.Image() || !v.Image()->HasImage()) return;
        int index = 1;
        std::string path;
        if (!v.Prompter().OpenFileName("Kandydaci (*.json)(*.json)|*.json||", index, path)) return;
        ev::CandidateFile file;
        std::string error;
        if (!ev::ReadCandidateFile(path, file, &error)) {
            v.Prompter().MessageBox(error, dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
            return;
        }
        std::vector<CDornakellView::Overlay> out;
        for (const ev::Candidate& c : file.candidates)
            out.push_back({false, double(c.x1), double(c.y1), double(c.x2), double(c.y2), QColor(255, 64, 64)});
        v.m_candidateOverlay = std::move(out);
        v.viewport()->update();
    });

} // namespace
