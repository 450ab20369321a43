// The signal flags and the wake pipe. The signals that end a run (those
// whose default ends the process, but a crash's, a broken pipe and a file
// grown past its limit), Ctrl-Z, SIGCONT and SIGWINCH only set a flag here
// and write a byte into a pipe. The key wait sleeps in poll on that pipe
// beside the terminal, so it wakes even for a signal that came just before it
// began, and it acts on the flags itself, outside any handler.
#include "terminal/terminal.h"

#include "terminal/session.h"

#include "base/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace terminal {
namespace {

volatile std::sig_atomic_t break_signal = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t resized = 0;
bool handlers_installed = false;
int wake_pipe[2] = {-1, -1};

// Wakes a key wait that sleeps in poll: the pipe keeps the news even when
// the signal comes just before the wait begins. Called from the handlers,
// so it leaves errno as the interrupted code had it.
void wake_key_wait() {
    if (wake_pipe[1] < 0) return;
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);  // full: awake already
    errno = saved_errno;
}

void note_break(int sig) {
    if (!break_signal) break_signal = sig;
    wake_key_wait();
}

void note_resume(int) {
    resumed = 1;
    wake_key_wait();
}

void note_suspend(int) {
    suspend_requested = 1;
    wake_key_wait();
}

void note_resize(int) {
    resized = 1;
    wake_key_wait();
}

void set_handler(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;  // no SA_RESTART: a key wait must wake up
    sigaction(sig, &action, nullptr);
}

// The pipe stays clear of descriptors 0-2, which may be closed at start.
void make_wake_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    for (int& fd : fds) {
        if (fd > 2) continue;
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    wake_pipe[0] = fds[0];
    wake_pipe[1] = fds[1];
}

}  // namespace

int pending_break_signal() { return break_signal; }

bool take_suspend_request() {
    if (!suspend_requested) return false;
    suspend_requested = 0;
    return true;
}

bool take_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

bool take_resized() {
    if (!resized) return false;
    resized = 0;
    return true;
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake_fd() {
    char bytes[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void install_signal_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    make_wake_pipe();
    for (const int sig : signals::kEndingSignals) set_handler(sig, note_break);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_handler(sig, note_break);
    set_handler(SIGCONT, note_resume);
    // Ctrl-Z, unless it was ignored when the program started.
    struct sigaction tstp {};
    if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler == SIG_DFL) set_handler(SIGTSTP, note_suspend);
    set_handler(SIGWINCH, note_resize);  // ours, not ncurses': it must wake the key wait
    install_crash_handlers();
}

}  // namespace terminal
