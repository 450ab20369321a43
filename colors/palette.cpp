#include "colors/palette.h"

#include "colors/pc_colors.h"

namespace screenkit {

Palette active_palette = vga_palette();
Bit7 bit7_mode = Bit7::Blink;
Vision vision = Vision::Normal;
ColorDepth wanted_depth = ColorDepth::Auto;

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

using Matrix = double[3][3];

// Rows give the output R, G, B from the linear input R, G, B.
constexpr Matrix kProtanopia = {
    {0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}};
constexpr Matrix kDeuteranopia = {
    {0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}};
constexpr Matrix kTritanopia = {
    {1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}};

constexpr double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// The n-th root of x in 0..1, by Newton's steps from 1, which come down to it
// from above. The sRGB curve needs only x^2.4 and x^(1/2.4), so this spares
// the program the maths library, and a palette is worked out in a few
// microseconds.
constexpr double root(double x, int n) {
    if (x <= 0) return 0;
    double y = 1;
    for (int step = 0; step < 200; ++step) {
        double power = 1;  // y^(n-1)
        for (int k = 1; k < n; ++k) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        if (next >= y) break;  // no further down: as near as a double gets
        y = next;
    }
    return y;
}

// c^2.4 = c^2 * (c^2)^(1/5).
constexpr double power_2_4(double c) { return c * c * root(c * c, 5); }
// l^(1/2.4) = (l^5)^(1/12).
constexpr double power_1_over_2_4(double l) { return root(l * l * l * l * l, 12); }

constexpr double linearized(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055);
}

struct LinearTable {
    double of[256];
};
constexpr LinearTable make_linear_table() {
    LinearTable t{};
    for (int v = 0; v < 256; ++v) t.of[v] = linearized(v);
    return t;
}
constexpr LinearTable kLinear = make_linear_table();

}  // namespace

const Palette& vga_palette() {
    static const Palette vga = make_vga();
    return vga;
}

const Palette* named_palette(std::string_view name) {
    if (name == "vga") return &vga_palette();
    static const Palette amber = make_monochrome(kPhosphors[0].full);
    static const Palette green = make_monochrome(kPhosphors[1].full);
    static const Palette white = make_monochrome(kPhosphors[2].full);
    const Palette* made[] = {&amber, &green, &white};
    for (int i = 0; i < 3; ++i)
        if (kPhosphors[i].name == name) return made[i];
    return nullptr;
}

void reset_palette() {
    active_palette = vga_palette();
    bit7_mode = Bit7::Blink;
    vision = Vision::Normal;
    wanted_depth = ColorDepth::Auto;
}

double linear_channel(std::uint8_t value) { return kLinear.of[value]; }

std::uint8_t encode_channel(double linear) {
    const double l = clamp01(linear);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * power_1_over_2_4(l) - 0.055;
    return static_cast<std::uint8_t>(clamp01(c) * 255 + 0.5);
}

double relative_luminance(Rgb c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

double contrast_ratio(Rgb fg, Rgb bg) {
    const double a = relative_luminance(fg), b = relative_luminance(bg);
    const double lighter = a > b ? a : b, darker = a > b ? b : a;
    return (lighter + 0.05) / (darker + 0.05);
}

Rgb simulate(Rgb c, Vision v) {
    const Matrix* m = v == Vision::Protanopia     ? &kProtanopia
                      : v == Vision::Deuteranopia ? &kDeuteranopia
                      : v == Vision::Tritanopia   ? &kTritanopia
                                                  : nullptr;
    if (m == nullptr) return c;
    const double in[3] = {linear_channel(c.r), linear_channel(c.g), linear_channel(c.b)};
    std::uint8_t out[3];
    for (int row = 0; row < 3; ++row)
        out[row] = encode_channel((*m)[row][0] * in[0] + (*m)[row][1] * in[1] + (*m)[row][2] * in[2]);
    return {out[0], out[1], out[2]};
}

Shown shown_colors(std::uint8_t attr, const Palette& palette, Bit7 bit7, Vision v) {
    Shown s{};
    s.fg_index = attr & 0x0F;
    s.bg_index = bit7 == Bit7::Bright ? attr >> 4 : (attr >> 4) & 0x07;
    s.blink = bit7 == Bit7::Blink && (attr & 0x80) != 0;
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

const char* readability(double ratio) {
    if (ratio < kUnreadableBelow) return "unreadable";
    if (ratio < 3.0) return "poor";
    if (ratio < 4.5) return "low";
    return "ok";
}

}  // namespace screenkit
