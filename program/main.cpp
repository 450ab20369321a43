#include "nbd/nbd_disk.h"
#include "program/start.h"
#include "terminal/terminal.h"

namespace {

// Only a run on the screen opens the terminal and handles its signals.
const screenkit::Console* open_terminal() {
    terminal::install_signal_handlers();
    // A qemu-nbd of the image being edited stops and continues with us.
    terminal::on_stop = nbd::hold_server;
    return terminal::console();
}

}  // namespace

int main(int argc, char** argv) { return program::start(argc, argv, open_terminal); }
