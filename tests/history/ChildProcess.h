#pragma once

// Running a call that might block in a child process, so that it cannot hold the tests up.

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane::child {

// The child's exit status, or Blocked when it had not finished by the deadline (it is killed then).
constexpr int Blocked = -1;

inline int RunInChild(const std::function<int()> &body, std::chrono::milliseconds deadline)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return -2;
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return Blocked;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

} // namespace sorvane::child
