#pragma once
// Runs dornakell-cli as a child process and captures what it printed.
#include <string>
#include <sys/types.h>
#include <vector>

namespace dktest {

struct CliResult {
    int status = -1;      // exit code; -1 when it ended by a signal
    std::string out;      // standard output
    std::string err;      // standard error
};

// Arguments are passed as they are (no shell).
CliResult RunCli(const std::vector<std::string>& args, const std::string& workdir = "");
// The same for another copy of the program.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workdir = "");

// dornakell-cli started in the background with its output silenced, for
// the tests that signal or kill it; with tmp, its private folders go there.
pid_t SpawnCli(const std::vector<std::string>& args, const std::string& tmp = "");

// Whether text holds part (for the assertions on what was printed).
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace dktest
