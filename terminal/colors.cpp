#include "terminal/colors.h"

namespace terminal {

const PcColor kPcColors[16] = {
    {"black", 16, 0},           {"blue", 19, 4},
    {"green", 34, 2},           {"cyan", 37, 6},
    {"red", 124, 1},            {"magenta", 127, 5},
    {"brown", 130, 3},          {"light gray", 248, 7},
    {"dark gray", 240, 8},      {"light blue", 63, 12},
    {"light green", 83, 10},    {"light cyan", 87, 14},
    {"light red", 203, 9},      {"light magenta", 207, 13},
    {"yellow", 227, 11},        {"white", 231, 15},
};

CellLook look_of_attribute(std::uint8_t attr, int colors) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    CellLook look{-1, -1, false, (attr & 0x80) != 0, false};
    if (colors >= 256) {
        look.fg = kPcColors[fg].xterm;
        look.bg = kPcColors[bg].xterm;
    } else if (colors >= 16) {
        look.fg = kPcColors[fg].ansi;
        look.bg = kPcColors[bg].ansi;
    } else if (colors >= 8) {
        // Eight colours: the bright half of the palette is the dark half in bold.
        look.fg = static_cast<short>(kPcColors[fg].ansi & 7);
        look.bg = kPcColors[bg].ansi;
        look.bold = fg >= 8;
    } else {
        // No colours: keep what can be told apart, bright text and a lit background.
        look.bold = fg >= 8;
        look.reverse = bg != 0;
    }
    return look;
}

}  // namespace terminal
