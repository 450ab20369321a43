// The lines a run ends with when the terminal cannot be used, put together
// from the table of reasons.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "terminal/refusals.h"
#include "terminal/terminal_type.h"

namespace {

using terminal::Refusal;
using terminal::TerminalType;

// The type's name and the error number are put into the reason's text only where that reason uses
// them. EIO adds a colon and the system's message with a small first letter, while EMFILE adds
// nothing, as its text already says what happened.
TEST(Refusals, EachReasonMakesItsLine) {
    // Ten characters over the limit, so the expected line keeps 60 of the 70. It is declared
    // before the table because the case holds only a pointer into it.
    const std::string long_type(70, 'x');
    const struct {
        Refusal refusal;
        const char* term;
        int error;
        std::string line;
    } cases[] = {
        {Refusal::NoTty, "", ENXIO, "cannot use the terminal: /dev/tty: no such device or address"},
        {Refusal::Background, "", 0, "cannot use the terminal: Huemark is in the background"},
        {Refusal::NoTerm, "", 0, "cannot use the terminal: TERM is not set"},
        {Refusal::UnknownType, "no-such-terminal", 0,
         "cannot use the terminal: unknown terminal type \"no-such-terminal\""},
        // TERM may hold anything: what cannot be printed is shown as "?", and it is cut at 60.
        {Refusal::UnknownType, "no\x1b]0;title\x07", 0,
         "cannot use the terminal: unknown terminal type \"no?]0;title?\""},
        {Refusal::UnknownType, long_type.c_str(), 0,
         "cannot use the terminal: unknown terminal type \"" + std::string(60, 'x') + "\""},
        {Refusal::CannotMoveCursor, "dumb", 0,
         "cannot use the terminal: terminal type \"dumb\" cannot move the cursor"},
        {Refusal::TooManyOpenFiles, "xterm", EMFILE,
         "cannot use the terminal: too many open files to look up \"xterm\""},
        {Refusal::SetUpFailed, "xterm", EIO,
         "cannot use the terminal: setting up \"xterm\" failed: input/output error"},
        // ncurses may fail without saying why.
        {Refusal::SetUpFailed, "xterm", 0, "cannot use the terminal: setting up \"xterm\" failed"},
    };
    // The reason is printed as a number on failure, and three reasons appear in two or more rows
    // or share a type name, so the compared lines tell which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(terminal::refusal_line(c.refusal, c.term, c.error), c.line) << static_cast<int>(c.refusal);
}

// Goes from the type found at lookup to the reason, the step before a line can be made.
TEST(Refusals, EveryUnusableTypeHasItsOwnReason) {
    const struct {
        TerminalType type;
        Refusal refusal;
    } cases[] = {
        {TerminalType::Unknown, Refusal::UnknownType},
        {TerminalType::CannotMoveCursor, Refusal::CannotMoveCursor},
        {TerminalType::TooManyOpenFiles, Refusal::TooManyOpenFiles},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminal::refusal_for(c.type), c.refusal) << static_cast<int>(c.type);
        int rows = 0;
        // A match adds 1 and anything else 0, so rows counts the table's entries for this type.
        // None would leave the type without a reason of its own, and with two the answer would
        // depend on which entry was found first.
        for (const terminal::RefusalText& row : terminal::kRefusals) rows += row.type == c.type;
        EXPECT_EQ(rows, 1) << static_cast<int>(c.type);
    }
}

}  // namespace
