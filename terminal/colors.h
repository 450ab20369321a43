// How a PC text attribute looks on a terminal with a given number of colours.
#pragma once

#include <cstdint>

namespace terminal {

// Without colours: how bright a colour is as text, and how a colour shows
// as a background.
enum class TextLevel : std::uint8_t { Dark, Light, Bright };
enum class BackLook : std::uint8_t { Plain, Underline, Reverse, ReverseUnderline };

struct PcColor {
    const char* name;
    short xterm;     // index in the 256-colour palette
    short ansi;      // index among the 16 ANSI colours
    TextLevel text;  // as a foreground, without colours
    BackLook back;   // as a background (colours 0-7), without colours
};

// The 16 colours of the PC text palette, by PC colour number.
extern const PcColor kPcColors[16];

struct CellLook {
    short fg;  // terminal colour index; -1 with no colours
    short bg;
    bool bold;
    bool dim;
    bool blink;
    bool reverse;
    bool underline;
};

// The video attributes a terminal without colours may offer.
enum Offered : unsigned {
    kOfferBold = 1,
    kOfferDim = 2,
    kOfferReverse = 4,
    kOfferUnderline = 8,
    kOfferAll = 15,
};

// Bits 0-3 foreground, 4-6 background, 7 blink; colors is the terminal's COLORS;
// offered, a mask of Offered, tells what a terminal without colours can show.
CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered = kOfferAll);

}  // namespace terminal
