// How a PC text attribute looks on a terminal with a given number of colours.
#pragma once

#include <cstdint>

namespace terminal {

struct PcColor {
    const char* name;
    short xterm;  // index in the 256-colour palette
    short ansi;   // index among the 16 ANSI colours
};

// The 16 colours of the PC text palette, by PC colour number.
extern const PcColor kPcColors[16];

struct CellLook {
    short fg;      // terminal colour index; -1 with no colours
    short bg;
    bool bold;
    bool blink;
    bool reverse;
};

// Bits 0-3 foreground, 4-6 background, 7 blink; colors is the terminal's COLORS.
CellLook look_of_attribute(std::uint8_t attr, int colors);

}  // namespace terminal
