// Opening and closing the console: the controlling terminal taken once the
// process may use it, its description asked about before anything is sent to
// it, the colour depth chosen, ncurses started at the size the drawing wants
// and its modes set; and at the end the terminal handed back and the screen
// freed. Every reason the terminal cannot be had is a row of kRefusals, and
// whatever is refused leaves the terminal untouched.
#include "terminal/terminal.h"

#include "terminal/session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "terminal/colors.h"
#include "terminal/keys.h"
#include "terminal/refusals.h"
#include "terminal/terminal_type.h"
#include "terminal/messages.h"

namespace terminal {

Session session;

namespace {

bool exit_hook_set = false;
char reason[160];
constexpr int kRefusedOptionStatus = 2;  // as for any option that cannot be had

// A terminal type inside a message, printable and short: TERM may hold anything.
std::string shown_type(const char* term) {
    std::string shown;
    for (const char* c = term; *c && shown.size() < 60; ++c) shown += *c >= 0x20 && *c < 0x7F ? *c : '?';
    return shown;
}

}  // namespace

Refusal refusal_for(TerminalType type) {
    for (const RefusalText& row : kRefusals)
        if (row.type == type && type != TerminalType::Usable) return row.refusal;
    return Refusal::UnknownType;  // every answer but Usable has its row
}

std::string refusal_line(Refusal refusal, const char* term, int error) {
    const RefusalText& row = kRefusals[static_cast<int>(refusal)];
    std::string line = messages::filled(message(Msg::CannotUse), {row.words});
    if (row.names_type) line += " \"" + shown_type(term) + "\"";
    line += row.after;
    if (row.error == ErrorShown::Always || (row.error == ErrorShown::IfAny && error != 0))
        line += ": " + files::system_reason(error);
    return line;
}

namespace {

void close_console();

// The reason the console is refused for, as the kit is handed it.
const char* refuse(Refusal refusal, const char* term = "", int error = 0) {
    std::snprintf(reason, sizeof reason, "%s", refusal_line(refusal, term, error).c_str());
    return reason;
}

// A variable as it was, to be put back.
struct Saved {
    const char* name;
    std::string value;
    bool set;
};

Saved save_variable(const char* name) {
    const char* value = std::getenv(name);
    return {name, value ? value : "", value != nullptr};
}

void put_back(const Saved& saved) {
    if (saved.set) setenv(saved.name, saved.value.c_str(), 1);
    else unsetenv(saved.name);
}

// ncurses takes the size of a new screen from the terminal, then from LINES
// and COLUMNS over it: they are set, while it starts, to the size the drawing
// tells it (the terminal's own, or a huge one's corner, which costs nothing
// and stays within what ncurses can count), and put back after. So what the
// user's LINES and COLUMNS say never counts.
// type: the description to draw through, nullptr for TERM's.
SCREEN* new_screen_at_our_size(const char* type, FILE* tty) {
    const Saved lines = save_variable("LINES");
    const Saved columns = save_variable("COLUMNS");
    const TerminalSize real = reported_size(fileno(tty));
    if (real.rows > 0) {
        const TerminalSize told = size_to_draw_on(real);
        setenv("LINES", std::to_string(told.rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(told.cols).c_str(), 1);
    } else {
        unsetenv("LINES");  // the description's size, or 24x80
        unsetenv("COLUMNS");
    }
    use_env(TRUE);
    use_tioctl(FALSE);
    SCREEN* screen = newterm(type, tty, tty);
    const int error = errno;
    put_back(lines);
    put_back(columns);
    errno = error;
    return screen;
}

void set_modes() {
    cbreak();  // not raw: Ctrl-C and Ctrl-Z stay signals
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    // A frame is sent whole even when keys are waiting: the kit presents the
    // screen before each key is read, so what is read is read on what shows,
    // and what is sent does not hang on how fast keys come. Nor is the
    // terminal polled for them twice a frame.
    typeahead(-1);
    bool colored = false;
    if (session.depth != ColorDepth::Mono && has_colors() && start_color() == OK) {
        use_default_colors();
        colored = COLORS > 0;
    }
    // A forced depth was checked against the description before; a terminal
    // that then gives no colours after all is drawn without them.
    if (!colored) session.depth = ColorDepth::Mono;
    curs_set(0);
    teach_key_forms();
}

bool colorterm_says_direct() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// The depth to draw with, from what is forced and what the description
// says; nullptr, or why the forced one cannot be had.
const char* choose_depth(const TerminalTraits& traits, const char* term) {
    const ColorDepth wanted = colors::wanted_depth;
    const int colors = traits.colors;
    session.rgb_numbers = traits.direct_color;
    if (wanted == ColorDepth::Auto) {
        session.depth = traits.direct_color ? ColorDepth::Direct : depth_for_colors(colors);
        return nullptr;
    }
    const bool possible = wanted == ColorDepth::Direct     ? traits.direct_color
                          : wanted == ColorDepth::Xterm256 ? colors >= 256
                          : wanted == ColorDepth::Sixteen  ? colors >= 16
                          : wanted == ColorDepth::Eight    ? colors >= 8
                                                           : true;
    if (!possible) {
        const char* what = wanted == ColorDepth::Direct ? message(Msg::NoDirectColor).data()
                           : colors == 0               ? message(Msg::NoColors).data()
                                                       : nullptr;
        char detail[64];
        if (!what) {
            std::snprintf(detail, sizeof detail, message(Msg::OnlyColors).data(), colors);
            what = detail;
        }
        // A refused option, not a failing terminal: said as a usage error is.
        const int said = std::snprintf(reason, sizeof reason, message(Msg::ColorsRefused).data(),
                                       std::string(colors::kColorDepthNames[static_cast<int>(wanted)]).c_str(),
                                       shown_type(term).c_str());
        if (said >= 0 && static_cast<std::size_t>(said) < sizeof reason)
            std::snprintf(reason + said, sizeof reason - static_cast<std::size_t>(said), "%s", what);
        screenkit::no_display_status = kRefusedOptionStatus;
        return reason;
    }
    // A direct-colour description has only eight numbered colours.
    session.depth = traits.direct_color && wanted == ColorDepth::Sixteen ? ColorDepth::Eight : wanted;
    return nullptr;
}

// The controlling terminal, once the process's group has it: its descriptor
// in fd, or fd -1 and why not (nullptr after a break signal: nothing taken,
// and the first key wait ends the run with the signal's status).
const char* take_tty(int& fd) {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(Refusal::NoTty, "", errno);
    const Turn turn = wait_for_foreground(fd);
    if (turn == Turn::Ours) return nullptr;
    ::close(fd);
    fd = -1;
    return turn == Turn::Break ? nullptr : refuse(Refusal::Background);
}

// What the screen is drawn through.
struct Description {
    TerminalTraits traits;
    std::string draw_as;          // the description drawn through when it is not TERM's
    std::vector<KeyString> keys;  // then TERM's keys
};

// A screen ncurses has started and that will not be drawn on. newterm set
// the terminal's modes and keeps what it would send (the alternate screen,
// the scrolling region) until it is flushed, which delscreen does: the modes
// are put back as they were found, and that output goes to /dev/null, on the
// terminal's descriptor for that moment (for good when the console is
// refused). With no descriptor left for it, the screen stays unfreed, and
// nothing of it is sent.
void set_aside(SCREEN* screen, int fd, bool refused) {
    put_terminal_back_at_once();  // no strings yet: the modes alone
    rearm_restore();
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int kept = sink < 0 || refused ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sink < 0 || (!refused && kept < 0)) {
        if (sink >= 0) ::close(sink);
        return;
    }
    point_at(fd, sink);
    delscreen(screen);
    if (kept >= 0) {
        point_at(fd, kept);
        ::close(kept);
    }
    ::close(sink);
}

// A screen set aside and the terminal closed: the console is refused.
const char* refuse_screen(SCREEN* screen, FILE* tty, const char* refused) {
    set_aside(screen, fileno(tty), true);
    disarm_restore();
    std::fclose(tty);
    return refused;
}

// The screen ncurses has started becomes the session's: the crash restore
// completed, the modes set, and the first drawing begun.
void take_screen(SCREEN* screen, FILE* tty, const Description& description) {
    set_term(screen);
    session.screen = screen;
    session.tty = tty;
    session.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    prepare_crash_restore();  // before the modes: setting them writes to the terminal
    leave_first_state(fileno(tty));
    set_modes();
    // Drawn through another description, the keys are still the ones TERM's names.
    if (!description.draw_as.empty())
        for (const KeyString& key : description.keys) define_key(key.sequence.c_str(), key.code);
    if (!exit_hook_set) exit_hook_set = std::atexit(close_console) == 0;
    start_drawing();
}

// ncurses started on the terminal on fd, which this takes over (closed when
// it fails), with the crash restore armed from the moment the modes are read;
// nullptr, or why it could not be. TERM's description is read once, by the
// newterm that draws through it: what it says is asked of the screen before
// anything of it is sent, and a screen that is refused is set aside. For a
// terminal that says it takes direct colour where the description does not,
// the direct entry of its family is drawn through instead; then the depth.
const char* start_screen(int fd, const char* term) {
    arm_restore(fd);
    FILE* tty = fdopen(fd, "r+");
    if (!tty) {
        const int error = errno;
        disarm_restore();
        ::close(fd);
        return refuse(Refusal::NoTty, "", error);
    }
    errno = 0;
    SCREEN* screen = new_screen_at_our_size(nullptr, tty);
    if (!screen) {
        // Why, asked of the description alone; nothing was set up.
        const int error = errno;
        disarm_restore();
        const TerminalType type = check_terminal_type(term, fd);
        std::fclose(tty);
        return type == TerminalType::Usable ? refuse(Refusal::SetUpFailed, term, error)
                                            : refuse(refusal_for(type), term);
    }
    Description description;
    const TerminalType type = current_terminal_type(&description.traits);
    if (type != TerminalType::Usable) return refuse_screen(screen, tty, refuse(refusal_for(type), term));
    if (!description.traits.direct_color && colorterm_says_direct()) {
        // Other descriptions are looked at with no screen up; then the screen
        // again, through the direct entry if there is one, else through TERM's.
        description.keys = current_key_strings();
        set_aside(screen, fd, false);
        description.draw_as = direct_entry_for(term, fd);
        if (!description.draw_as.empty()) {
            description.traits.direct_color = true;
            description.traits.colors = 1 << 24;
        }
        errno = 0;
        screen = new_screen_at_our_size(description.draw_as.empty() ? nullptr : description.draw_as.c_str(), tty);
        if (!screen) {
            const int error = errno;
            disarm_restore();
            std::fclose(tty);
            return refuse(Refusal::SetUpFailed, term, error);
        }
    }
    if (const char* refused = choose_depth(description.traits, term)) return refuse_screen(screen, tty, refused);
    take_screen(screen, tty, description);
    return nullptr;
}

// Only the locale's categories the program uses: LC_CTYPE for the screen's
// characters and the keys, LC_MESSAGES for the words of system errors. Every
// number the program prints is written as C writes it.
void take_locale() {
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

const char* open_console() {
    if (session.screen) return nullptr;
    install_signal_handlers();  // before newterm, so ncurses leaves them to us
    take_locale();
    int fd = -1;
    if (const char* refused = take_tty(fd); fd < 0) return refused;
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        ::close(fd);
        return refuse(Refusal::NoTerm);
    }
    return start_screen(fd, term);
}

void close_console() {
    if (!session.screen) return;
    SCREEN* screen = session.screen;
    session.screen = nullptr;
    const FromTheBackgroundToo unstopped;  // as after a break that came while stopped
    if (!session.suspended) hand_back_screen();
    session.suspended = false;
    disarm_restore();  // a crash during the hand-back still finds it armed
    delscreen(screen);
    std::fclose(session.tty);
    session.tty = nullptr;
}

// The terminal is one per process: its state is the session, not the user pointer.
const screenkit::Console kConsole = {
    [](void*, bool zoom_frame) { present_screen(zoom_frame); },
    [](void*, int timeout_ms) { return wait_for_key(timeout_ms); },
    [](void*) { return open_console(); },
    [](void*) { close_console(); },
    nullptr,
    kHangupStatus,
};

}  // namespace

const screenkit::Console* console() { return &kConsole; }

}  // namespace terminal
