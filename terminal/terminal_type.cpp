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

}  // namespace

TerminalType check_terminal_type(const char* term, int fd) {
    TERMINAL* const before = cur_term;
    int status = 0;
    errno = 0;
    const int result = setupterm(term, fd, &status);
    // An allocation that failed leaves ENOMEM; a missing entry ENOENT at most.
    const bool out_of_memory = errno == ENOMEM;
    TerminalType type = TerminalType::Usable;
    if (result != OK) {
        if (out_of_memory) return TerminalType::OutOfMemory;
        if (status != 1 && !descriptor_free()) return TerminalType::TooManyOpenFiles;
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
