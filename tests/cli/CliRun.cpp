/*
 * Forks, runs a program in the child through execv and, for captured runs, gathers its output and
 * exit code in the parent. RunCli is RunProgram on the DK_CLI_PATH program. Both pipes are drained
 * to their end before waitpid, so the child cannot block on a full pipe while the parent waits for
 * it to exit. SpawnCli returns the pid at once and leaves the waiting to its caller.
 */
#include "CliRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dktest {
namespace {

// The child's side: becomes dornakell-cli (or program) with args.
[[noreturn]] void ExecCli(const std::vector<std::string>& args, const std::string& program = DK_CLI_PATH) {
    // The pointers lead into exe and copy, so both must outlive the execv call.
    std::vector<char*> argv;
    std::string exe = program;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached when execv fails; _exit leaves the stdio buffers inherited from the parent
    // unflushed.
    _exit(127);
}

} // namespace

pid_t SpawnCli(const std::vector<std::string>& args, const std::string& tmp) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!tmp.empty()) setenv("TMPDIR", tmp.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ExecCli(args);
    }
    return pid;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& workdir) {
    return RunProgram(DK_CLI_PATH, args, workdir);
}

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workdir) {
    CliResult r;
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        close(outp[0]); close(outp[1]); close(errp[0]); close(errp[1]);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        ExecCli(args, program);
    }
    // With a write end still open here, read would not report end of file and the loop would hang.
    close(outp[1]);
    close(errp[1]);
    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) { if (errno == EINTR) continue; break; }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            else { close(fds[i].fd); fds[i].fd = -1; --open; }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace dktest
