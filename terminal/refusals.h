// Why the terminal cannot be used. A run that finds no terminal to draw on
// ends with one line, "cannot use the terminal: " and a reason, and each
// reason is a row here: its words, the terminal type quoted when it names
// one, the words after it, and the system's error where one is said. One
// table makes every reason there is something a test can hold the
// documentation to, and the console puts every line together the same way.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "terminal/terminal_type.h"

namespace terminal {

enum class Refusal {
    NoTty,             // /dev/tty would not open: no controlling terminal
    Background,        // a background job that could not wait for the foreground
    NoTerm,            // TERM unset or empty
    UnknownType,       // terminfo has no such type
    CannotMoveCursor,  // a type without cursor addressing
    TooManyOpenFiles,  // no descriptor left to read its description with
    SetUpFailed,       // ncurses could not set the known type up
};

// Whether the system's error follows the reason, after ": ".
enum class ErrorShown { No, Always, IfAny };

struct RefusalText {
    Refusal refusal;
    const char* words;
    bool names_type;    // followed by TERM in double quotes, only its printable start
    const char* after;  // what follows the type
    ErrorShown error;
    TerminalType type;  // the answer of check_terminal_type it gives; Usable: none
};

inline constexpr RefusalText kRefusals[] = {
    {Refusal::NoTty, "/dev/tty", false, "", ErrorShown::Always, TerminalType::Usable},
    {Refusal::Background, "Huemark is in the background", false, "", ErrorShown::No, TerminalType::Usable},
    {Refusal::NoTerm, "TERM is not set", false, "", ErrorShown::No, TerminalType::Usable},
    {Refusal::UnknownType, "unknown terminal type", true, "", ErrorShown::No, TerminalType::Unknown},
    {Refusal::CannotMoveCursor, "terminal type", true, " cannot move the cursor", ErrorShown::No,
     TerminalType::CannotMoveCursor},
    {Refusal::TooManyOpenFiles, "too many open files to look up", true, "", ErrorShown::No,
     TerminalType::TooManyOpenFiles},
    {Refusal::SetUpFailed, "setting up", true, " failed", ErrorShown::IfAny, TerminalType::Usable},
};

constexpr bool refusals_in_order() {
    for (std::size_t i = 0; i < std::size(kRefusals); ++i)
        if (static_cast<std::size_t>(kRefusals[i].refusal) != i) return false;
    return true;
}
static_assert(refusals_in_order() && std::size(kRefusals) == static_cast<std::size_t>(Refusal::SetUpFailed) + 1,
              "kRefusals has a row for each Refusal, in its order");

// The reason a terminal of type term (its description having answered so)
// cannot be used.
Refusal refusal_for(TerminalType type);

// The whole line, "cannot use the terminal: " and the reason, for TERM's
// value term and the errno value error where the reason names them.
std::string refusal_line(Refusal refusal, const char* term = "", int error = 0);

}  // namespace terminal
