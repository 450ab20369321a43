#include "flow/flow.h"
#include "terminal/terminal.h"

int main() {
    terminal::install_signal_handlers();
    return flow::huemark_main(terminal::console());
}
