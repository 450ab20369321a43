// The terminal layer: draws the kit's 80x25 screen on the controlling
// terminal through ncursesw and turns terminal keys into the DOS key bytes.
#pragma once

#include "screenkit/screenkit.h"

namespace terminal {

// The console to install into the kit; it opens /dev/tty when the kit starts.
const screenkit::Console* console();

// Every signal whose default ends the process (SIGPIPE and SIGXFSZ aside) only
// sets a flag; the key wait wakes and reports it as a break with status 128 + the
// signal. A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) puts the terminal back and the process dies of it.
void install_signal_handlers();

// Where the key wait takes its next input code from, without waiting: a
// byte or an ncurses key code, ERR (-1) when none is there. ncurses' own
// input; a test puts its own in place to act inside the read.
using InputSource = int (*)();
extern InputSource input_source;

}  // namespace terminal
