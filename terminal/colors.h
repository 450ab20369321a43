// How a PC text attribute looks on a terminal with a given number of colours.
#pragma once

#include <cstdint>

#include "colors/depths.h"
#include "colors/palette.h"
#include "screenkit/screenkit.h"

namespace terminal {

// The mapping at each depth is the colours library's, which the pictures
// share; the terminal adds how its description numbers direct colours.
using colors::BackLook;
using colors::CellLook;
using colors::kOfferAll;
using colors::kOfferBold;
using colors::kOfferDim;
using colors::kOfferReverse;
using colors::kOfferUnderline;
using colors::kPlainLooks;
using colors::ansi_index;
using colors::NearestXterm;
using colors::nearest_xterm_index;
using colors::Offered;
using colors::PlainLook;
using colors::TextLevel;
using colors::xterm_rgb;

// A colour as a direct-colour terminal's colour number. Such descriptions
// keep the numbers below 8 for the terminal's own eight colours, which may
// be themed; the few colours there (black and blacks a touch blue) are sent
// one step of green up, which cannot be seen, so black stays black.
int direct_color_number(colors::Rgb c);
// What the screen is drawn with; never Auto.
using colors::ColorDepth;
// The depth a terminal's colour count gives when nothing is forced.
ColorDepth depth_for_colors(int colors);

// Everything that decides how an attribute is drawn.
struct Showing {
    ColorDepth depth;
    const colors::Palette* palette;  // used by Direct and Xterm256 alone
    colors::Bit7 bit7;
    colors::Simulation vision;       // used by Direct and Xterm256 alone
    unsigned offered;                   // a mask of Offered, for Mono
};
// The showing of the kit's active palette, bit-7 mode and simulation.
Showing active_showing(ColorDepth depth, unsigned offered);

// Bits 0-3 foreground, 4-6 background, 7 blink or bright background; a
// direct colour as direct_color_number gives it. The nearest xterm-256
// colours are found through nearest, which a whole table of looks shares.
CellLook look_of(std::uint8_t attr, const Showing& showing, NearestXterm& nearest);
CellLook look_of(std::uint8_t attr, const Showing& showing);
// On the VGA palette with bit 7 as blink; colors is the terminal's COLORS;
// offered, a mask of Offered, tells what a terminal without colours can show.
CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered = kOfferAll);

}  // namespace terminal
