/*
 * Forks and execs a program, then polls from the parent until it ends or the deadline passes. The
 * child's stdout and stderr go to files in the scratch directory, which the parent reads back only
 * after the child has been reaped, so large output cannot block on a full pipe.
 */
#pragma once
// Runs a program with arguments and environment, capturing its output, with a timeout.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/ServiceTestSupport.h"

struct ChildResult {
    int exitCode = -1;     // -1 when killed by a signal or timed out
    int signal = 0;        // the signal that ended it
    bool timedOut = false;
    std::string out, err;
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, const std::string& scratchDir,
                            double timeoutSeconds = 120,
                            const std::function<void(pid_t)>& whileRunning = nullptr, int runAsUid = -1) {
    const std::string outFile = scratchDir + "/child.out", errFile = scratchDir + "/child.err";
    pid_t pid = fork();
    if (pid == 0) {
        int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // Order matters: groups and gid must change while the process still has the privilege to
        // do so, which setuid gives up. The output files are already open by now, so the new user
        // needs no write access to the scratch directory.
        if (runAsUid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runAsUid)) != 0 ||
                              setuid(static_cast<uid_t>(runAsUid)) != 0))
            _exit(126);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ChildResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    // WNOHANG returns 0 while the child still runs, which leaves room for the deadline check and
    // the callback about every 5 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie remains; status then normally
            // reports SIGKILL, leaving exitCode at -1.
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        if (whileRunning) whileRunning(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    return r;
}
