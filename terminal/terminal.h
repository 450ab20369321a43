// The terminal layer: draws the kit's 80x25 screen on the controlling
// terminal through ncursesw and turns terminal keys into the DOS key bytes.
#pragma once

#include "screenkit/screenkit.h"

namespace terminal {

// The console to install into the kit; it opens /dev/tty when the kit starts.
const screenkit::Console* console();

// Every signal whose default ends the process (SIGPIPE and SIGXFSZ aside) only
// sets a flag; the key wait wakes and reports it as a break with status 128 + the
// signal. The crash handlers come with them.
void install_signal_handlers();

// A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
// puts the terminal back, if it was taken, and the process dies of it. A stack
// overflow is handled on a stack of its own: "huemark: out of stack space", and
// no core. Installed first thing in main, for every kind of run.
void install_crash_handlers();
// The line written then, to standard error.
inline constexpr char kOutOfStackLine[] = "huemark: out of stack space\n";

// A terminal too small for the PC screen shows this notice, its columns and
// rows filled in, and on the line after it the way out.
inline constexpr char kSizeNotice[] = "Huemark needs an 80x24 terminal (this one is %dx%d)";
inline constexpr char kSizeNoticeWayOut[] = "Ctrl-C quits";
// Past this many rows or columns a terminal is too big to follow: what ncurses
// keeps grows with the size it is told, and it cannot count past 32767. The PC
// screen then goes in the terminal's top left corner, and ncurses is told only
// of that corner.
inline constexpr int kLargestSide = 1000;

// Puts the terminal back at once, if it was taken: attributes off, cursor shown,
// keypad and alternate screen left (without one, the screen cleared), the modes
// found at start-up. Safe in a signal handler, or where no memory is left.
void put_terminal_back_at_once();

// Called with true just before the process stops for the terminal's job
// control (Ctrl-Z, or a wait for the foreground), with false once it is
// continued: helpers of ours in process groups of their own stop with us.
extern void (*on_stop)(bool stopping);

// The cells handed to ncurses since the program started, counted as each
// frame hands them over: what the frames have cost, for the tests.
unsigned long cells_handed();

// Where the key wait takes its next input code from, without waiting: a
// byte or an ncurses key code, ERR (-1) when none is there. ncurses' own
// input; a test puts its own in place to act inside the read.
using InputSource = int (*)();
extern InputSource input_source;

}  // namespace terminal
