// The palettes by name, the monitors they stand for, what the screen is
// shown in, and what one attribute shows as.
#include <string>

#include "colors/palette.h"
#include "colors/pc_colors.h"

namespace colors {

Palette active_palette = vga_palette();
std::string palette_name;
Bit7 bit7_mode = Bit7::Blink;
Simulation vision = Vision::Normal;
ColorDepth wanted_depth = ColorDepth::Auto;
ColorDepth drawn_depth = ColorDepth::Auto;
bool drawn_underline = true;

namespace {

Palette make_vga() {
    Palette p{};
    for (int i = 0; i < 16; ++i) p[i] = rgb_of(kPalette[i].rgb);
    return p;
}

// A monochrome monitor: each colour's luminance, carried by the phosphor's
// own colour in linear light, so white is the phosphor at full and every
// colour keeps its luminance relative to it.
Palette make_monochrome(Rgb phosphor) {
    Palette p{};
    const Palette& vga = vga_palette();
    for (int i = 0; i < 16; ++i) {
        const double y = relative_luminance(vga[i]);
        p[i] = {encode_channel(y * linear_channel(phosphor.r)), encode_channel(y * linear_channel(phosphor.g)),
                encode_channel(y * linear_channel(phosphor.b))};
    }
    return p;
}

// An MDA monitor: off, the phosphor at the luminance of the VGA's normal
// text (colour 7) and at full; 1-7 show as normal, 8-15 as bright.
Palette make_mda(Rgb phosphor) {
    const Palette mono = make_monochrome(phosphor);
    Palette p{};
    for (int i = 1; i < 16; ++i) p[i] = i < 8 ? mono[7] : mono[15];
    p[0] = mono[0];
    p.mda = true;
    return p;
}

}  // namespace

const Palette& vga_palette() {
    static const Palette vga = make_vga();
    return vga;
}

const Palette* named_palette(std::string_view name) {
    if (name == "vga") return &vga_palette();
    if (name == "no-brown") {
        static const Palette no_brown = [] {
            Palette p = vga_palette();
            p[6] = {0xAA, 0xAA, 0x00};
            return p;
        }();
        return &no_brown;
    }
    static const Palette amber = make_monochrome(kPhosphors[0].full);
    static const Palette green = make_monochrome(kPhosphors[1].full);
    static const Palette white = make_monochrome(kPhosphors[2].full);
    static const Palette mda_amber = make_mda(kPhosphors[0].full);
    static const Palette mda_green = make_mda(kPhosphors[1].full);
    static const Palette mda_white = make_mda(kPhosphors[2].full);
    const Palette* made[] = {&amber, &green, &white};
    for (int i = 0; i < 3; ++i)
        if (kPhosphors[i].name == name) return made[i];
    if (name == "mda") return &mda_green;
    if (name == "mda-amber") return &mda_amber;
    if (name == "mda-white") return &mda_white;
    return nullptr;
}

void reset_palette() {
    active_palette = vga_palette();
    palette_name.clear();
    bit7_mode = Bit7::Blink;
    vision = Vision::Normal;
    wanted_depth = ColorDepth::Auto;
    drawn_depth = ColorDepth::Auto;
    drawn_underline = true;
}

std::string cannot_apply_note() {
    const bool own_colors = drawn_depth == ColorDepth::Sixteen || drawn_depth == ColorDepth::Eight ||
                            drawn_depth == ColorDepth::Mono;
    // A palette file is named as such: its path may be long, and the line is short.
    const bool named = named_palette(palette_name) != nullptr;
    std::string asked;
    // An MDA monitor's phosphor is its palette, as amber's is; its styles (blank,
    // underline, bright, reverse) still show, in the terminal's own colors.
    if (own_colors && !palette_name.empty())
        asked = named ? "--palette " + palette_name : std::string("--palette FILE");
    if (own_colors && vision.kind != Vision::Normal)
        asked += (asked.empty() ? "--simulate " : ", --simulate ") + simulation_name(vision);
    std::string note;
    if (!asked.empty())
        note = std::string("Cannot apply ") +
               (drawn_depth == ColorDepth::Sixteen ? "on 16 colors: "
                : drawn_depth == ColorDepth::Eight ? "on 8 colors: "
                                                   : "without colors: ") +
               asked;
    constexpr std::size_t kOneLine = 79;  // the notice line's width
    const std::string no_underline = "; no MDA underline";
    if (active_palette.mda && !drawn_underline && drawn_depth != ColorDepth::Auto) {
        if (note.empty()) note = "No underline on this terminal: --palette " + palette_name + " shows it plain";
        else if (note.size() + no_underline.size() <= kOneLine) note += no_underline;
    }
    return note;
}

Shown shown_colors(std::uint8_t attr, const Palette& palette, Bit7 bit7, const Simulation& v) {
    Shown s{};
    if (palette.mda) {
        // The attribute as a style: blank, reverse video, underlined or
        // normal text; bit 3 brightens the text, bit 7 blinks it or, as a
        // bright background, brightens reverse video's.
        const bool bit_7 = (attr & 0x80) != 0;
        if ((attr & 0x77) == 0x00) {
            s.fg_index = s.bg_index = 0;
        } else if ((attr & 0x77) == 0x70) {
            s.fg_index = 0;
            s.bg_index = bit7 == Bit7::Bright && bit_7 ? 15 : 7;
            s.blink = bit7 == Bit7::Blink && bit_7;
        } else {
            s.fg_index = attr & 0x08 ? 15 : 7;
            s.bg_index = 0;
            s.underline = (attr & 0x07) == 0x01;
            s.blink = bit7 == Bit7::Blink && bit_7;
        }
    } else {
        s.fg_index = attr & 0x0F;
        s.bg_index = bit7 == Bit7::Bright ? attr >> 4 : (attr >> 4) & 0x07;
        s.blink = bit7 == Bit7::Blink && (attr & 0x80) != 0;
    }
    s.fg = simulate(palette[s.fg_index], v);
    s.bg = simulate(palette[s.bg_index], v);
    return s;
}

Shown shown_colors(std::uint8_t attr) { return shown_colors(attr, active_palette, bit7_mode, vision); }

std::string colors_in_words(std::uint8_t attr, Bit7 bit7) {
    const Shown s = shown_colors(attr, vga_palette(), bit7, Vision::Normal);
    std::string words = std::string(kPalette[s.fg_index].name) + " on " + kPalette[s.bg_index].name;
    if (s.blink) words += ", blinking";
    return words;
}

}  // namespace colors
