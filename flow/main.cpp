#include "flow/cli.h"
#include "terminal/terminal.h"

namespace {

// Only a run on the screen takes the terminal and its signals.
const screenkit::Console* take_terminal() {
    terminal::install_signal_handlers();
    return terminal::console();
}

}  // namespace

int main(int argc, char** argv) { return flow::run_command_line(argc, argv, take_terminal); }
