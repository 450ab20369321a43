/*
 * Resolves an attribute byte to its shown colours, then maps them to the depth; the shorter
 * overloads only fill in arguments for the full look_of.
 */
#include "terminal/colors.h"

namespace terminal {

namespace {
// The numbers a direct-colour description keeps for the terminal's own colours.
constexpr int kDirectReserved = 8;
}  // namespace

int direct_color_number(colors::Rgb c) {
    const int number = static_cast<int>(colors::packed_rgb(c));
    // Below 8 the 0x000100 bit is clear, so the OR adds exactly 256: 0 becomes 256, 5 becomes 261.
    return number < kDirectReserved ? number | 0x000100 : number;
}

ColorDepth depth_for_colors(int colors) {
    // Tested from the largest down, so a count between steps takes the lower: 88 gives Sixteen.
    return colors >= 256  ? ColorDepth::Xterm256
           : colors >= 16 ? ColorDepth::Sixteen
           : colors >= 8  ? ColorDepth::Eight
                          : ColorDepth::Mono;
}

Showing active_showing(ColorDepth depth, unsigned offered) {
    // The palette is held by address, so later changes to it show through.
    return {depth, &colors::active_palette, colors::bit7_mode, colors::vision, offered};
}

CellLook look_of(std::uint8_t attr, const Showing& showing, NearestXterm& nearest) {
    const colors::Shown shown = colors::shown_colors(attr, *showing.palette, showing.bit7, showing.vision);
    CellLook look = colors::look_at_depth(shown, showing.depth, showing.offered, nearest);
    if (showing.depth == ColorDepth::Direct) {
        look.fg = direct_color_number(shown.fg);
        look.bg = direct_color_number(shown.bg);
    }
    return look;
}

CellLook look_of(std::uint8_t attr, const Showing& showing) {
    NearestXterm nearest;
    return look_of(attr, showing, nearest);
}

CellLook look_of_attribute(std::uint8_t attr, int colors, unsigned offered) {
    // depth_for_colors never gives Direct, so even a huge count is drawn as Xterm256.
    return look_of(attr, {depth_for_colors(colors), &colors::vga_palette(), colors::Bit7::Blink,
                          colors::Vision::Normal, offered});
}

}  // namespace terminal
