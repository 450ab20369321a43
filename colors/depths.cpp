#include "colors/depths.h"

namespace colors {

namespace {
constexpr TextLevel kDark = TextLevel::Dark, kLight = TextLevel::Light, kBright = TextLevel::Bright;
constexpr BackLook kPlain = BackLook::Plain, kUnder = BackLook::Underline, kRev = BackLook::Reverse,
                   kRevUnder = BackLook::ReverseUnderline;

// The xterm-256 palette beyond its first 16: a 6x6x6 cube of these levels
// (index 16 + 36 r + 6 g + b), then 24 greys from 8 in steps of 10.
constexpr int kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int kCubeFirst = 16, kGreyFirst = 232, kGreys = 24;

constexpr int distance(Rgb c, int r, int g, int b) {
    const int dr = c.r - r, dg = c.g - g, db = c.b - b;
    return dr * dr + dg * dg + db * db;
}

// The nearest entry, the cube's on a tie.
constexpr short nearest_xterm(Rgb c) {
    int best = -1, best_distance = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const int d = distance(c, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
                if (best < 0 || d < best_distance) {
                    best = kCubeFirst + 36 * r + 6 * g + b;
                    best_distance = d;
                }
            }
    for (int i = 0; i < kGreys; ++i) {
        const int level = 8 + 10 * i;
        const int d = distance(c, level, level, level);
        if (d < best_distance) {
            best = kGreyFirst + i;
            best_distance = d;
        }
    }
    return static_cast<short>(best);
}

}  // namespace

short nearest_xterm_index(Rgb c) { return nearest_xterm(c); }

short NearestXterm::operator()(Rgb c) {
    for (int i = 0; i < count_; ++i)
        if (found_[i].rgb == c) return found_[i].index;
    const short index = nearest_xterm(c);
    if (count_ < kKept) found_[count_++] = {c, index};
    return index;
}

Rgb xterm_rgb(short index) {
    if (index >= kGreyFirst) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * (index - kGreyFirst));
        return {level, level, level};
    }
    const int i = index - kCubeFirst;
    return {static_cast<std::uint8_t>(kCubeLevels[i / 36]), static_cast<std::uint8_t>(kCubeLevels[i / 6 % 6]),
            static_cast<std::uint8_t>(kCubeLevels[i % 6])};
}

short ansi_index(int pc_color) {
    return static_cast<short>((pc_color & 0x0A) | ((pc_color & 1) << 2) | ((pc_color >> 2) & 1));
}

// Without colours a light background shows reversed. The two dark colours
// the screens use as backgrounds are told apart from black and from each
// other: blue (the menus) underlined, red (errors, the pop-up's selected
// item) reversed and underlined. Text is dim, normal or bold by how bright
// its colour is; black, white and light green then differ, and a bar
// (reversed, yellow) never looks like the blue window it moves in.
// A bright background (bit 7 shown so) looks as its dark half does.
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

CellLook look_at_depth(const Shown& shown, ColorDepth depth, unsigned offered) {
    NearestXterm nearest;
    return look_at_depth(shown, depth, offered, nearest);
}

CellLook look_at_depth(const Shown& shown, ColorDepth depth, unsigned offered, NearestXterm& nearest) {
    const int fg = shown.fg_index;
    const int bg = shown.bg_index;
    // An MDA monitor's underline shows as underline wherever the display has it.
    CellLook look{-1, -1, false, false, shown.blink, false, shown.underline && (offered & kOfferUnderline)};
    switch (depth) {
    case ColorDepth::Direct:
        look.fg = static_cast<int>(packed_rgb(shown.fg));
        look.bg = static_cast<int>(packed_rgb(shown.bg));
        break;
    case ColorDepth::Auto:
    case ColorDepth::Xterm256:
        look.fg = nearest(shown.fg);
        look.bg = nearest(shown.bg);
        break;
    case ColorDepth::Sixteen:
        look.fg = ansi_index(fg);
        look.bg = ansi_index(bg);
        break;
    case ColorDepth::Eight:
        // Eight colours: the bright half of the palette is the dark half in bold.
        look.fg = ansi_index(fg) & 7;
        look.bg = ansi_index(bg) & 7;
        look.bold = fg >= 8;
        break;
    case ColorDepth::Mono: {
        const TextLevel text = kPlainLooks[fg].text;
        const BackLook back = kPlainLooks[bg & 7].back;
        look.bold = text == kBright && (offered & kOfferBold);
        look.dim = text == kDark && (offered & kOfferDim);
        look.reverse = (back == kRev || back == kRevUnder) && (offered & kOfferReverse);
        look.underline = look.underline || ((back == kUnder || back == kRevUnder) && (offered & kOfferUnderline));
        break;
    }
    }
    return look;
}

}  // namespace colors
