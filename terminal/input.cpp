#include "terminal/session.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace terminal {
namespace {

using screenkit::KeyEvent;
using Clock = std::chrono::steady_clock;

constexpr int kLostInputTries = 3;

// A key that came right after an Esc, handed out after it.
int key_after_escape = ERR;

KeyEvent break_event(int status) { return KeyEvent{KeyEvent::Break, 0, status}; }

int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Ready { Input, Woken, Lost, TimeUp };

// Sleeps until the terminal has input, a signal came (or had come since the
// last wait: the wake pipe keeps it), the terminal has gone, or the time is up.
// No timer runs: while nothing happens the process does not wake at all.
Ready wait_ready(int timeout_ms) {
    pollfd fds[2] = {{fileno(session.tty), POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    const int n = poll(fds, wake_fd() >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? Ready::Woken : Ready::Lost;
    if (n == 0) return Ready::TimeUp;
    if (fds[1].revents) {
        drain_wake_fd();
        return Ready::Woken;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Ready::Lost;
    return Ready::Input;
}

// Sleeps until a signal came (or had come since the last wait), the terminal
// has gone, or the time is up; the terminal's input is not looked at.
Ready wait_woken(int timeout_ms) {
    pollfd fds[2] = {{fileno(session.tty), 0, 0}, {wake_fd(), POLLIN, 0}};
    const int n = poll(fds, wake_fd() >= 0 ? 2 : 1, timeout_ms);
    if (n == 0) return Ready::TimeUp;
    if (n > 0 && fds[1].revents) drain_wake_fd();
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return Ready::Lost;
    return Ready::Woken;
}

// Drawing again takes the terminal's new size.
void follow_resize() { redraw_everything(); }

int ncurses_input() {
    wtimeout(stdscr, 0);
    return wgetch(stdscr);
}

// The next input code without waiting; ERR when there is none.
int next_code() {
    if (key_after_escape != ERR) {
        const int code = key_after_escape;
        key_after_escape = ERR;
        return code;
    }
    return input_source();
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

// After an ESC that ncurses did not decode: ERR when it began a sequence that
// was dropped, else 27, with what followed it (if anything) kept as the next key.
int escape_key(bool& resized) {
    bool first = true;
    const EscapeRead after = drop_escape_tail([&] {
        const int code = read_tail_code(first, resized);
        first = false;
        return code;
    });
    if (after.tail == EscapeTail::Dropped) return ERR;
    if (after.tail == EscapeTail::KeyAfter) key_after_escape = after.key;
    return 27;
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

InputSource input_source = ncurses_input;

KeyEvent wait_for_key(int timeout_ms) {
    if (const int sig = pending_break_signal()) return break_event(128 + sig);
    const bool forever = timeout_ms < 0;
    if (!session.screen) {
        key_after_escape = ERR;
        if (forever) return break_event(kHangupStatus);  // no terminal, so no key will ever come
        poll(nullptr, 0, timeout_ms);  // nothing to read: wait all the same, never spin
        return KeyEvent{KeyEvent::None, 0, 0};
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);
    // Input said to be ready that yields nothing, time after time, is a terminal that has gone.
    int empty_readies = 0;
    for (;;) {
        if (const int sig = pending_break_signal()) return break_event(128 + sig);
        if (take_suspend_request()) suspend_screen();
        if (take_resumed()) continue_screen();
        if (take_resized()) follow_resize();
        if (session.suspended) {
            // Given back, in the background: no key is read until the terminal is ours again.
            const Ready ready = wait_woken(forever ? -1 : ms_until(deadline));
            if (ready == Ready::TimeUp) return KeyEvent{KeyEvent::None, 0, 0};
            if (ready == Ready::Lost) return break_event(kHangupStatus);
            continue;
        }
        int code = next_code();
        if (code == ERR) {
            const Ready ready = wait_ready(forever ? -1 : ms_until(deadline));
            if (ready == Ready::TimeUp) return KeyEvent{KeyEvent::None, 0, 0};
            if (ready == Ready::Lost) return break_event(kHangupStatus);
            if (ready == Ready::Input && ++empty_readies > kLostInputTries) return break_event(kHangupStatus);
            if (!forever && ms_until(deadline) == 0) return KeyEvent{KeyEvent::None, 0, 0};
            continue;
        }
        empty_readies = 0;
        // A signal that came while the key was read ends the run before the key is acted on.
        if (const int sig = pending_break_signal()) return break_event(128 + sig);
        bool resized = code == KEY_RESIZE;
        if (code == 27) code = escape_key(resized);
        if (code == KEY_MOUSE) drop_mouse_rest(resized);
        if (resized) redraw_everything();
        const auto key = code == ERR ? std::nullopt : map_ncurses_key(code);
        if (key && !session.too_small) return *key;
    }
}

}  // namespace terminal
