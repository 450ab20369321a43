// The program as it runs, but for one allocation that fails at the first key
// wait, the main screen up: to see how the terminal is handed back when
// memory runs out there, where an address-space limit does not reach.
#include <cstdlib>

#include "program/out_of_memory.h"
#include "program/start.h"
#include "terminal/terminal.h"

namespace {

screenkit::Console failing_console;

screenkit::KeyEvent wait_key_failing_once(void* user, int timeout_ms) {
    static bool failed = false;
    if (!failed) {
        failed = true;
        program::fail_next_allocation();
        void* volatile block = std::malloc(64);  // the run ends here
        std::free(block);
    }
    return terminal::console()->wait_key(user, timeout_ms);
}

const screenkit::Console* open_terminal() {
    terminal::install_signal_handlers();
    failing_console = *terminal::console();
    failing_console.wait_key = wait_key_failing_once;
    return &failing_console;
}

}  // namespace

int main(int argc, char** argv) { return program::start(argc, argv, open_terminal); }
