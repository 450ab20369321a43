// The program's start, which the program and the tests' variants of it share:
// the crash handlers, descriptors 0-2 made valid, the write signals ignored,
// then the command line.
#pragma once

#include "flow/cli.h"
#include "flow/flow.h"
#include "terminal/terminal.h"

namespace program {

// The whole run from the command line; `screen` hands over the terminal's console.
inline int start(int argc, char** argv, const screenkit::Console* (*screen)()) {
    terminal::install_crash_handlers();
    if (!flow::open_standard_descriptors()) return 1;
    flow::ignore_write_signals();
    return flow::run_command_line(argc, argv, screen);
}

}  // namespace program
