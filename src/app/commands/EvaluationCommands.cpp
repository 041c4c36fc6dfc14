// Menu "A&naliza": "Oceń wyniki…" and "Zapisz kandydatów…".
#include "commands/EvaluationCommands.h"

#include "CommandIds.h"
#include "DornakellView.h"
#include "Prompter.h"
#include "ViewCommands.h"
#include "WaitCursor.h"
#include "dialogs/EvaluationDlg.h"

#include "evaluation/Froc.h"
#include "evaluation/Truth.h"
#include "plot/FrocPlot.h"
#include "session/Texts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using namespace dornakell::evaluation;
using dornakell::MessageIcon;

namespace {

// Keyed by the result path exactly as spelled, so a lookup needs the same string. Nothing erases
// an entry: it stays until the program ends.
std::map<std::string, CandidateFile>& Kept() {
    static std::map<std::string, CandidateFile> kept;
    return kept;
}

void Say(CDornakellView& v, const std::string& text) {
    v.Prompter().MessageBox(text, dornakell::texts::AppCaption(), MessageIcon::Stop);
}

// Lowercases the path but not ext, so ext must be passed in lower case. A bare ".svg" fails, since
// its length 4 is not greater than 4.
bool EndsWith(const std::string& path, const char* ext) {
    std::string l = path;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t n = std::char_traits<char>::length(ext);
    return l.size() > n && l.compare(l.size() - n, n, ext) == 0;
}

// The chosen candidate file and every other candidate file of its folder, in
// name order. Other JSON files there (not candidate files) are passed over;
// the chosen one must be one.
bool CandidateFiles(CDornakellView& v, const std::string& chosen, std::vector<CandidateFile>& out) {
    CandidateFile first;
    std::string err;
    // The chosen file is read before the folder is listed, so an unreadable one ends the
    // evaluation with its message.
    if (!ReadCandidateFile(chosen, first, &err)) {
        Say(v, evaltexts::CannotReadCandidates() + err);
        return false;
    }
    std::vector<std::string> paths;
    std::error_code ec;
    const fs::path folder = fs::path(chosen).parent_path();
    // A bare file name has an empty parent, hence ".". The error_code overloads keep an unreadable
    // folder from throwing; the listing just ends.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        // Compares the files themselves, not the spelling of their paths, so the chosen file is
        // recognised under another spelling and not read twice.
        if (fs::equivalent(p, chosen, ec)) {
            out.push_back(first);
            continue;
        }
        CandidateFile f;
        if (ReadCandidateFile(p, f, nullptr)) out.push_back(std::move(f));
    }
    // When the folder could not be listed, the chosen file is evaluated alone.
    if (out.empty()) out.push_back(first);
    return true;
}

void Evaluate(CDornakellView& v) {
    CPrompter& prompter = v.Prompter();
    int filter = 1;
    std::string truthPath, chosen;
    if (!prompter.OpenFileName(evaltexts::TruthFilter(), filter, truthPath)) return;
    TruthSet truth;
    try {
        truth = ReadTruth(truthPath);
    } catch (const TruthError& e) {
        Say(v, evaltexts::CannotReadTruth() + std::string(e.what()));
        return;
    }
    // The first dialog takes the index by reference and may leave 2 (all files) in it, while the
    // candidate filter has a single entry.
    filter = 1;
    if (!prompter.OpenFileName(evaltexts::CandidateFilter(), filter, chosen)) return;
    EvaluationDlgSettings s;
    {
        // The block ends the wait cursor before the result dialog opens.
        CWaitCursor wait;
        std::vector<CandidateFile> files;
        if (!CandidateFiles(v, chosen, files)) return;
        try {
            s.result = EvaluateFroc(truth, files, {0.5, 1, 2, 4});
        } catch (const std::invalid_argument& e) {
            Say(v, e.what());
            return;
        }
    }
    // The legend is the folder's name: /data/setA/x.json with 12 images gives "setA (12 obr.)". A
    // bare file name or a file in the root has no folder name, so the fixed word stands in.
    s.legend = fs::path(chosen).parent_path().filename().string();
    if (s.legend.empty()) s.legend = "kandydaci";
    s.legend += " (" + std::to_string(s.result.images) + " obr.)";
    if (!prompter.RunDialog(dlg::Evaluation, s) || !s.exportPlot) return;
    filter = 1;
    std::string out;
    if (!prompter.SaveFileName(evaltexts::PlotFilter(), filter, out)) return;
    // A typed .svg or .png wins over the selected filter; otherwise "plot" becomes "plot.png" with
    // filter 2 and "plot.svg" with filter 1.
    if (!EndsWith(out, ".svg") && !EndsWith(out, ".png")) out += filter == 2 ? ".png" : ".svg";
    std::string err;
    if (!dornakell::plot::SaveFrocPlot(out, {{s.legend, s.result.froc, s.result.at}}, 800, 600, &err))
        Say(v, evaltexts::CannotSave() + err);
}

void SaveCandidates(CDornakellView& v) {
    const CandidateFile* kept = CandidatesOf(v.DocPath());
    if (!kept) return;
    // Copied because kept points into the map, where RememberCandidates can overwrite the entry in
    // place while the dialog is open.
    const CandidateFile file = *kept;
    int filter = 1;
    std::string out;
    if (!v.Prompter().SaveFileName(evaltexts::CandidateFilter(), filter, out)) return;
    if (!EndsWith(out, ".json")) out += ".json";
    std::string err;
    if (!WriteCandidateFile(out, file, &err)) Say(v, evaltexts::CannotSave() + err);
}

const ViewCommandRegistrar evaluateCommand(cmd::EvaluateResults, Evaluate);
const ViewCommandRegistrar saveCommand(cmd::SaveCandidates, SaveCandidates, [](CDornakellView& v, CCmdUI& ui) {
    ui.Enable(CandidatesOf(v.DocPath()) != nullptr);
});

} // namespace

void RememberCandidates(const std::string& resultPath, const CandidateFile& file) { Kept()[resultPath] = file; }

// The pointer survives later insertions, as std::map does not move its nodes, but a new run under
// the same path changes what it points to.
const CandidateFile* CandidatesOf(const std::string& resultPath) {
    const auto it = Kept().find(resultPath);
    return it == Kept().end() ? nullptr : &it->second;
}
