// dornakell-cli: the system without windows (see docs/cli.md).
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>

#include "Cli.h"
#include "gray/PgmFile.h"
#include "session/ExitSignals.h"
#include "session/FatalError.h"
#include "session/FirstTouch.h"
#include "session/Texts.h"

using namespace dornakell::cli;

namespace {

void PrintHelp() {
    std::cout << "Usage: dornakell-cli COMMAND [ARGS] [OPTIONS]\n"
                 "Wavelet analysis of mammograms, without windows.\n\n"
                 "Commands:\n";
    for (const auto& c : Commands()) {
        std::string name = c.name;
        name.resize(14, ' ');
        std::cout << "  " << name << c.summary << "\n";
    }
    std::cout << "\nOptions:\n"
                 "  --json        print one JSON object on standard output\n"
                 "  --help        this text, or a command's own help after its name\n"
                 "  --version     the program's version\n\n"
                 "Exit status: 0 done, 2 wrong usage, 1 a stop with a message, or the\n"
                 "lifting library's own code for its fatal errors.\n";
}

const Command* Find(const std::string& name) {
    for (const auto& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

void Emit(Context& ctx, const char* error) {
    if (!ctx.json) return;
    if (ctx.out.kind() == Json::Kind::Array) {  // a list result prints as it is
        std::cout << ctx.out.Dump() << std::endl;
        return;
    }
    if (error && *error) ctx.out.Set("error", error);
    ctx.out.Set("messages", ctx.host.messages);
    std::cout << ctx.out.Dump() << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    // A stop asked by a signal removes the part files and the private folder
    // and exits 128 + its number; what killed processes left goes first.
    dornakell::exitsignals::Install();
    dornakell::KeepWorkingBuffersInHeap();
    NoteArgumentArea(argc, argv);
    return Main(std::vector<std::string>(argv, argv + argc));
}

int dornakell::cli::Main(const std::vector<std::string>& argv) {
    std::vector<std::string> rest;
    bool json = false, help = false;
    // A "--" ends the options: what follows it is passed on as it is (a file
    // named "--json"). batch's first "--" only introduces the command it runs,
    // whose options (its "--json" among them) are still the batch's own.
    bool scanning = true;
    for (size_t i = 1; i < argv.size(); ++i) {
        std::string a = argv[i];
        if (!scanning) rest.push_back(a);
        else if (a == "--") {
            const bool batchCommand = !rest.empty() && rest[0] == "batch" &&
                                      std::find(rest.begin(), rest.end(), "--") == rest.end();
            scanning = batchCommand;
            rest.push_back(a);
        } else if (a == "--json") json = true;
        else if (a == "--help" || a == "-h") help = true;
        else rest.push_back(a);
    }
    if (rest.empty()) {
        if (help) { PrintHelp(); return 0; }
        std::cerr << "dornakell-cli: no command given (try --help)\n";
        return 2;
    }
    if (rest[0] == "--version") {
        std::cout << "dornakell-cli " << DORNAKELL_VERSION << "\n";
        return 0;
    }
    const Command* cmd = Find(rest[0]);
    if (!cmd) {
        if (help && rest[0].rfind("--", 0) != 0) { PrintHelp(); return 0; }
        std::cerr << "dornakell-cli: unknown " << (rest[0].rfind("--", 0) == 0 ? "option " : "command ")
                  << rest[0] << " (try --help)\n";
        return 2;
    }
    if (help) {
        std::cout << "Usage: dornakell-cli " << cmd->usage << "\n";
        return 0;
    }
    Context ctx;
    ctx.json = json;
    Args args(std::vector<std::string>(rest.begin() + 1, rest.end()));
    try {
        int rc = cmd->run(args, ctx);
        Emit(ctx, nullptr);
        return rc;
    } catch (const UsageError& e) {
        std::cerr << "dornakell-cli " << cmd->name << ": " << e.what() << "\n";
        Emit(ctx, e.what());
        return 2;
    } catch (const dornakell::PgmParseError& e) {
        // The PGM reader shows its parse error in a message box.
        ctx.host.ShowMessage(e.what(), dornakell::texts::AppCaption(), dornakell::MessageIcon::Stop);
        Emit(ctx, e.what());
        return e.Code();
    } catch (const dornakell::FatalError& e) {
        // The lifting library has already written its numbered text to stderr.
        Emit(ctx, e.what());
        return e.Code();
    } catch (const Failure& e) {
        if (*e.what()) std::cerr << "dornakell-cli " << cmd->name << ": " << e.what() << "\n";
        Emit(ctx, e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "dornakell-cli " << cmd->name << ": out of memory\n";
        Emit(ctx, "out of memory");
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "dornakell-cli " << cmd->name << ": " << e.what() << "\n";
        Emit(ctx, e.what());
        return 1;
    }
}
