// Kept apart: <term.h> defines a macro for every capability name.
#include "terminal/terminal_type.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace terminal {
namespace {

// Whether a file can be opened at all. The entry's file may have been found
// but not opened for want of a descriptor, and the search then goes on to the
// next folder, so errno tells nothing of it.
bool descriptor_free() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EMFILE && errno != ENFILE;
}

bool present(const char* text) { return text != nullptr && text != reinterpret_cast<char*>(-1); }

// The keys the program names, by capability.
struct KeyCapability {
    const char* name;
    int code;
};
const KeyCapability kKeyCapabilities[] = {
    {"kcuu1", KEY_UP},    {"kcud1", KEY_DOWN},   {"kcub1", KEY_LEFT},  {"kcuf1", KEY_RIGHT},
    {"khome", KEY_HOME},  {"kend", KEY_END},     {"kpp", KEY_PPAGE},   {"knp", KEY_NPAGE},
    {"kich1", KEY_IC},    {"kdch1", KEY_DC},     {"kbs", KEY_BACKSPACE}, {"kent", KEY_ENTER},
    {"ka1", KEY_A1},      {"ka3", KEY_A3},       {"kc1", KEY_C1},      {"kc3", KEY_C3},
    {"kf1", KEY_F(1)},    {"kf2", KEY_F(2)},     {"kf3", KEY_F(3)},    {"kf4", KEY_F(4)},
    {"kf5", KEY_F(5)},    {"kf6", KEY_F(6)},     {"kf7", KEY_F(7)},    {"kf8", KEY_F(8)},
    {"kf9", KEY_F(9)},    {"kf10", KEY_F(10)},   {"kf11", KEY_F(11)},  {"kf12", KEY_F(12)},
};

// ncurses gives RGB as a flag, a number or a string, by description.
bool has_rgb() {
    return tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || present(tigetstr("RGB"));
}

// Whether terminfo has candidate, usable and with direct colour.
bool usable_direct_entry(const std::string& candidate, int fd) {
    TerminalTraits traits;
    return check_terminal_type(candidate.c_str(), fd, &traits) == TerminalType::Usable && traits.direct_color;
}

}  // namespace

TerminalType check_terminal_type(const char* term, int fd, TerminalTraits* traits) {
    TERMINAL* const before = cur_term;
    int status = 0;
    const int result = setupterm(term, fd, &status);
    if (result != OK) {
        if (status != 1 && !descriptor_free()) return TerminalType::TooManyOpenFiles;
        return status == 1 ? TerminalType::CannotMoveCursor : TerminalType::Unknown;  // 1: hardcopy
    }
    const TerminalType type = current_terminal_type(traits);
    TERMINAL* const probe = set_curterm(before);
    del_curterm(probe);
    return type;
}

TerminalType current_terminal_type(TerminalTraits* traits) {
    if (!present(tigetstr("cup"))) return TerminalType::CannotMoveCursor;
    if (traits) {
        const int colors = tigetnum("colors");
        traits->colors = colors > 0 ? colors : 0;
        traits->direct_color = has_rgb() && traits->colors >= (1 << 24);
    }
    return TerminalType::Usable;
}

std::vector<KeyString> current_key_strings() {
    std::vector<KeyString> keys;
    for (const KeyCapability& key : kKeyCapabilities)
        if (const char* sequence = tigetstr(key.name); present(sequence) && *sequence)
            keys.push_back({sequence, key.code});
    return keys;
}

std::string direct_entry_for(const std::string& term, int fd) {
    // The family is the type's name up to a dash: xterm-256color, xterm; the
    // longest such name first, so rxvt-unicode-256color tries rxvt-unicode.
    for (std::size_t end = term.rfind('-'); end != std::string::npos && end > 0; end = term.rfind('-', end - 1))
        if (const std::string candidate = term.substr(0, end) + "-direct"; usable_direct_entry(candidate, fd))
            return candidate;
    // A bare family name: konsole, tmux.
    if (term.find('-') == std::string::npos && usable_direct_entry(term + "-direct", fd)) return term + "-direct";
    return "";
}

bool has_capability(const char* name) {
    const char* text = tigetstr(name);
    return present(text) && *text != '\0';
}

void put_capability(const char* name, int (*out)(int)) {
    const char* text = tigetstr(name);
    if (present(text)) tputs(text, 1, out);
}

}  // namespace terminal
