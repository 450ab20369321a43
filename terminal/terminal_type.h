// Whether terminfo describes a terminal type this program can draw on: of a
// description loaded by newterm, or of one loaded for the asking alone.
#pragma once

#include <string>
#include <vector>

namespace terminal {

enum class TerminalType {
    Usable,
    Unknown,            // terminfo has no such type
    CannotMoveCursor,   // no cursor addressing (cup), as dumb or a hardcopy type
    TooManyOpenFiles,   // no descriptor was left to read its description with
};

// A key's sequence as a description lists it, and its ncurses code.
struct KeyString {
    std::string sequence;
    int code;
};

// What else a usable description says.
struct TerminalTraits {
    int colors = 0;             // its colors number; 0 without
    bool direct_color = false;  // the RGB capability: colour numbers are 24-bit RGB
};

// Loads the description of type term for the terminal on fd, looks at it and
// frees it again; nothing is written to the terminal. traits, when given, is
// filled for a usable type.
TerminalType check_terminal_type(const char* term, int fd, TerminalTraits* traits = nullptr);
// The same look at the description of the current terminal, loaded already
// (by newterm): nothing is read.
TerminalType current_terminal_type(TerminalTraits* traits = nullptr);

// The named keys the program reads, as the current terminal's description lists them.
std::vector<KeyString> current_key_strings();

// The type to draw a direct-colour terminal through when term's own
// description has no direct colour: the "-direct" entry of term's family
// (xterm-256color: xterm-direct), when terminfo has a usable one with direct
// colour; "" when there is none.
std::string direct_entry_for(const std::string& term, int fd);

// Hands the string capability name of the current terminal to out, byte by
// byte, its padding worked out; nothing when the terminal has no such string.
void put_capability(const char* name, int (*out)(int));
// Whether the current terminal has a non-empty string capability name.
bool has_capability(const char* name);

}  // namespace terminal
