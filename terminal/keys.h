// Terminal keys as the DOS keyboard gave them: a byte, or 0 and a scan code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "screenkit/screenkit.h"

namespace terminal {

// A row of the key table: an ncurses key code or input byte, and the DOS key it is.
struct KeyRow {
    int code;           // ncurses key code or input byte
    std::uint8_t byte;  // the DOS byte; 0 for an extended key
    std::uint8_t scan;  // scan code of an extended key
};
// The named keys, one row each, as map_ncurses_key reads them; the
// printable bytes, which are themselves, are not in it.
std::span<const KeyRow> key_table();

// The DOS key for an ncurses key code (a byte or a KEY_* value), or none
// for a key the program has no name for. 27 here is a bare Esc.
std::optional<screenkit::KeyEvent> map_ncurses_key(int code);

// Teaches the current ncurses screen the forms of the named keys that
// terminals send whatever their description lists (CSI and SS3 cursor keys,
// Home and End as CSI 1~/4~ and 7~/8~, the Linux console's F-keys...), each
// only where nothing is bound to that sequence yet.
void teach_key_forms();

enum class EscapeTail {
    Bare,      // nothing followed: the Esc key
    Dropped,   // an escape sequence that names no key, read whole and dropped
    KeyAfter,  // the Esc key, and then another key that came right after it
};

struct EscapeRead {
    EscapeTail tail;
    int key = -1;  // with KeyAfter: the input code that followed the Esc
};

// Called after ncurses handed back an ESC that it did not decode: reads what
// follows through next (the next input code, -1 when nothing more is there).
// A byte that starts an escape sequence (CSI, SS3, a control string) means the
// sequence is read whole and dropped; anything else, another ESC among them,
// was a key of its own, typed just after Esc.
EscapeRead drop_escape_tail(const std::function<int()>& next);

// ncurses hands back KEY_MOUSE once it has read the terminal's mouse prefix
// (its kmous string, e.g. ESC [ <) and leaves the rest of the report unread:
// drops that rest, as the escape grammar reads it after the prefix.
void drop_mouse_report(std::string_view prefix, const std::function<int()>& next);

}  // namespace terminal
