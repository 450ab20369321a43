#include "tests/support/processes.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace processes {
namespace {

// Runs body in a child whose standard output and error go to a file in
// memory, waits for it and reads the file back. A file, not a pipe: a
// process the child leaves running in the background holds no one up.
Ran run_caught(const std::function<int()>& body) {
    Ran ran;
    const int out = ::memfd_create("huemark-test-output", MFD_CLOEXEC);
    if (out < 0) return ran;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    pid_t done = -1;
    if (pid > 0)
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    if (done == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(out, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ran.output.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    ::close(out);
    return ran;
}

}  // namespace

Ran run_shell(const std::string& line) {
    return run_caught([&] {
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

std::string shell_failure(const std::string& line) {
    const Ran ran = run_shell(line);
    if (ran.status == 0) return "";
    return ran.output.empty() ? "exit status " + std::to_string(ran.status) : ran.output;
}

Ran run_in_child(const std::function<int()>& body) { return run_caught(body); }

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace processes
