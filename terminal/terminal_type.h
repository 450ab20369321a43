// Whether terminfo describes a terminal type this program can draw on, asked
// before anything is sent to the terminal.
#pragma once

namespace terminal {

enum class TerminalType {
    Usable,
    Unknown,            // terminfo has no such type
    CannotMoveCursor,   // no cursor addressing (cup), as dumb or a hardcopy type
    OutOfMemory,        // its description could not be loaded for want of memory
    TooManyOpenFiles,   // no descriptor was left to read its description with
};

// Loads the description of type term for the terminal on fd, looks at it and
// frees it again; nothing is written to the terminal.
TerminalType check_terminal_type(const char* term, int fd);

// Hands the string capability name of the current terminal to out, byte by
// byte, its padding worked out; nothing when the terminal has no such string.
void put_capability(const char* name, int (*out)(int));
// Whether the current terminal has a non-empty string capability name.
bool has_capability(const char* name);

}  // namespace terminal
