// What an attribute becomes at each colour depth a terminal draws with: the
// nearest of xterm's 256, the ANSI sixteen or eight, or video attributes
// alone. The screen and --picture - both ask here, so a picture at a
// depth shows what the screen shows at it.
#pragma once

#include <cstdint>

#include "colors/palette.h"

namespace colors {

// Without colours: how bright a colour is as text, and how a colour shows
// as a background.
enum class TextLevel : std::uint8_t { Dark, Light, Bright };
enum class BackLook : std::uint8_t { Plain, Underline, Reverse, ReverseUnderline };

// How a PC colour (kPalette) shows without colours.
struct PlainLook {
    TextLevel text;  // as a foreground
    BackLook back;   // as a background (colours 0-7)
};

// By PC colour number.
extern const PlainLook kPlainLooks[16];

// The xterm-256 colour nearest a colour: an entry of the 6x6x6 cube or of
// the grey ramp (indexes 16-255; 0-15 vary by terminal), and the colour such
// an entry shows.
short nearest_xterm_index(Rgb c);
Rgb xterm_rgb(short index);
// The same, each colour searched for once: a table of looks asks for 512
// colours, of which at most 32 differ (16 as text, 16 as backgrounds).
class NearestXterm {
public:
    short operator()(Rgb c);

private:
    static constexpr int kKept = 32;  // past them, colours are searched for each time
    struct Found {
        Rgb rgb;
        short index;
    };
    Found found_[kKept]{};
    int count_ = 0;
};
// The ANSI colour of a PC colour: the same three bits and brightness, red
// and blue swapped (the PC counts blue as bit 0, ANSI red).
short ansi_index(int pc_color);

struct CellLook {
    int fg;  // the depth's colour number (a packed RGB when direct); -1 with no colours
    int bg;
    bool bold;
    bool dim;
    bool blink;
    bool reverse;
    bool underline;
};

// The video attributes a display without colours may offer.
enum Offered : unsigned {
    kOfferBold = 1,
    kOfferDim = 2,
    kOfferReverse = 4,
    kOfferUnderline = 8,
    kOfferAll = 15,
};

// How what an attribute shows is drawn at a depth (Auto as Xterm256); offered,
// a mask of Offered, tells what a display without colours can show. With 16
// colours or fewer the palette is not used: only the colours' numbers.
CellLook look_at_depth(const Shown& shown, ColorDepth depth, unsigned offered);
// The same, the nearest xterm-256 colours found through nearest, which a whole table shares.
CellLook look_at_depth(const Shown& shown, ColorDepth depth, unsigned offered, NearestXterm& nearest);

}  // namespace colors
