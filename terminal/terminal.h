// The terminal layer: draws the kit's 80x25 screen on the controlling
// terminal through ncursesw and turns terminal keys into the DOS key bytes.
#pragma once

#include "screenkit/screenkit.h"

namespace terminal {

// The console to install into the kit; it opens /dev/tty when the kit starts.
const screenkit::Console* console();

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only set a flag; the next key wait reports it
// as a break with status 128 + the signal.
void install_signal_handlers();

}  // namespace terminal
