#include "flow/cli.h"
#include "flow/flow.h"
#include "terminal/terminal.h"

namespace {

// Only a run on the screen opens the terminal and handles its signals.
const screenkit::Console* open_terminal() {
    terminal::install_signal_handlers();
    terminal::on_stop = flow::hold_helpers;
    return terminal::console();
}

}  // namespace

int main(int argc, char** argv) {
    terminal::install_crash_handlers();
    if (!flow::open_standard_descriptors()) return 1;
    flow::ignore_write_signals();
    return flow::run_command_line(argc, argv, open_terminal);
}
