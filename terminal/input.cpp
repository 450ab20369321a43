#include "terminal/session.h"

#include <poll.h>

#include <chrono>

#include "terminal/keys.h"

namespace terminal {
namespace {

using screenkit::KeyEvent;
using Clock = std::chrono::steady_clock;

constexpr int kLostInputTries = 3;

KeyEvent break_event(int status) { return KeyEvent{KeyEvent::Break, 0, status}; }

int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// ncurses gave nothing long before the time was up: either a signal woke it
// or the terminal has gone. Gone shows as a hangup, or as input that is
// ready yet yields nothing, time after time.
bool input_lost(int& empty_reads) {
    pollfd tty{fileno(session.tty), POLLIN, 0};
    if (poll(&tty, 1, 0) < 0) return false;
    if (tty.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    if (!(tty.revents & POLLIN)) return false;
    return ++empty_reads >= kLostInputTries;
}

// Next input code for the escape-tail reader: the first without waiting
// (ncurses already waited for it), later ones a moment, as a sequence split
// across reads is still one sequence.
int read_tail_code(bool first, bool& resized) {
    for (;;) {
        wtimeout(stdscr, first ? 0 : kEscDelayMs);
        const int code = wgetch(stdscr);
        if (code == KEY_RESIZE) {
            resized = true;
            continue;
        }
        return code == ERR ? -1 : code;
    }
}

// True when the ESC just read was a key of its own.
bool bare_escape(bool& resized) {
    bool first = true;
    return drop_escape_tail([&] {
               const int code = read_tail_code(first, resized);
               first = false;
               return code;
           }) == EscapeTail::Bare;
}

// The terminal's mouse prefix, as ncurses matched it for KEY_MOUSE.
std::string_view mouse_prefix() {
    const char* prefix = tigetstr("kmous");
    return prefix && prefix != reinterpret_cast<char*>(-1) ? prefix : "";
}

void drop_mouse_rest(bool& resized) {
    drop_mouse_report(mouse_prefix(), [&] { return read_tail_code(false, resized); });
}

}  // namespace

KeyEvent wait_for_key(int timeout_ms) {
    if (const int sig = pending_break_signal()) return break_event(128 + sig);
    if (!session.screen) {
        poll(nullptr, 0, timeout_ms);  // nothing to read: wait all the same, never spin
        return KeyEvent{KeyEvent::None, 0, 0};
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int empty_reads = 0;
    for (;;) {
        const int wait_ms = ms_until(deadline);
        wtimeout(stdscr, wait_ms);
        int code = wgetch(stdscr);
        if (const int sig = pending_break_signal()) return break_event(128 + sig);
        if (take_resumed()) resume_screen();
        if (code == ERR) {
            const int left_ms = ms_until(deadline);
            if (left_ms == 0) return KeyEvent{KeyEvent::None, 0, 0};
            if (input_lost(empty_reads)) return break_event(kHangupStatus);
            continue;
        }
        empty_reads = 0;
        bool resized = code == KEY_RESIZE;
        if (code == 27 && !bare_escape(resized)) code = ERR;
        if (code == KEY_MOUSE) drop_mouse_rest(resized);
        if (resized) redraw_everything();
        const auto key = code == ERR ? std::nullopt : map_ncurses_key(code);
        if (key && !session.too_small) return *key;
    }
}

}  // namespace terminal
