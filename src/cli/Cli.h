#pragma once
// The command line's frame: commands register themselves, parse their
// arguments with Args, report through Context (its Host prints messages as
// "CAPTION: TEXT" on standard error and keeps them for --json), and stop by
// throwing UsageError (exit 2), dornakell::FatalError (its own code) or
// Failure (exit 1).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Json.h"
#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell::cli {

// Wrong usage found before any work starts: exit 2.
struct UsageError : std::runtime_error { using std::runtime_error::runtime_error; };
// A stop with a message once work has started: exit 1. The text has usually
// gone through the Host already; `what()` is printed only when not empty.
struct Failure : std::runtime_error { using std::runtime_error::runtime_error; };

class Args {
public:
    // A "--" ends the options: what follows it is positional, even a name
    // that starts with "--".
    explicit Args(std::vector<std::string> args) : m_args(std::move(args)), m_used(m_args.size(), false) {
        for (size_t i = 0; i < m_args.size(); ++i)
            if (m_args[i] == "--") {
                m_end = i;
                m_used[i] = true;
                break;
            }
    }
    // "--name" present (consumed)?
    bool Flag(const std::string& name);
    // "--name VALUE" or "--name=VALUE" (consumed); the last one wins.
    std::optional<std::string> Value(const std::string& name);
    // Every "--name VALUE" in order (consumed).
    std::vector<std::string> Values(const std::string& name);
    // Arguments not starting with "--", in order (consumed).
    std::vector<std::string> Positionals();
    // Throws UsageError for anything left unconsumed.
    void Finish() const;
    // The untouched list, for commands whose options are ordered.
    const std::vector<std::string>& Raw() const { return m_args; }
    void MarkAllUsed() { m_used.assign(m_args.size(), true); }

private:
    std::vector<std::string> m_args;
    std::vector<bool> m_used;
    size_t m_end = static_cast<size_t>(-1);  // the "--", if any
};

// Number parsing with the range in the message, as the dialogs validate.
long long ParseInt(const std::string& text, long long lo, long long hi, const std::string& what);
double ParseDouble(const std::string& text, double lo, double hi, const std::string& what);
// "A,B[,C...]" into exactly n integers.
std::vector<long long> ParseIntList(const std::string& text, size_t n, long long lo, long long hi,
                                    const std::string& what);

class CliHost : public Host {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void OpenResult(const std::string& path) override { opened.push_back(path); }
    void SetProgress(int value) override { progress = value; }
    void RefreshDialog() override {}
    void ConsoleOut(const std::string& text) override;

    Json messages = Json::Array();
    std::vector<std::string> opened;
    int progress = 0;
};

struct Context {
    bool json = false;
    Json out = Json::Object();  // the command's result; "messages" is added last
    CliHost host;
    AppState state;             // a fresh program's state for every invocation
    // Short human-readable text for standard output (ignored with --json).
    void Print(const std::string& line);
};

struct Command {
    const char* name;
    const char* summary;  // one line for the program's --help
    const char* usage;    // the command's --help text
    int (*run)(Args& args, Context& ctx);
};

// Registers a command; used through a static object in each command's file.
struct Register {
    explicit Register(Command c);
};
const std::vector<Command>& Commands();

// The program's command line (argv[0] its name) handled as main() does, once
// the stop signals' handlers are in place: a batch's child forked without a
// new start of the program runs its input through it.
int Main(const std::vector<std::string>& argv);

// main()'s argv memory, noted so that a child forked without exec can show
// what it runs (ps, /proc/PID/cmdline) as a started program would.
void NoteArgumentArea(int argc, char** argv);
// Writes args into that memory, cut to fit it; the rest becomes zeros.
void SetProcessTitle(const std::vector<std::string>& args);

} // namespace dornakell::cli
