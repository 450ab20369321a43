// Terminal keys as the DOS keyboard gave them: a byte, or 0 and a scan code.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "screenkit/screenkit.h"

namespace terminal {

// The DOS key for an ncurses key code (a byte or a KEY_* value), or none
// for a key the program has no name for. 27 here is a bare Esc.
std::optional<screenkit::KeyEvent> map_ncurses_key(int code);

enum class EscapeTail { Bare, Dropped };

// Called after ncurses handed back an ESC that it did not decode: reads the
// rest of the escape sequence through next (the next input code, -1 when
// nothing more is there) and drops it whole. Bare when nothing followed.
EscapeTail drop_escape_tail(const std::function<int()>& next);

// ncurses hands back KEY_MOUSE once it has read the terminal's mouse prefix
// (its kmous string, e.g. ESC [ <) and leaves the rest of the report unread:
// drops that rest, as the escape grammar reads it after the prefix.
void drop_mouse_report(std::string_view prefix, const std::function<int()>& next);

}  // namespace terminal
