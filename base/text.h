// Text from outside the program (file names, files' contents) made safe to
// show in a message or on a terminal, and to type back into a shell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

constexpr char32_t kNotUtf8 = 0x110000;  // past Unicode: what a byte that begins no character reads as

// The next character of UTF-8 text at `at`, which moves past it; kNotUtf8
// for a byte that begins none (only that byte is then passed). Overlong
// forms, surrogates and values past U+10FFFF are none: a terminal might
// decode them as controls all the same.
char32_t next_char(std::string_view s, std::size_t& at);

// A name as a message shows it: each control (C0, DEL, C1) and each byte
// that is not UTF-8 as '?', so that it cannot move the cursor or start an
// escape sequence, and stays on its line.
std::string shown(std::string_view name);

// Bytes of a text that quoted() shows; past them it is cut.
constexpr std::size_t kQuotedBytes = 40;
// Text from a file inside a message, in single quotes: each byte that could
// upset a terminal (a control, or any byte past ASCII), the quote and the
// backslash as \xHH; cut after kQuotedBytes bytes, "..." marking the cut.
std::string quoted(std::string_view text);
// A word of the command line inside a message, in single quotes: shown as
// shown() shows a name, and cut as quoted() cuts, after kQuotedBytes bytes
// (at the end of a character), "..." marking the cut.
std::string quoted_argument(std::string_view word);

// A word the shell reads back as it is: plain when nothing in it is the
// shell's ('~' only after the first character), else in single quotes, a
// quote in it as '\''; a control or a byte that is not UTF-8 as '?', as
// shown() gives it, so that it stays one line on the terminal.
std::string shell_word(std::string_view word);

}  // namespace text
