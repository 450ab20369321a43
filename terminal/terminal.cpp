/*
 * Takes the controlling terminal for the kit through ncurses and gives it back. open_console
 * installs the signal handlers, builds the ncurses screen, records it in session and has
 * everything drawn; close_console undoes this, at exit too if the kit has not called it. A
 * non-null session.screen means the terminal is taken, so a second open or close returns at once.
 * The handlers just set flags, which pending_break_signal and take_resumed read outside them.
 */
#include "terminal/terminal.h"

#include "terminal/session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal {

Session session;

namespace {

volatile std::sig_atomic_t break_signal = 0;
volatile std::sig_atomic_t resumed = 0;
bool handlers_installed = false;
bool exit_hook_set = false;
// Static storage, because fail_open and open_console return a pointer to it; the next failure
// overwrites the text.
char reason[160];

void note_break(int sig) { break_signal = sig; }
void note_resume(int) { resumed = 1; }

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a key wait must wake up
    sigaction(sig, &action, nullptr);
}

const char* fail_open(const char* what, const char* detail) {
    std::snprintf(reason, sizeof reason, "cannot use the terminal: %s%s", what, detail);
    return reason;
}

void close_console();

void set_modes() {
    cbreak();  // not raw: Ctrl-C and Ctrl-Z stay signals
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    // Stays 0 without colour support; COLORS has a meaning only after start_color has succeeded.
    session.colors = 0;
    if (has_colors() && start_color() == OK) {
        use_default_colors();
        session.colors = COLORS;
    }
    curs_set(0);
}

const char* open_console() {
    if (session.screen) return nullptr;
    install_signal_handlers();  // before newterm, so ncurses leaves them to us
    std::setlocale(LC_ALL, "");
    // By name, so the screen works even when standard input or output is redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail_open("/dev/tty: ", std::strerror(errno));
    FILE* tty = fdopen(fd, "r+");
    if (!tty) {
        // Kept first, since close may change errno before the message is made.
        const int error = errno;
        ::close(fd);
        return fail_open("/dev/tty: ", std::strerror(error));
    }
    const char* term = std::getenv("TERM");
    SCREEN* screen = term && *term ? newterm(nullptr, tty, tty) : nullptr;
    if (!screen) {
        std::fclose(tty);
        if (!term || !*term) return fail_open("TERM is not set", "");
        // At most 60 bytes of TERM are copied, so a long value cannot push the closing quote out
        // of reason.
        std::snprintf(reason, sizeof reason, "cannot use the terminal: unknown terminal type \"%.60s\"",
                      term);
        return reason;
    }
    set_term(screen);
    session.screen = screen;
    session.tty = tty;
    session.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    set_modes();
    // Registered once per process; if atexit fails, the flag stays false and the next open tries
    // again.
    if (!exit_hook_set) exit_hook_set = std::atexit(close_console) == 0;
    forget_drawing();
    redraw_everything();
    return nullptr;
}

void close_console() {
    if (!session.screen) return;
    SCREEN* screen = session.screen;
    // Cleared before the teardown, so a repeated call finds nothing to do. The stream is closed
    // last because endwin still writes through it.
    session.screen = nullptr;
    endwin();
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

int pending_break_signal() { return break_signal; }

bool take_resumed() {
    // Several SIGCONTs between two calls count as one.
    if (!resumed) return false;
    resumed = 0;
    return true;
}

const screenkit::Console* console() { return &kConsole; }

void install_signal_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    set_handler(SIGINT, note_break);
    set_handler(SIGTERM, note_break);
    set_handler(SIGHUP, note_break);
    set_handler(SIGQUIT, note_break);  // Ctrl-\ too must hand the terminal back
    set_handler(SIGCONT, note_resume);
}

}  // namespace terminal
