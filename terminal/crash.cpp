// The crash restore and the stack-overflow check. A crash signal may come at
// any moment, with nothing of the program to be trusted and only write(2) and
// tcsetattr(3) to call, so what puts the terminal back is made ready
// beforehand: the modes found when the console is opened, and the strings
// that leave the screen, from the terminal's own description while it is up.
// The crash handler runs on a stack of its own, which lets it tell a stack
// the run has outgrown from a fault of the program and say so.
#include "terminal/terminal.h"

#include "terminal/session.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "base/files.h"
#include "terminal/terminal_type.h"

namespace terminal {
namespace {

bool crash_handlers_installed = false;

// What a crash handler writes to put the terminal back, made from the
// terminal's own description while the screen is up; a handler may only
// write(2) and tcsetattr(3), so everything is ready beforehand. Padding
// makes some terminals' strings long (vt100: over 200 bytes).
char restore_bytes[1024];
std::size_t restore_length = 0;
termios shell_modes{};
volatile std::sig_atomic_t restore_fd = -1;
volatile std::sig_atomic_t restore_armed = 0;

// Where the stack is, to tell an overflow from another fault: the address of
// a frame near the top of it and the most it may grow to, taken at start-up.
std::uintptr_t stack_top = 0;
rlim_t stack_room = RLIM_INFINITY;
// How far below the stack's end a fault still counts as running off it: the
// kernel's guard gap, with room for a large frame.
constexpr std::uintptr_t kStackGuardRoom = 2 * 1024 * 1024;

// Whether a fault at this address ran off the end of the stack: below the
// stack's top, no further down than its limit lets it grow and a guard's
// room besides. A fault sent with kill(2) has no address.
bool overflowed_stack(const siginfo_t* info) {
    if (info == nullptr || info->si_code <= 0 || stack_top == 0 || stack_room == RLIM_INFINITY) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t reach = static_cast<std::uintptr_t>(stack_room) + kStackGuardRoom;
    return address < stack_top && stack_top - address <= reach;
}

// A crash: nothing of the program can be trusted, so no shutdown; the
// terminal is put back and the process dies of the same signal. A stack too
// small for the run is not a fault of the program: it is named, and no core
// is left of it.
void on_crash(int sig, siginfo_t* info, void*) {
    put_terminal_back_at_once();
    if (sig == SIGSEGV && overflowed_stack(info)) {
        files::write_all(STDERR_FILENO, kOutOfStackLine, sizeof kOutOfStackLine - 1);
        prctl(PR_SET_DUMPABLE, 0);  // no core, also where cores are piped to a collector
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // delivered here, the default ends the process
}

// Signals of a fault in the program itself.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// A stack of its own for the crash handler, so a stack overflow can be handled too.
void give_crash_handler_a_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is set up
    static char crash_stack[64 * 1024];
    stack_t own{};
    own.ss_sp = crash_stack;
    own.ss_size = sizeof crash_stack;
    sigaltstack(&own, nullptr);
}

std::size_t collected_length = 0;

int collect_restore_byte(int c) {
    if (collected_length < sizeof restore_bytes) restore_bytes[collected_length++] = static_cast<char>(c);
    return c;
}

}  // namespace

// From the moment the modes are read, a crash or a failed allocation puts
// them back; the strings to write follow once the terminal is set up.
void arm_restore(int fd) {
    tcgetattr(fd, &shell_modes);
    restore_length = 0;
    restore_fd = fd;
    restore_armed = 1;
}

// The strings a crash handler writes, from the terminal's description.
// Without an alternate screen the last frame would stay under the shell's
// prompt, so the screen is cleared instead of left. They count only once
// all are there, so a crash meanwhile writes no half of one.
void prepare_crash_restore() {
    collected_length = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx"}) put_capability(name, collect_restore_byte);
    put_capability(has_capability("rmcup") ? "rmcup" : "clear", collect_restore_byte);
    restore_length = collected_length;
}

void disarm_restore() { restore_armed = 0; }

void rearm_restore() { restore_armed = 1; }

void restore_through(int fd) { restore_fd = fd; }

void install_crash_handlers() {
    if (crash_handlers_installed) return;
    crash_handlers_installed = true;
    stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0) stack_room = limit.rlim_cur;
    give_crash_handler_a_stack();
    for (const int sig : kCrashSignals) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(sig, &action, nullptr);
    }
}

void put_terminal_back_at_once() {
    if (!restore_armed) return;
    restore_armed = 0;
    files::write_all(restore_fd, restore_bytes, restore_length);
    tcsetattr(restore_fd, TCSANOW, &shell_modes);
}

}  // namespace terminal
