// A stand-in program for the key tests: writes each key the terminal layer
// delivers to keys.log, one per line, until q or a break.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "terminal/terminal.h"

int main() {
    terminal::install_signal_handlers();
    // Lets a test see a lost terminal found by reading alone, without the SIGHUP.
    if (std::getenv("KEY_LOG_IGNORE_HUP")) std::signal(SIGHUP, SIG_IGN);
    const screenkit::Console* console = terminal::console();
    if (const char* reason = console->open(console->user)) {
        std::puts(reason);
        return 1;
    }
    std::FILE* log = std::fopen("keys.log", "w");
    if (!log) return 1;
    for (;;) {
        const screenkit::KeyEvent key = console->wait_key(console->user, screenkit::kWaitForever);
        if (key.kind == screenkit::KeyEvent::None) continue;
        if (key.kind == screenkit::KeyEvent::Break) {
            std::fprintf(log, "break %d\n", key.status);
            break;
        }
        std::fprintf(log, "%s %d\n", key.kind == screenkit::KeyEvent::Byte ? "byte" : "ext", key.code);
        std::fflush(log);
        if (key.kind == screenkit::KeyEvent::Byte && key.code == 'q') break;
    }
    console->close(console->user);
    std::fclose(log);
    return 0;
}
