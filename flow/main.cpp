#include "flow/flow.h"
#include "terminal/terminal.h"

int main() {
    if (!flow::open_standard_descriptors()) return 1;
    flow::ignore_write_signals();
    terminal::install_signal_handlers();
    return flow::huemark_main(terminal::console());
}
