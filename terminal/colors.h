// How a PC text attribute looks on a terminal with a given number of colours.
#pragma once

#include <cstdint>

#include "screenkit/screenkit.h"

namespace terminal {

// Without colours: how bright a colour is as text, and how a colour shows
// as a background.
enum class TextLevel : std::uint8_t { Dark, Light, Bright };
enum class BackLook : std::uint8_t { Plain, Underline, Reverse, ReverseUnderline };

// How a PC colour (screenkit::kPalette) shows on a terminal without colours.
struct PlainLook {
    TextLevel text;  // as a foreground
    BackLook back;   // as a background (colours 0-7)
};

// By PC colour number.
extern const PlainLook kPlainLooks[16];

// The xterm-256 colour nearest a PC colour's VGA colour: an entry of the
// 6x6x6 cube or of the grey ramp (indexes 16-255; 0-15 vary by terminal).
short xterm_index(int pc_color);
// The ANSI colour of a PC colour: the same three bits and brightness, red
// and blue swapped (the PC counts blue as bit 0, ANSI red).
short ansi_index(int pc_color);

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
