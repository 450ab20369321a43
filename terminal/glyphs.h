// What a CP437 character shows as where the terminal cannot show Unicode.
#pragma once

#include <cstdint>

namespace terminal {

// The line-drawing piece (its acsc letter, e.g. 'l' for the upper left
// corner) that stands for the character, or 0 when none does.
char line_drawing_fallback(std::uint8_t ch);

// A plain ASCII look-alike of the character.
char ascii_fallback(std::uint8_t ch);

}  // namespace terminal
