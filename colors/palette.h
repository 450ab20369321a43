// The colours the PC screen is shown in: the sixteen of a palette, how bit 7
// of an attribute shows, a simulated colour-vision deficiency, and the WCAG 2
// contrast between two colours. Everything that shows a colour (the terminal,
// the pictures, the contrast check) asks here, so they all agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "colors/pc_colors.h"

namespace colors {

struct Rgb {
    std::uint8_t r, g, b;
    constexpr bool operator==(const Rgb&) const = default;
};

constexpr Rgb rgb_of(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed)};
}
constexpr std::uint32_t packed_rgb(Rgb c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Sixteen colours by PC colour number. On an MDA monitor (mda) the
// attribute is read as a style, not as two colours (shown_colors): then only
// 0 (off), 7 (normal) and 15 (bright) are shown.
struct Palette : std::array<Rgb, 16> {
    bool mda = false;
    constexpr bool operator==(const Palette&) const = default;
};

// The VGA's text-mode colours (kPalette's).
const Palette& vga_palette();

// The palettes known by name: vga; no-brown, 86Box's colour monitor that
// shows colour 6 as dark yellow; the monochrome monitors amber, green and
// white, on which each VGA colour shows at its own luminance in the
// phosphor's hue; and the MDA monitors, green (mda), amber and white.
constexpr std::string_view kPaletteNames[] = {"vga", "no-brown", "amber", "green", "white",
                                              "mda", "mda-amber", "mda-white"};
// The phosphor's colour at full brightness, by name (the monochrome ones).
struct Phosphor {
    std::string_view name;
    Rgb full;
};
constexpr Phosphor kPhosphors[] = {
    {"amber", {0xFF, 0xB0, 0x00}},
    {"green", {0x33, 0xFF, 0x33}},
    {"white", {0xFF, 0xFF, 0xFF}},
};
// The palette of that name; nullptr when there is none.
const Palette* named_palette(std::string_view name);

// How bit 7 of an attribute shows: blinking text, or a bright background (8-15).
enum class Bit7 : std::uint8_t { Blink, Bright };

// A colour-vision deficiency simulated on every colour shown: the full
// losses of one kind of cone (-opia), the weakened ones (-omaly) at a
// severity, and no colour at all.
enum class Vision : std::uint8_t {
    Normal, Protanopia, Deuteranopia, Tritanopia, Protanomaly, Deuteranomaly, Tritanomaly, Achromatopsia
};
constexpr std::string_view kVisionNames[] = {"normal",      "protanopia",    "deuteranopia", "tritanopia",
                                             "protanomaly", "deuteranomaly", "tritanomaly",  "achromatopsia"};
// Only the -omaly kinds have a severity, 0 (none) to 1 (the -opia).
constexpr bool has_severity(Vision v) {
    return v == Vision::Protanomaly || v == Vision::Deuteranomaly || v == Vision::Tritanomaly;
}
constexpr double kDefaultSeverity = 0.6;
constexpr double kLeastSeverity = 0.1;  // what --simulate accepts
// A kind and, for the -omaly kinds, its severity.
struct Simulation {
    Vision kind = Vision::Normal;
    double severity = 1.0;
    constexpr Simulation(Vision k = Vision::Normal, double s = 1.0) : kind(k), severity(s) {}
    constexpr bool operator==(const Simulation&) const = default;
};
// "deuteranopia", "protanomaly 0.6".
std::string simulation_name(const Simulation& s);
// Which published model simulates it: "Vienot 1999", "Machado 2009".
const char* simulation_model(Vision v);
// KIND or KIND:SEVERITY as --simulate takes it; false with why.
bool parse_simulation(std::string_view text, Simulation& out, std::string& why);

// How many colours a terminal draws with: its own description's (Auto), or
// one forced, for a terminal that describes itself wrongly.
enum class ColorDepth : std::uint8_t { Auto, Direct, Xterm256, Sixteen, Eight, Mono };
constexpr std::string_view kColorDepthNames[] = {"auto", "direct", "256", "16", "8", "mono"};

// What the screen is shown in; set from the command line, read by whatever shows it.
extern Palette active_palette;  // vga at start
extern std::string palette_name; // as --palette named it; "" for vga
extern Bit7 bit7_mode;          // Blink at start
extern Simulation vision;       // Normal at start
extern ColorDepth wanted_depth; // Auto at start
// What the display showing the screen can do, as it reports once opened:
// the depth it draws with (Auto while nothing is drawn) and whether it can
// underline.
extern ColorDepth drawn_depth;
extern bool drawn_underline;
// Puts these back to their start values (a run's reset calls it).
void reset_palette();
// What was asked for and cannot apply on the display drawn on, and why, in
// one line; "" when everything can: a palette or simulation on a terminal of
// 16 colours or fewer, an MDA monitor's underline on one that cannot underline.
std::string cannot_apply_note();

// An sRGB channel (0-255) as linear light (0-1), and back, rounded.
double linear_channel(std::uint8_t value);
std::uint8_t encode_channel(double linear);
// WCAG 2 relative luminance, 0 (black) to 1 (white).
double relative_luminance(Rgb c);
// WCAG 2 contrast ratio, 1 to 21; the same whichever is lighter.
double contrast_ratio(Rgb fg, Rgb bg);
constexpr double kReadableFrom = 4.5;  // WCAG 2 AA for normal text

// APCA lightness contrast of text on a background: signed, positive for dark
// text on light, about -108 to +106; advice, not a standard.
double apca_contrast(Rgb text, Rgb bg);
constexpr const char* kApcaVersion = "APCA-W3 0.0.98G-4g";

// The colour as a viewer with the deficiency sees it, in linear light:
// Vienot, Brettel and Mollon 1999 for protanopia and deuteranopia, Brettel,
// Vienot and Mollon 1997 for tritanopia, Machado, Oliveira and Fernandes 2009
// for the -omaly kinds at their severity (interpolated between the published
// tenths), the luminance for achromatopsia. Normal gives it unchanged.
Rgb simulate(Rgb c, const Simulation& v);
// The same on a colour in linear light, R, G and B, before it is clamped to
// 0-1 and encoded: what the model itself gives.
using Linear = std::array<double, 3>;
Linear simulate_linear(const Linear& in, const Simulation& v);

// What one attribute shows: its colour numbers after bit 7 is read, and the
// colours they show in.
struct Shown {
    int fg_index;  // 0-15
    int bg_index;  // 0-7, or 0-15 with bit 7 as a bright background
    bool blink;
    Rgb fg, bg;    // from the palette, through the simulation
    bool underline = false;  // an MDA monitor underlines some attributes
};
Shown shown_colors(std::uint8_t attr, const Palette& palette, Bit7 bit7, const Simulation& v);
// On the active palette, bit-7 mode and simulation.
Shown shown_colors(std::uint8_t attr);

// The nearest attribute to attr that reaches kReadableFrom as shown: another
// foreground first, then another background of the same bit 7, then both;
// nearest by the CIELAB difference from the colours it replaces. None when
// attr already reaches it or nothing does.
std::optional<std::uint8_t> readable_suggestion(std::uint8_t attr, const Palette& palette, Bit7 bit7,
                                                const Simulation& v);

// An attribute's colours by name as bit7 shows them: "Yellow on Blue",
// "White on Red, blinking", "Black on White" (bit 7 as a bright background).
std::string colors_in_words(std::uint8_t attr, Bit7 bit7);

// The word for a contrast ratio: unreadable below 1.5:1, poor below 3:1, low
// below 4.5:1, else ok.
const char* readability(double ratio);
constexpr double kUnreadableBelow = 1.5;

}  // namespace colors

namespace colors {

// A palette file: sixteen colours in order 0-15, as #RRGGBB or (r,g,b),
// between blanks, commas or line ends. A line that starts with '#' or ';'
// and is not a colour is a comment. An emulator's configuration is read as it
// stands: with a DOSBox-X "colors =" or a DOSBox Staging "cga_colors =" line,
// the colours are that line's, and its [sections] and other settings are
// passed over.
struct PaletteError {
    int line;  // from 1
    std::string reason;
};
// The first error, or none, and then palette holds the sixteen colours.
std::optional<PaletteError> parse_palette(std::string_view text, Palette& palette);

}  // namespace colors
