#include "terminal/colors.h"

namespace terminal {

namespace {
constexpr TextLevel kDark = TextLevel::Dark, kLight = TextLevel::Light, kBright = TextLevel::Bright;
constexpr BackLook kPlain = BackLook::Plain, kUnder = BackLook::Underline, kRev = BackLook::Reverse,
                   kRevUnder = BackLook::ReverseUnderline;

// The xterm-256 palette beyond its first 16: a 6x6x6 cube of these levels
// (index 16 + 36 r + 6 g + b), then 24 greys from 8 in steps of 10.
constexpr int kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int kCubeFirst = 16, kGreyFirst = 232, kGreys = 24;

constexpr int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

constexpr int distance(std::uint32_t rgb, int r, int g, int b) {
    const int dr = channel(rgb, 16) - r, dg = channel(rgb, 8) - g, db = channel(rgb, 0) - b;
    return dr * dr + dg * dg + db * db;
}

// The nearest entry, the cube's on a tie.
constexpr short nearest_xterm(std::uint32_t rgb) {
    int best = -1, best_distance = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const int d = distance(rgb, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
                if (best < 0 || d < best_distance) {
                    best = kCubeFirst + 36 * r + 6 * g + b;
                    best_distance = d;
                }
            }
    for (int i = 0; i < kGreys; ++i) {
        const int level = 8 + 10 * i;
        const int d = distance(rgb, level, level, level);
        if (d < best_distance) {
            best = kGreyFirst + i;
            best_distance = d;
        }
    }
    return static_cast<short>(best);
}

struct XtermIndexes {
    short of[16];
};
constexpr XtermIndexes xterm_indexes() {
    XtermIndexes x{};
    for (int c = 0; c < 16; ++c) x.of[c] = nearest_xterm(screenkit::kPalette[c].rgb);
    return x;
}
constexpr XtermIndexes kXterm = xterm_indexes();

}  // namespace

short xterm_index(int pc_color) { return kXterm.of[pc_color & 0x0F]; }

short ansi_index(int pc_color) {
    return static_cast<short>((pc_color & 0x0A) | ((pc_color & 1) << 2) | ((pc_color >> 2) & 1));
}

// Without colours a light background shows reversed. The two dark colours
// the screens use as backgrounds are told apart from black and from each
// other: blue (the menus) underlined, red (errors, the pop-up's selected
// item) reversed and underlined. Text is dim, normal or bold by how bright
// its colour is; black, white and light green then differ, and a bar
// (reversed, yellow) never looks like the blue window it moves in.
// Background looks of colours 8-15 are never used: bit 7 is blink.
const PlainLook kPlainLooks[16] = {
    {kDark, kPlain},      // black
    {kDark, kUnder},      // blue
    {kDark, kRev},        // green
    {kDark, kRev},        // cyan
    {kDark, kRevUnder},   // red
    {kDark, kRev},        // magenta
    {kDark, kRev},        // brown
    {kLight, kRev},       // light gray
    {kDark, kPlain},      // dark gray
    {kDark, kPlain},      // light blue
    {kLight, kPlain},     // light green
    {kBright, kPlain},    // light cyan
    {kLight, kPlain},     // light red
    {kLight, kPlain},     // light magenta
    {kBright, kPlain},    // yellow
    {kBright, kPlain},    // white
};

CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    CellLook look{-1, -1, false, false, (attr & 0x80) != 0, false, false};
    if (colors >= 256) {
        look.fg = xterm_index(fg);
        look.bg = xterm_index(bg);
    } else if (colors >= 16) {
        look.fg = ansi_index(fg);
        look.bg = ansi_index(bg);
    } else if (colors >= 8) {
        // Eight colours: the bright half of the palette is the dark half in bold.
        look.fg = static_cast<short>(ansi_index(fg) & 7);
        look.bg = ansi_index(bg);
        look.bold = fg >= 8;
    } else {
        const TextLevel text = kPlainLooks[fg].text;
        const BackLook back = kPlainLooks[bg].back;
        look.bold = text == kBright && (offered & kOfferBold);
        look.dim = text == kDark && (offered & kOfferDim);
        look.reverse = (back == kRev || back == kRevUnder) && (offered & kOfferReverse);
        look.underline = (back == kUnder || back == kRevUnder) && (offered & kOfferUnderline);
    }
    return look;
}

}  // namespace terminal
