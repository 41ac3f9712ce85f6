#pragma once
// Runs the built `platehouse` as a child process, the way a shell would, and collects what it
// printed and how it ended.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

/// What a finished child left behind.
struct ChildResult {
    std::string out;
    std::string err;
    /// Exit status; -1 when it ended by a signal.
    int status = -1;
};

/// Runs `program` with `args`. With `signalAfterFirstLine`, sends that signal twice as soon as the
/// child has printed its first line on stdout (it is running by then); with `closedOut`, the
/// reader of its stdout is gone before it writes a byte, as with `| head -n 0`, so its every write
/// meets a closed pipe however fast the child runs.
inline ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                              int signalAfterFirstLine = 0, bool closedOut = false) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int openPipes = 2;
    if (closedOut) {
        close(fds[0].fd);
        fds[0].fd = -1;
        --openPipes;
    }
    bool signalled = false;
    while (openPipes > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
                continue;
            }
            (i == 0 ? r.out : r.err).append(buffer, static_cast<size_t>(n));
        }
        if (!signalled && r.out.find('\n') != std::string::npos) {
            // Twice, at once: the second one must wait for the save the first one started.
            if (signalAfterFirstLine) kill(pid, signalAfterFirstLine);
            if (signalAfterFirstLine) kill(pid, signalAfterFirstLine);
            signalled = true;
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

/// Runs the built `platehouse` (PLATEHOUSE_BINARY) with `args`, as runProgram does.
inline ChildResult runPlatehouse(const std::vector<std::string>& args, int signalAfterFirstLine = 0,
                                 bool closedOut = false) {
    return runProgram(PLATEHOUSE_BINARY, args, signalAfterFirstLine, closedOut);
}
