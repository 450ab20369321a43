// What the tests share about other processes: a shell line run, a function
// run in a child process, and a child waited for within a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace processes {

// How a child ran: its exit status (-1 when it could not start or was ended
// by a signal) and what it wrote on standard output and error together.
struct Ran {
    int status = -1;
    std::string output;
};

// Runs the line with sh -c, as std::system does, its output caught.
Ran run_shell(const std::string& line);
// "" when the line ran to status 0; else what it printed, or its status when it printed nothing.
std::string shell_failure(const std::string& line);

// Runs body in a child process, which ends with what body returns, and waits for it.
Ran run_in_child(const std::function<int()>& body);

// Waits up to `deadline` for the child `pid` to end and reaps it: its wait
// status, or none when it is still running then.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds deadline);

}  // namespace processes
