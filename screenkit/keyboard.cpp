// The keyboard as the menus see it: bytes, an extended key as 0 and its scan code.
#include "screenkit/kit_internal.h"
#include "screenkit/screenkit.h"

std::uint8_t MainKey = 0;
std::uint8_t SpecKey = 0;

namespace screenkit {
namespace {

std::uint8_t pending[4];
int pending_count = 0;
unsigned long presented_generation = ~0UL;

void push(std::uint8_t byte) { pending[pending_count++] = byte; }

}  // namespace

void reset_keyboard() {
    pending_count = 0;
    presented_generation = ~0UL;
    MainKey = 0;
    SpecKey = 0;
}

bool kbhit() {
    if (pending_count > 0) return true;
    const Console* console = installed_console();
    if (console == nullptr) throw Interrupt{kNoConsoleStatus};
    if (console->wait_key == nullptr) throw Interrupt{console->lost_status};
    if (presented_generation != screen_generation) {
        present(false);
        presented_generation = screen_generation;
    }
    // No time limit: a key, a signal, a resize or a lost terminal ends the wait,
    // and nothing else wakes a menu that waits.
    const KeyEvent key = console->wait_key(console->user, kWaitForever);
    switch (key.kind) {
        case KeyEvent::None:
            return false;
        case KeyEvent::Break:
            throw Interrupt{key.status};
        case KeyEvent::Extended:
            push(0);
            push(key.code);
            return true;
        case KeyEvent::Byte:
            push(key.code);
            return true;
    }
    return false;
}

std::uint8_t getch() {
    while (!kbhit()) {
    }
    const std::uint8_t byte = pending[0];
    for (int i = 1; i < pending_count; ++i) pending[i - 1] = pending[i];
    --pending_count;
    return byte;
}

void read_key() {
    while (!kbhit()) {
    }
    MainKey = getch();
    if (MainKey == 0) SpecKey = getch();
}

}  // namespace screenkit
