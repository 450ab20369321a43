// Giving the terminal back at the end of a run.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "terminal/session.h"

#include <term.h>

namespace terminal {
namespace {

int put_tty(int c) { return std::fputc(c, session.tty); }

// A string capability, or nullptr when the terminal has none.
char* capability(const char* name) {
    char* value = tigetstr(name);
    return value && value != reinterpret_cast<char*>(-1) && *value ? value : nullptr;
}

// Whether standard output is the controlling terminal, the one /dev/tty
// opened, so what was printed on it was seen there.
bool stdout_is_the_terminal() {
    return isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
}

}  // namespace

void hand_back_screen() {
    // Taken back, the terminal is drawn whole.
    session.handed.valid = false;
    char* const leave_alternate = capability("rmcup");
    if (leave_alternate) {
        // endwin leaves the alternate screen, which puts the cursor back where
        // it was, and then sends a carriage return, which takes it to column 1.
        // So endwin is given an empty capability, and the screen is left after it.
        const char first = leave_alternate[0];
        leave_alternate[0] = '\0';
        endwin();
        leave_alternate[0] = first;
        tputs(leave_alternate, 1, put_tty);
        screenkit::earlier_output_gone = false;
    } else {
        // Without an alternate screen the run's last frame would stay, and what
        // was printed before it came up is gone: clear it all, cursor at the top,
        // for those lines to be printed again.
        endwin();
        if (char* const clear = capability("clear")) tputs(clear, LINES > 0 ? LINES : 1, put_tty);
        screenkit::earlier_output_gone = stdout_is_the_terminal();
    }
    std::fflush(session.tty);
}

}  // namespace terminal
