#include "terminal/colors.h"

namespace terminal {

namespace {
constexpr TextLevel kDark = TextLevel::Dark, kLight = TextLevel::Light, kBright = TextLevel::Bright;
constexpr BackLook kPlain = BackLook::Plain, kUnder = BackLook::Underline, kRev = BackLook::Reverse,
                   kRevUnder = BackLook::ReverseUnderline;
}  // namespace

// Without colours a light background shows reversed. The two dark colours
// the screens use as backgrounds are told apart from black and from each
// other: blue (the menus) underlined, red (errors, the pop-up's selected
// item) reversed and underlined. Text is dim, normal or bold by how bright
// its colour is; black, white and light green then differ, and a bar
// (reversed, yellow) never looks like the blue window it moves in.
// Background looks of colours 8-15 are never used: bit 7 is blink.
const PcColor kPcColors[16] = {
    {"black", 16, 0, kDark, kPlain},          {"blue", 19, 4, kDark, kUnder},
    {"green", 34, 2, kDark, kRev},            {"cyan", 37, 6, kDark, kRev},
    {"red", 124, 1, kDark, kRevUnder},        {"magenta", 127, 5, kDark, kRev},
    {"brown", 130, 3, kDark, kRev},           {"light gray", 248, 7, kLight, kRev},
    {"dark gray", 240, 8, kDark, kPlain},     {"light blue", 63, 12, kDark, kPlain},
    {"light green", 83, 10, kLight, kPlain},  {"light cyan", 87, 14, kBright, kPlain},
    {"light red", 203, 9, kLight, kPlain},    {"light magenta", 207, 13, kLight, kPlain},
    {"yellow", 227, 11, kBright, kPlain},     {"white", 231, 15, kBright, kPlain},
};

CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    CellLook look{-1, -1, false, false, (attr & 0x80) != 0, false, false};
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
        const TextLevel text = kPcColors[fg].text;
        const BackLook back = kPcColors[bg].back;
        look.bold = text == kBright && (offered & kOfferBold);
        look.dim = text == kDark && (offered & kOfferDim);
        look.reverse = (back == kRev || back == kRevUnder) && (offered & kOfferReverse);
        look.underline = (back == kUnder || back == kRevUnder) && (offered & kOfferUnderline);
    }
    return look;
}

}  // namespace terminal
