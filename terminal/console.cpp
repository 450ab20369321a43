#include "terminal/terminal.h"

#include "terminal/session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/colors.h"
#include "terminal/keys.h"
#include "terminal/terminal_type.h"

namespace terminal {

Session session;

namespace {

volatile std::sig_atomic_t break_signal = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t resized = 0;
bool handlers_installed = false;
bool crash_handlers_installed = false;
bool exit_hook_set = false;
char reason[160];
constexpr int kRefusedOptionStatus = 2;  // as for any option that cannot be had
int wake_pipe[2] = {-1, -1};

// What a crash handler writes to put the terminal back, made from the
// terminal's own description while the screen is up; a handler may only
// write(2) and tcsetattr(3), so everything is ready beforehand. Padding
// makes some terminals' strings long (vt100: over 200 bytes).
char restore_bytes[1024];
std::size_t restore_length = 0;
termios shell_modes{};
int restore_fd = -1;
volatile std::sig_atomic_t restore_armed = 0;

// Where the stack is, to tell an overflow from another fault: the address of
// a frame near the top of it and the most it may grow to, taken at start-up.
std::uintptr_t stack_top = 0;
rlim_t stack_room = RLIM_INFINITY;
// How far below the stack's end a fault still counts as running off it: the
// kernel's guard gap, with room for a large frame.
constexpr std::uintptr_t kStackGuardRoom = 2 * 1024 * 1024;

// Wakes a key wait that sleeps in poll: the pipe keeps the news even when
// the signal comes just before the wait begins.
void wake_key_wait() {
    if (wake_pipe[1] < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);  // full: awake already
}

void note_break(int sig) {
    const int saved_errno = errno;
    if (!break_signal) break_signal = sig;
    wake_key_wait();
    errno = saved_errno;
}

void note_resume(int) {
    const int saved_errno = errno;
    resumed = 1;
    wake_key_wait();
    errno = saved_errno;
}

void note_suspend(int) {
    const int saved_errno = errno;
    suspend_requested = 1;
    wake_key_wait();
    errno = saved_errno;
}

void note_resize(int) {
    const int saved_errno = errno;
    resized = 1;
    wake_key_wait();
    errno = saved_errno;
}

void write_all(int fd, const char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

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
        static const char kLine[] = "huemark: out of stack space\n";
        write_all(STDERR_FILENO, kLine, sizeof kLine - 1);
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

void set_handler(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;  // no SA_RESTART: a key wait must wake up
    sigaction(sig, &action, nullptr);
}

// Signals whose default ends the process. Broken pipes and files grown past
// their limit are not among them: those are ignored, and the failed write says so.
constexpr int kBreakSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU,   SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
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

std::size_t collected_length = 0;

int collect_restore_byte(int c) {
    if (collected_length < sizeof restore_bytes) restore_bytes[collected_length++] = static_cast<char>(c);
    return c;
}

// From the moment the modes are read, a crash or a failed allocation puts
// them back; the strings to write follow once the terminal is set up.
void arm_restore(int fd) {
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

// A system error's text as it stands inside a line: strerror's, its
// capital dropped ("no such device or address").
std::string error_text(int error) {
    std::string text = std::strerror(error);
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

const char* fail_open(const char* what, const char* detail) {
    std::snprintf(reason, sizeof reason, "cannot use the terminal: %s%s", what, detail);
    return reason;
}

// A terminal type inside a message, printable and short: TERM may hold anything.
std::string shown_type(const char* term) {
    std::string shown;
    for (const char* c = term; *c && shown.size() < 60; ++c) shown += *c >= 0x20 && *c < 0x7F ? *c : '?';
    return shown;
}

const char* fail_type(const char* before, const char* term, const char* after) {
    std::snprintf(reason, sizeof reason, "cannot use the terminal: %s \"%s\"%s", before,
                  shown_type(term).c_str(), after);
    return reason;
}

void close_console();

bool blocked(int sig) {
    sigset_t mask;
    return sigprocmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, sig) == 1;
}

// Stops the process as the terminal's job control does, by sig with its
// default action, sent to the whole process group when the terminal would
// send it so; true once it has been continued, false when no stop came (in a
// group no shell watches, the kernel drops the signal).
bool stop_by(int sig, bool whole_group) {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction before {};
    sigaction(sig, &stop, &before);
    sigset_t just_this;
    sigset_t mask;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, &mask);
    resumed = 0;
    if (on_stop != nullptr) on_stop(true);
    // SIGCONT's handler has run by the time this returns.
    if (whole_group) kill(0, sig);
    else raise(sig);
    if (on_stop != nullptr) on_stop(false);
    const bool continued = resumed;
    resumed = 0;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(sig, &before, nullptr);
    return continued;
}

enum class Turn { Ours, Break, CannotWait };

// Waits until the process's group is the terminal's foreground group, stopped
// as a job that touches the terminal from the background is stopped, by
// SIGTTOU. With SIGTTOU ignored or blocked it must not be stopped so: it
// cannot wait. A break signal ends the wait.
Turn wait_for_foreground(int fd) {
    for (;;) {
        if (pending_break_signal()) return Turn::Break;
        // A terminal that cannot say (one hung up) is not another job's: the key wait learns what became of it.
        const pid_t owner = tcgetpgrp(fd);
        if (owner < 0 || owner == getpgrp()) return Turn::Ours;
        struct sigaction ttou {};
        sigaction(SIGTTOU, nullptr, &ttou);
        if (ttou.sa_handler == SIG_IGN || blocked(SIGTTOU)) return Turn::CannotWait;
        if (!stop_by(SIGTTOU, true)) return Turn::CannotWait;
    }
}

// A variable as it was, to be put back.
struct Saved {
    const char* name;
    std::string value;
    bool set;
};

Saved save_variable(const char* name) {
    const char* value = std::getenv(name);
    return {name, value ? value : "", value != nullptr};
}

void put_back(const Saved& saved) {
    if (saved.set) setenv(saved.name, saved.value.c_str(), 1);
    else unsetenv(saved.name);
}

// ncurses takes the size of a new screen from the terminal, then from LINES
// and COLUMNS over it: they are set, while it starts, to the size the drawing
// tells it (the terminal's own, or a huge one's corner, which costs nothing
// and stays within what ncurses can count), and put back after. So what the
// user's LINES and COLUMNS say never counts.
// type: the description to draw through, nullptr for TERM's.
SCREEN* new_screen_at_our_size(const char* type, FILE* tty) {
    const Saved lines = save_variable("LINES");
    const Saved columns = save_variable("COLUMNS");
    const TerminalSize real = reported_size(fileno(tty));
    if (real.rows > 0) {
        const TerminalSize told = size_to_draw_on(real);
        setenv("LINES", std::to_string(told.rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(told.cols).c_str(), 1);
    } else {
        unsetenv("LINES");  // the description's size, or 24x80
        unsetenv("COLUMNS");
    }
    use_env(TRUE);
    use_tioctl(FALSE);
    SCREEN* screen = newterm(type, tty, tty);
    const int error = errno;
    put_back(lines);
    put_back(columns);
    errno = error;
    return screen;
}

void set_modes() {
    cbreak();  // not raw: Ctrl-C and Ctrl-Z stay signals
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    bool colored = false;
    if (session.depth != ColorDepth::Mono && has_colors() && start_color() == OK) {
        use_default_colors();
        colored = COLORS > 0;
    }
    // A forced depth was checked against the description before; a terminal
    // that then gives no colours after all is drawn without them.
    if (!colored) session.depth = ColorDepth::Mono;
    curs_set(0);
    teach_key_forms();
}

bool colorterm_says_direct() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// The depth to draw with, from what is forced and what the description
// says; nullptr, or why the forced one cannot be had.
const char* choose_depth(const TerminalTraits& traits, const char* term) {
    const ColorDepth wanted = screenkit::wanted_depth;
    const int colors = traits.colors;
    session.rgb_numbers = traits.direct_color;
    if (wanted == ColorDepth::Auto) {
        session.depth = traits.direct_color ? ColorDepth::Direct : depth_for_colors(colors);
        return nullptr;
    }
    const bool possible = wanted == ColorDepth::Direct     ? traits.direct_color
                          : wanted == ColorDepth::Xterm256 ? colors >= 256
                          : wanted == ColorDepth::Sixteen  ? colors >= 16
                          : wanted == ColorDepth::Eight    ? colors >= 8
                                                           : true;
    if (!possible) {
        const char* what = wanted == ColorDepth::Direct ? " has no direct color"
                           : colors == 0               ? " has no colors"
                                                       : nullptr;
        char detail[64];
        if (!what) {
            std::snprintf(detail, sizeof detail, " has only %d colors", colors);
            what = detail;
        }
        // A refused option, not a failing terminal: said as a usage error is.
        std::snprintf(reason, sizeof reason, "huemark: --colors %s: terminal type \"%s\"%s",
                      std::string(screenkit::kColorDepthNames[static_cast<int>(wanted)]).c_str(),
                      shown_type(term).c_str(), what);
        screenkit::no_display_status = kRefusedOptionStatus;
        return reason;
    }
    // A direct-colour description has only eight numbered colours.
    session.depth = traits.direct_color && wanted == ColorDepth::Sixteen ? ColorDepth::Eight : wanted;
    return nullptr;
}

const char* open_console() {
    if (session.screen) return nullptr;
    install_signal_handlers();  // before newterm, so ncurses leaves them to us
    std::setlocale(LC_ALL, "");
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail_open("/dev/tty: ", error_text(errno).c_str());
    switch (wait_for_foreground(fd)) {
    case Turn::Ours:
        break;
    case Turn::Break:
        ::close(fd);
        return nullptr;  // nothing taken: the first key wait ends the run with the signal's status
    case Turn::CannotWait:
        ::close(fd);
        return fail_open("Huemark is in the background", "");
    }
    const char* term = std::getenv("TERM");
    const char* refused = nullptr;
    TerminalTraits traits;
    std::string draw_as;  // the description drawn through when it is not TERM's
    std::vector<KeyString> keys;  // then TERM's keys
    if (!term || !*term) {
        refused = fail_open("TERM is not set", "");
    } else {
        // Asked first, with nothing sent to the terminal yet.
        switch (check_terminal_type(term, fd, &traits)) {
        case TerminalType::Usable:
            break;
        case TerminalType::Unknown:
            refused = fail_type("unknown terminal type", term, "");
            break;
        case TerminalType::CannotMoveCursor:
            refused = fail_type("terminal type", term, " cannot move the cursor");
            break;
        case TerminalType::OutOfMemory:
            refused = fail_type("not enough memory to set up", term, "");
            break;
        case TerminalType::TooManyOpenFiles:
            refused = fail_type("too many open files to look up", term, "");
            break;
        }
    }
    if (!refused && !traits.direct_color && colorterm_says_direct()) {
        draw_as = direct_entry_for(term, fd);
        if (!draw_as.empty()) {
            traits.direct_color = true;
            traits.colors = 1 << 24;
            keys = key_strings(term, fd);
        }
    }
    if (!refused) refused = choose_depth(traits, term);
    if (refused) {
        ::close(fd);
        return refused;
    }
    tcgetattr(fd, &shell_modes);
    arm_restore(fd);
    FILE* tty = fdopen(fd, "r+");
    if (!tty) {
        const int error = errno;
        restore_armed = 0;
        ::close(fd);
        if (error == ENOMEM) return fail_type("not enough memory to set up", term, "");
        return fail_open("/dev/tty: ", error_text(error).c_str());
    }
    errno = 0;
    SCREEN* screen = new_screen_at_our_size(draw_as.empty() ? nullptr : draw_as.c_str(), tty);
    if (!screen) {
        // The type is known: what failed is the setting up.
        const int error = errno;
        restore_armed = 0;
        std::fclose(tty);
        if (error == ENOMEM) return fail_type("not enough memory to set up", term, "");
        char failed[96];
        std::snprintf(failed, sizeof failed, " failed%s%s", error ? ": " : "",
                      error ? error_text(error).c_str() : "");
        return fail_type("setting up", term, failed);
    }
    set_term(screen);
    session.screen = screen;
    session.tty = tty;
    session.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    prepare_crash_restore();  // before the modes: setting them writes to the terminal
    set_modes();
    // Drawn through another description, the keys are still the ones TERM's names.
    if (!draw_as.empty())
        for (const KeyString& key : keys) define_key(key.sequence.c_str(), key.code);
    if (!exit_hook_set) exit_hook_set = std::atexit(close_console) == 0;
    start_drawing();
    return nullptr;
}

// While it lives, what is written to the terminal and the modes put back do
// not stop the process in the background (SIGTTOU is blocked): giving the
// terminal back must not wait for fg.
class FromTheBackgroundToo {
public:
    FromTheBackgroundToo() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &mask_);
    }
    ~FromTheBackgroundToo() { sigprocmask(SIG_SETMASK, &mask_, nullptr); }
    FromTheBackgroundToo(const FromTheBackgroundToo&) = delete;
    FromTheBackgroundToo& operator=(const FromTheBackgroundToo&) = delete;

private:
    sigset_t mask_{};
};

void close_console() {
    if (!session.screen) return;
    SCREEN* screen = session.screen;
    session.screen = nullptr;
    const FromTheBackgroundToo unstopped;  // as after a break that came while stopped
    if (!session.suspended) hand_back_screen();
    session.suspended = false;
    restore_armed = 0;  // a crash during the hand-back still finds it armed
    delscreen(screen);
    std::fclose(session.tty);
    session.tty = nullptr;
}

// The terminal is one per process: its state is the session, not the user pointer.
const screenkit::Console kConsole = {
    [](void*, bool zoom_frame) { present_screen(zoom_frame); },
    [](void*, int timeout_ms) { return wait_for_key(timeout_ms); },
    [](void*) { return open_console(); },
    [](void*) { close_console(); },
    nullptr,
    kHangupStatus,
};

}  // namespace

void (*on_stop)(bool stopping) = nullptr;

int pending_break_signal() { return break_signal; }

bool take_suspend_request() {
    if (!suspend_requested) return false;
    suspend_requested = 0;
    return true;
}

// The terminal given back until the screen is taken again; from the
// background too, where the shell has taken the terminal with the screen up.
void give_back_for_now() {
    restore_armed = 0;
    const FromTheBackgroundToo unstopped;
    hand_back_screen();
    session.suspended = true;
}

void suspend_screen() {
    if (!session.screen || session.suspended) return;
    give_back_for_now();
    stop_by(SIGTSTP, false);  // Ctrl-Z has reached the rest of the group already
    continue_screen();
}

void continue_screen() {
    if (!session.screen) return;
    // Stopped with the screen up, by a signal it could not see, and continued in the background.
    if (!session.suspended) {
        const pid_t owner = tcgetpgrp(fileno(session.tty));
        if (owner >= 0 && owner != getpgrp()) give_back_for_now();
    }
    if (session.suspended) {
        if (wait_for_foreground(fileno(session.tty)) != Turn::Ours) return;  // still given back
        session.suspended = false;
        restore_armed = 1;
    }
    resume_screen();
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

const screenkit::Console* console() { return &kConsole; }

void install_signal_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    make_wake_pipe();
    for (const int sig : kBreakSignals) set_handler(sig, note_break);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_handler(sig, note_break);
    set_handler(SIGCONT, note_resume);
    // Ctrl-Z, unless it was ignored when the program started.
    struct sigaction tstp {};
    if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler == SIG_DFL) set_handler(SIGTSTP, note_suspend);
    set_handler(SIGWINCH, note_resize);  // ours, not ncurses': it must wake the key wait
    install_crash_handlers();
}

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
    write_all(restore_fd, restore_bytes, restore_length);
    tcsetattr(restore_fd, TCSANOW, &shell_modes);
}

}  // namespace terminal
