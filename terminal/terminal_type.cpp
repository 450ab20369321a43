// Kept apart: <term.h> defines a macro for every capability name.
#include "terminal/terminal_type.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <cerrno>

namespace terminal {

TerminalType check_terminal_type(const char* term, int fd) {
    TERMINAL* const before = cur_term;
    int status = 0;
    errno = 0;
    const int result = setupterm(term, fd, &status);
    // An allocation that failed leaves ENOMEM; a missing entry leaves ENOENT at most.
    const bool out_of_memory = errno == ENOMEM;
    TerminalType type = TerminalType::Usable;
    if (result != OK) {
        if (out_of_memory) return TerminalType::OutOfMemory;
        return status == 1 ? TerminalType::CannotMoveCursor : TerminalType::Unknown;  // 1: hardcopy
    }
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) type = TerminalType::CannotMoveCursor;
    TERMINAL* const probe = set_curterm(before);
    del_curterm(probe);
    return type;
}

bool has_capability(const char* name) {
    const char* text = tigetstr(name);
    return text != nullptr && text != reinterpret_cast<char*>(-1) && *text != '\0';
}

void put_capability(const char* name, int (*out)(int)) {
    const char* text = tigetstr(name);
    if (text != nullptr && text != reinterpret_cast<char*>(-1)) tputs(text, 1, out);
}

}  // namespace terminal
