// How a PC text attribute looks on a terminal with a given number of colours.
#pragma once

#include <cstdint>

#include "colors/palette.h"
#include "screenkit/screenkit.h"

namespace terminal {

// Without colours: how bright a colour is as text, and how a colour shows
// as a background.
enum class TextLevel : std::uint8_t { Dark, Light, Bright };
enum class BackLook : std::uint8_t { Plain, Underline, Reverse, ReverseUnderline };

// How a PC colour (colors::kPalette) shows on a terminal without colours.
struct PlainLook {
    TextLevel text;  // as a foreground
    BackLook back;   // as a background (colours 0-7)
};

// By PC colour number.
extern const PlainLook kPlainLooks[16];

// The xterm-256 colour nearest a colour: an entry of the 6x6x6 cube or of
// the grey ramp (indexes 16-255; 0-15 vary by terminal), and the colour such
// an entry shows.
short nearest_xterm_index(colors::Rgb c);
colors::Rgb xterm_rgb(short index);
// The same, each colour searched for once: a look table asks for 512
// colours, of which at most 32 differ (16 as text, 16 as backgrounds).
class NearestXterm {
public:
    short operator()(colors::Rgb c);

private:
    static constexpr int kKept = 32;  // past them, colours are searched for each time
    struct Found {
        colors::Rgb rgb;
        short index;
    };
    Found found_[kKept]{};
    int count_ = 0;
};
// A colour as a direct-colour terminal's colour number. Such descriptions
// keep the numbers below 8 for the terminal's own eight colours, which may
// be themed; the few colours there (black and blacks a touch blue) are sent
// one step of green up, which cannot be seen, so black stays black.
int direct_color_number(colors::Rgb c);
// What the screen is drawn with; never Auto.
using colors::ColorDepth;
// The depth a terminal's colour count gives when nothing is forced.
ColorDepth depth_for_colors(int colors);
// The ANSI colour of a PC colour: the same three bits and brightness, red
// and blue swapped (the PC counts blue as bit 0, ANSI red).
short ansi_index(int pc_color);

struct CellLook {
    int fg;  // terminal colour number (a packed RGB when direct); -1 with no colours
    int bg;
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

// Bits 0-3 foreground, 4-6 background, 7 blink or bright background;
// the nearest xterm-256 colours found through nearest, which a whole table shares.
CellLook look_of(std::uint8_t attr, const Showing& showing, NearestXterm& nearest);
CellLook look_of(std::uint8_t attr, const Showing& showing);
// On the VGA palette with bit 7 as blink; colors is the terminal's COLORS;
// offered, a mask of Offered, tells what a terminal without colours can show.
CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered = kOfferAll);

}  // namespace terminal
