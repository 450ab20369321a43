// What the parts of the terminal layer share: the state of the console while
// the terminal is ours, and the steps one part takes for another (the signal
// flags, the crash restore, job control).
#pragma once

#include <csignal>

#include "colors/palette.h"
#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace terminal {

using colors::ColorDepth;

// How long ncurses waits after an ESC for the rest of a sequence; the rest
// of a split sequence is waited for as long.
constexpr int kEscDelayMs = 25;
// The exit status of a run whose terminal has gone, as after a hangup.
constexpr int kHangupStatus = 129;

// The kit's cells as the frames last handed them to ncurses, so that a
// frame hands only those that differ. Dropped whenever the terminal is drawn
// whole: a resize, a continue, the look of the attributes worked out again,
// the terminal given back.
struct Handed {
    bool valid = false;  // false: the next frame hands every cell
    screenkit::Cell cells[screenkit::kScreenRows][screenkit::kScreenCols]{};
    unsigned long count = 0;  // cells handed by every frame so far
};

struct Session {
    SCREEN* screen = nullptr;  // null while the terminal is not ours
    FILE* tty = nullptr;
    bool utf8 = true;          // the locale can show CP437 as Unicode
    ColorDepth depth = ColorDepth::Mono;  // what the screen is drawn with
    bool rgb_numbers = false;  // the description takes colour numbers as RGB
    bool too_small = false;    // a notice shows instead of the PC screen
    bool suspended = false;    // given back for Ctrl-Z, and not taken again yet
    unsigned offered = 0;      // video attributes, as colors.h counts them
    Handed handed;
};

extern Session session;

struct TerminalSize {
    int rows, cols;
};
// The size the terminal on fd reports; 0 x 0 when it does not say.
TerminalSize reported_size(int fd);
// The size ncurses is told for a terminal of that size: the same, or for a
// huge one only the corner the PC screen goes in.
TerminalSize size_to_draw_on(TerminalSize real);

// Points the descriptor fd at the file target is open on, close-on-exec as
// the terminal's descriptor is; false when it cannot.
bool point_at(int fd, int target);
// Leaves ncurses' first state, in which it writes out its output after every
// cursor move, on a stand-in terminal put on fd for that moment, so that
// nothing reaches the terminal; with none to be had, the screen is drawn the
// same, in more writes. Just after newterm, before any mode is set.
void leave_first_state(int fd);
// Takes the terminal's size and attributes as it is opened; draws nothing
// but the size notice, so the first frame is the kit's.
void start_drawing();
// Gives the terminal back: the cursor where it was with an alternate screen,
// the screen cleared without one.
void hand_back_screen();
// Draws the kit's screen where it changed, then the cursor.
void present_screen(bool zoom_frame);
// Forgets what the terminal shows and draws it all again (resize, resume).
void redraw_everything();
// After a suspension: the keypad mode again, then everything.
void resume_screen();
// Ctrl-Z: the terminal given back, the process stopped as any job is; the
// screen comes back once the terminal is ours again.
void suspend_screen();
// After SIGCONT: the screen drawn again, or after Ctrl-Z taken back once the
// process is in the foreground; in the background it stops until it is, or
// stays given back when it cannot stop.
void continue_screen();
// Drops what present_screen remembers of earlier frames and colour pairs.
void forget_drawing();

screenkit::KeyEvent wait_for_key(int timeout_ms);

// Signal bookkeeping: the break signal seen (0: none), and whether the
// process was continued after a stop, or the terminal resized, since the last call.
int pending_break_signal();
bool take_suspend_request();
bool take_resumed();
bool take_resized();
// Readable when a signal came since the last drain_wake_fd; -1 without one.
int wake_fd();
void drain_wake_fd();

// The crash restore: armed with the modes of the terminal on fd as they are
// now, and the strings that leave the screen once it is set up; disarmed
// whenever the terminal is not ours, and armed again when it is taken back.
void arm_restore(int fd);
void prepare_crash_restore();
void disarm_restore();
void rearm_restore();
// The descriptor the crash restore puts the terminal back through, as long
// as the terminal's own is elsewhere.
void restore_through(int fd);

// Whether the terminal on fd may be used now: it is ours (the process's group
// is in its foreground, after a stop until it was), a break signal came
// first, or the process cannot wait for it.
enum class Turn { Ours, Break, CannotWait };
Turn wait_for_foreground(int fd);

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

}  // namespace terminal
