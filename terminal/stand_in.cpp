// ncurses' first state, left where no one sees it. Until a screen has been
// left once with endwin, ncurses writes out what it holds after every cursor
// move it makes: a frame of N changed stretches costs N + 1 write(2)s, each
// waking the terminal's reader (a bar move four, the zoom at start-up some
// two hundred). Once left and taken back, it writes a frame in one. Left on
// the real terminal, that would send the user the cursor to the last line,
// the alternate screen left and entered again, and a clear; so the terminal's
// descriptor, through which ncurses writes, reads and sets the modes, is
// pointed for that moment at a stand-in: a pseudo-terminal of the same size
// and modes, which no one reads and which is then closed.
#include "terminal/session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace terminal {
namespace {

// A pseudo-terminal nobody reads: what is written to its slave stays in the
// kernel until both sides are closed.
struct StandIn {
    int master = -1;
    int slave = -1;
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

// A stand-in that looks like the terminal on fd to ncurses: its modes, and
// the size ncurses holds (ncurses asks for the size as the screen is taken
// back); false when one cannot be had.
bool open_like(StandIn& stand_in, int fd) {
    stand_in.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[64];
    if (stand_in.master < 0 || ::unlockpt(stand_in.master) != 0 ||
        ::ptsname_r(stand_in.master, name, sizeof name) != 0)
        return false;
    stand_in.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    return stand_in.slave >= 0 && ::tcgetattr(fd, &modes) == 0 && ::tcsetattr(stand_in.slave, TCSANOW, &modes) == 0 &&
           ::ioctl(stand_in.slave, TIOCSWINSZ, &size) == 0;
}

}  // namespace

bool point_at(int fd, int target) {
    for (;;) {
        if (::dup3(target, fd, O_CLOEXEC) == fd) return true;
        if (errno != EINTR && errno != EBUSY) return false;
    }
}

void leave_first_state(int fd) {
    // What newterm queued (the alternate screen, the scrolling region) goes
    // to the terminal now: delay_output writes out ncurses' output and,
    // asked for no delay, adds nothing to it.
    delay_output(0);
    StandIn stand_in;
    if (!open_like(stand_in, fd)) return;
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // clear of 0-2, which may be closed
    if (kept < 0) return;
    // A crash meanwhile puts back the real terminal, not the stand-in.
    restore_through(kept);
    if (point_at(fd, stand_in.slave)) {
        // A hundred bytes or so, which the pseudo-terminal holds unread.
        endwin();
        doupdate();
    }
    point_at(fd, kept);
    restore_through(fd);
    ::close(kept);
    // What ncurses thinks the terminal shows is the stand-in's.
    clearok(curscr, TRUE);
}

}  // namespace terminal
