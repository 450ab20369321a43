/*
 * Works out the colours in which a PC text attribute is shown. shown_colors reads the attribute
 * into two colour numbers and styles, looks the numbers up in a palette and passes both colours
 * through simulate, which goes to linear light, applies a deficiency's model and encodes the
 * result as sRGB again. The monochrome and MDA palettes are made with the same luminance and
 * encoding helpers. The globals hold the current choices: the one-argument shown_colors reads
 * them, cannot_apply_note weighs them against what the display reports, and reset_palette puts
 * them back.
 */
#include "colors/palette.h"

#include <cstdio>
#include <iterator>

#include "colors/pc_colors.h"

namespace colors {

// This is a copy, so changing the active palette leaves vga_palette() as it was. The start values
// here are repeated in reset_palette, and the two must stay the same.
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
        // The scaling is done on linear values and encoded last, because sRGB numbers are not
        // proportional to light. With y = 1 the amber phosphor comes back as FF B0 00; with y = 0
        // the result is black.
        p[i] = {encode_channel(y * linear_channel(phosphor.r)), encode_channel(y * linear_channel(phosphor.g)),
                encode_channel(y * linear_channel(phosphor.b))};
    }
    return p;
}

using Matrix = double[3][3];

// Rows give the output R, G, B from the linear input R, G, B.
constexpr Matrix kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The first two rows are equal, so red and green come out the same and that difference is lost.
// Each row sums to 1, which leaves greys unchanged; the deuteranopia matrix below has both
// properties too.
constexpr Matrix kVienotProtanopia = {
    {0.11238, 0.88762, 0.00000}, {0.11238, 0.88762, -0.00000}, {0.00401, -0.00401, 1.00000}};
constexpr Matrix kVienotDeuteranopia = {
    {0.29275, 0.70725, 0.00000}, {0.29275, 0.70725, -0.00000}, {-0.02234, 0.02234, 1.00000}};
// Tritanopia: two half-planes split by the normal kBrettelSplit.
constexpr double kBrettelSplit[3] = {0.03901, -0.02788, -0.01113};
// The first matrix serves the side where the dot product with kBrettelSplit is zero or more, the
// second the negative side. The normal's parts sum to 0, so greys lie on the dividing plane, and
// as the rows of both matrices sum to 1 within rounding, a grey stays grey whichever is picked.
constexpr Matrix kBrettelTritanopia[2] = {
    {{1.01277, 0.13548, -0.14826}, {-0.01243, 0.86812, 0.14431}, {0.07589, 0.80500, 0.11911}},
    {{0.93678, 0.18979, -0.12657}, {0.06154, 0.81526, 0.12320}, {-0.37562, 1.12767, 0.24796}}};

// Machado, Oliveira and Fernandes 2009 by severity in tenths, 0.1 to 1.0
// (0.0 is the identity), for protanomaly, deuteranomaly and tritanomaly.
constexpr Matrix kMachado[3][10] = {
    {
        {{0.856167, 0.182038, -0.038205}, {0.029342, 0.955115, 0.015544}, {-0.002880, -0.001563, 1.004443}},
        {{0.734766, 0.334872, -0.069637}, {0.051840, 0.919198, 0.028963}, {-0.004928, -0.004209, 1.009137}},
        {{0.630323, 0.465641, -0.095964}, {0.069181, 0.890046, 0.040773}, {-0.006308, -0.007724, 1.014032}},
        {{0.539009, 0.579343, -0.118352}, {0.082546, 0.866121, 0.051332}, {-0.007136, -0.011959, 1.019095}},
        {{0.458064, 0.679578, -0.137642}, {0.092785, 0.846313, 0.060902}, {-0.007494, -0.016807, 1.024301}},
        {{0.385450, 0.769005, -0.154455}, {0.100526, 0.829802, 0.069673}, {-0.007442, -0.022190, 1.029632}},
        {{0.319627, 0.849633, -0.169261}, {0.106241, 0.815969, 0.077790}, {-0.007025, -0.028051, 1.035076}},
        {{0.259411, 0.923008, -0.182420}, {0.110296, 0.804340, 0.085364}, {-0.006276, -0.034346, 1.040622}},
        {{0.203876, 0.990338, -0.194214}, {0.112975, 0.794542, 0.092483}, {-0.005222, -0.041043, 1.046265}},
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    },
    {
        {{0.866435, 0.177704, -0.044139}, {0.049567, 0.939063, 0.011370}, {-0.003453, 0.007233, 0.996220}},
        {{0.760729, 0.319078, -0.079807}, {0.090568, 0.889315, 0.020117}, {-0.006027, 0.013325, 0.992702}},
        {{0.675425, 0.433850, -0.109275}, {0.125303, 0.847755, 0.026942}, {-0.007950, 0.018572, 0.989378}},
        {{0.605511, 0.528560, -0.134071}, {0.155318, 0.812366, 0.032316}, {-0.009376, 0.023176, 0.986200}},
        {{0.547494, 0.607765, -0.155259}, {0.181692, 0.781742, 0.036566}, {-0.010410, 0.027275, 0.983136}},
        {{0.498864, 0.674741, -0.173604}, {0.205199, 0.754872, 0.039929}, {-0.011131, 0.030969, 0.980162}},
        {{0.457771, 0.731899, -0.189670}, {0.226409, 0.731012, 0.042579}, {-0.011595, 0.034333, 0.977261}},
        {{0.422823, 0.781057, -0.203881}, {0.245752, 0.709602, 0.044646}, {-0.011843, 0.037423, 0.974421}},
        {{0.392952, 0.823610, -0.216562}, {0.263559, 0.690210, 0.046232}, {-0.011910, 0.040281, 0.971630}},
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    },
    {
        {{0.926670, 0.092514, -0.019184}, {0.021191, 0.964503, 0.014306}, {0.008437, 0.054813, 0.936750}},
        {{0.895720, 0.133330, -0.029050}, {0.029997, 0.945400, 0.024603}, {0.013027, 0.104707, 0.882266}},
        {{0.905871, 0.127791, -0.033662}, {0.026856, 0.941251, 0.031893}, {0.013410, 0.148296, 0.838294}},
        {{0.948035, 0.089490, -0.037526}, {0.014364, 0.946792, 0.038844}, {0.010853, 0.193991, 0.795156}},
        {{1.017277, 0.027029, -0.044306}, {-0.006113, 0.958479, 0.047634}, {0.006379, 0.248708, 0.744913}},
        {{1.104996, -0.046633, -0.058363}, {-0.032137, 0.971635, 0.060503}, {0.001336, 0.317922, 0.680742}},
        {{1.193214, -0.109812, -0.083402}, {-0.058496, 0.979410, 0.079086}, {-0.002346, 0.403492, 0.598854}},
        {{1.257728, -0.139648, -0.118081}, {-0.078003, 0.975409, 0.102594}, {-0.003316, 0.501214, 0.502102}},
        {{1.278864, -0.125333, -0.153531}, {-0.084748, 0.957674, 0.127074}, {-0.000989, 0.601151, 0.399838}},
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
    },
};

constexpr double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// The n-th root of x in 0..1, by Newton's steps from 1, which come down to it
// from above. The sRGB curve needs only x^2.4 and x^(1/2.4), so this spares
// the program the maths library, and a palette is worked out in a few
// microseconds.
constexpr double root(double x, int n) {
    // Zero is answered here because the steps below would only creep towards it, dividing by ever
    // smaller powers of y.
    if (x <= 0) return 0;
    double y = 1;
    // For root(0.25, 2), y goes 1, 0.625, 0.5125 and on down to 0.5. The loop normally ends at the
    // break; the count just guarantees an end.
    for (int step = 0; step < 200; ++step) {
        double power = 1;  // y^(n-1)
        for (int k = 1; k < n; ++k) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        // In exact arithmetic each step goes down until the root is reached, so a step that
        // doesn't is rounding noise. For x = 1 the first step gives 1 again and the loop stops at
        // once.
        if (next >= y) break;  // no further down: as near as a double gets
        y = next;
    }
    return y;
}

// c^2.4 = c^2 * (c^2)^(1/5).
constexpr double power_2_4(double c) { return c * c * root(c * c, 5); }
// l^(1/2.4) = (l^5)^(1/12).
constexpr double power_1_over_2_4(double l) { return root(l * l * l * l * l, 12); }

// Values 0 to 10 fall on the straight part of the sRGB curve: 10/255 is 0.0392, giving 0.00304.
// From 11 (0.0431) the power applies, and 255 gives exactly (1.055/1.055)^2.4, which is 1.
constexpr double linearized(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055);
}

// The array is wrapped in a struct because a function cannot return a bare array.
struct LinearTable {
    double of[256];
};
constexpr LinearTable make_linear_table() {
    LinearTable t{};
    for (int v = 0; v < 256; ++v) t.of[v] = linearized(v);
    return t;
}
// Computed at compile time, so it is ready before any initializer that runs at start-up, and
// linear_channel is a plain lookup. Its index is a std::uint8_t, which 256 entries cover
// completely.
constexpr LinearTable kLinear = make_linear_table();


// An MDA monitor: off, the phosphor at the luminance of the VGA's normal
// text (colour 7) and at full; 1-7 show as normal, 8-15 as bright.
Palette make_mda(Rgb phosphor) {
    // The monochrome palette is made first so that normal and bright text get their levels from
    // entries 7 and 15 rather than from fixed numbers.
    const Palette mono = make_monochrome(phosphor);
    Palette p{};
    for (int i = 1; i < 16; ++i) p[i] = i < 8 ? mono[7] : mono[15];
    p[0] = mono[0];
    // This flag makes shown_colors read an attribute as a style. That path uses entries 0, 7 and
    // 15; the others are filled so that a direct lookup still gives a sensible level.
    p.mda = true;
    return p;
}

// in and out must be different objects: out[0] is written before the second and third rows read
// in[0].
void multiply(const Matrix& m, const Linear& in, Linear& out) {
    for (int row = 0; row < 3; ++row) out[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2];
}

// Machado's matrix for a kind (0-2) at a severity 0-1: each entry linearly
// between the tenths on either side.
void machado_at(int kind, double severity, Matrix& m) {
    // A severity of 0.65 gives 6.5 tenths: low is 6 and t is 0.5, so the result lies halfway
    // between the matrices for 0.6 and 0.7, at indexes 5 and 6. Below 0.1 the blend starts from
    // the identity, which the table doesn't hold.
    const double tenths = clamp01(severity) * 10;
    int low = static_cast<int>(tenths);
    if (tenths - low > 1 - 1e-9) ++low;  // 0.6 * 10 may come out a hair below 6
    if (low > 10) low = 10;
    // A remainder under 1e-9 is taken as zero, so a severity meant as a whole tenth gives the
    // published matrix itself and not one a hair away from it.
    const double t = low == 10 ? 0 : tenths - low < 1e-9 ? 0 : tenths - low;
    const Matrix& a = low == 0 ? kIdentity : kMachado[kind][low - 1];
    // At full severity there is no next matrix, and index 10 would be past the end of the row;
    // using a for both ends makes the blend give a.
    const Matrix& b = low == 10 ? a : kMachado[kind][low];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
}

}  // namespace

// Built on the first call, which lets active_palette's initializer use it during start-up. The
// reference stays good for the rest of the run.
const Palette& vga_palette() {
    static const Palette vga = make_vga();
    return vga;
}

// The pointers lead to function-local statics, so the caller doesn't own them and they stay valid.
// A name other than the first two builds the six phosphor palettes on its first arrival, even if
// it then turns out to be unknown and gives nullptr.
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
    // The loop pairs made[i] with kPhosphors[i] by position, so this order must follow that table,
    // as must the indexes 0, 1 and 2 used above.
    const Palette* made[] = {&amber, &green, &white};
    for (int i = 0; i < 3; ++i)
        if (kPhosphors[i].name == name) return made[i];
    if (name == "mda") return &mda_green;
    if (name == "mda-amber") return &mda_amber;
    if (name == "mda-white") return &mda_white;
    return nullptr;
}

// A new global setting needs a line here as well, or one run's choice would carry over into the
// next.
void reset_palette() {
    active_palette = vga_palette();
    palette_name.clear();
    bit7_mode = Bit7::Blink;
    vision = Vision::Normal;
    wanted_depth = ColorDepth::Auto;
    drawn_depth = ColorDepth::Auto;
    drawn_underline = true;
}

// Builds the note in two stages: first what the colour depth rules out, then the missing MDA
// underline. It depends on drawn_depth and drawn_underline, so it tells something only after the
// display has set them; with depth Auto it returns an empty string.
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
    // Both requests can stand in one note: amber with protanomaly at 0.6 on an 8-colour display
    // gives "Cannot apply on 8 colors: --palette amber, --simulate protanomaly 0.6".
    if (own_colors && vision.kind != Vision::Normal)
        asked += (asked.empty() ? "--simulate " : ", --simulate ") + simulation_name(vision);
    std::string note;
    if (!asked.empty())
        note = std::string("Cannot apply ") +
               (drawn_depth == ColorDepth::Sixteen ? "on 16 colors: "
                : drawn_depth == ColorDepth::Eight ? "on 8 colors: "
                                                   : "without colors: ") +
               asked;
    // The underline remark is 18 characters long, so it is added to a note of up to 61 and left
    // out after a longer one.
    constexpr std::size_t kOneLine = 79;  // the notice line's width
    const std::string no_underline = "; no MDA underline";
    if (active_palette.mda && !drawn_underline && drawn_depth != ColorDepth::Auto) {
        // The note can still be empty here because a display with direct or 256 colours shows the
        // palette itself and lacks just the underline.
        if (note.empty()) note = "No underline on this terminal: --palette " + palette_name + " shows it plain";
        else if (note.size() + no_underline.size() <= kOneLine) note += no_underline;
    }
    return note;
}

double linear_channel(std::uint8_t value) { return kLinear.of[value]; }

// The clamp on entry matters because the simulation matrices have negative entries and can give
// values outside 0 to 1, beyond what root handles. Adding 0.5 before the cast rounds to the
// nearest value: a linear 0.5 encodes to about 0.7354, or 187.52, and returns 188.
std::uint8_t encode_channel(double linear) {
    const double l = clamp01(linear);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * power_1_over_2_4(l) - 0.055;
    return static_cast<std::uint8_t>(clamp01(c) * 255 + 0.5);
}

// The weights sum to 1, so white gives 1 and a grey gives its own linear value.
double relative_luminance(Rgb c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

// The 0.05 keeps the divisor above zero for black. White against black is 1.05 / 0.05 = 21, and
// two equal colours give 1.
double contrast_ratio(Rgb fg, Rgb bg) {
    const double a = relative_luminance(fg), b = relative_luminance(bg);
    const double lighter = a > b ? a : b, darker = a > b ? b : a;
    return (lighter + 0.05) / (darker + 0.05);
}

Rgb simulate(Rgb c, const Simulation& v) {
    // Returning early gives back the very same bytes and saves two conversions per channel.
    if (v.kind == Vision::Normal) return c;
    const Linear out = simulate_linear({linear_channel(c.r), linear_channel(c.g), linear_channel(c.b)}, v);
    return {encode_channel(out[0]), encode_channel(out[1]), encode_channel(out[2])};
}

// Values may leave the range 0 to 1 here; simulate clamps them when it encodes. Since out starts
// as a copy of in, Normal has nothing to do.
Linear simulate_linear(const Linear& in, const Simulation& v) {
    Linear out = in;
    switch (v.kind) {
        case Vision::Normal: break;
        case Vision::Protanopia: multiply(kVienotProtanopia, in, out); break;
        case Vision::Deuteranopia: multiply(kVienotDeuteranopia, in, out); break;
        case Vision::Tritanopia: {
            const double side = kBrettelSplit[0] * in[0] + kBrettelSplit[1] * in[1] + kBrettelSplit[2] * in[2];
            multiply(kBrettelTritanopia[side >= 0 ? 0 : 1], in, out);
            break;
        }
        case Vision::Achromatopsia:
            out[0] = out[1] = out[2] = 0.2126 * in[0] + 0.7152 * in[1] + 0.0722 * in[2];
            break;
        // The three -omaly kinds come here and choose their row of kMachado: 0, 1 or 2. A kind
        // added to Vision without a case of its own would also land here and be treated as
        // tritanomaly.
        default: {
            Matrix m;
            machado_at(v.kind == Vision::Protanomaly ? 0 : v.kind == Vision::Deuteranomaly ? 1 : 2, v.severity, m);
            multiply(m, in, out);
        }
    }
    return out;
}

std::string simulation_name(const Simulation& s) {
    // The enum value is the index, so kVisionNames must keep the order of Vision.
    std::string name(kVisionNames[static_cast<int>(s.kind)]);
    if (has_severity(s.kind)) {
        // Working in whole hundredths avoids a locale's decimal comma and drops a needless second
        // digit: 0.6 becomes 60 and prints "0.6", 0.65 becomes 65 and prints "0.65", and 1.0
        // prints "1.0".
        const int hundredths = static_cast<int>(s.severity * 100 + 0.5);
        char text[16];
        std::snprintf(text, sizeof text, hundredths % 10 ? " %d.%02d" : " %d.%d", hundredths / 100,
                      hundredths % 10 ? hundredths % 100 : hundredths % 100 / 10);
        name += text;
    }
    return name;
}

const char* simulation_model(Vision v) {
    switch (v) {
        case Vision::Protanopia:
        case Vision::Deuteranopia: return "Vienot 1999";
        case Vision::Tritanopia: return "Brettel 1997";
        case Vision::Achromatopsia: return "luminance";
        case Vision::Normal: return "none";
        // The -omaly kinds, whose matrices come from kMachado.
        default: return "Machado 2009";
    }
}

namespace {

// A decimal as it may be written (1, 1.0, .5, 5e-1), read alike in every
// locale: true, with its value, when it lies from 0.1 to 1. The digits are
// weighed as 0.DIGITS x 10^power, the first of them not 0, which settles
// the range exactly: power 0 is 0.1 up to 1, power 1 only 1 itself.
bool decimal_from_a_tenth_to_one(std::string_view text, double& value) {
    // In ".5" the digit follows the point, so digits is "5" and power 0. In "5e-1" the digit
    // raises power to 1 and the exponent brings it back to 0, giving the same value. "0.05" ends
    // with power -1 and is refused.
    std::string digits;  // the significant ones, the leading zeros dropped
    long power = 0;
    bool any = false, point = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        // Leading zeros are not stored, but those after the point lower the power, since they move
        // the first significant digit one place down.
        if (digits.empty() && c == '0') {
            if (point) --power;
            continue;
        }
        if (!point) ++power;
        if (digits.size() < 24) digits += c;  // enough for a double; the rest only fine-tunes it
    }
    if (!any) return false;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        ++i;
        const bool minus = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // An exponent letter with no digits after it, as in "5e" or "5e+", is refused.
        if (i == text.size()) return false;
        long exponent = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            // The value stops growing once it has six digits, so a long exponent cannot overflow,
            // while the loop goes on checking that the rest are digits.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        power += minus ? -exponent : exponent;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // Inputs such as "0", "0.0" and "0e5" end here, having no significant digit.
    if (digits.empty()) return false;  // zero
    if (power == 1) {
        if (digits != "1") return false;
        value = 1.0;
        return true;
    }
    // With power 0 the value is 0.DIGITS, and as the first digit is not 0 it is at least 0.1 and
    // below 1.
    if (power != 0) return false;
    long double fraction = 0;
    // Going from the last digit to the first builds the fraction from its small end: "65" gives
    // 0.5 and then (0.5 + 6) / 10 = 0.65.
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) fraction = (fraction + (*d - '0')) / 10;
    value = static_cast<double>(fraction);
    return true;
}

}  // namespace

// out is written on success and why on failure; the other one keeps what it held. The kind is
// checked first, then whether it may have a severity, then the number, so "protanopia:0.5" is told
// that it takes no severity.
bool parse_simulation(std::string_view text, Simulation& out, std::string& why) {
    const std::size_t colon = text.find(':');
    // With no colon the position is npos, and substr then gives the whole text.
    const std::string_view kind = text.substr(0, colon);
    int found = -1;
    for (int i = 1; i < static_cast<int>(std::size(kVisionNames)); ++i)  // "normal" is no --simulate
        if (kVisionNames[i] == kind) found = i;
    if (found < 0) {
        why = "is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or "
              "achromatopsia (a -omaly may add :SEVERITY)";
        return false;
    }
    const auto v = static_cast<Vision>(found);
    if (colon == std::string_view::npos) {
        // A bare -omaly name gets the default 0.6, while the other kinds carry 1.0, which their
        // models don't use.
        out = {v, has_severity(v) ? kDefaultSeverity : 1.0};
        return true;
    }
    if (!has_severity(v)) {
        why = "has no severity: only protanomaly, deuteranomaly and tritanomaly take one";
        return false;
    }
    double severity = 0;
    // Nothing after the colon, as in "protanomaly:", has no digit and so counts as a bad severity,
    // not as the default.
    if (!decimal_from_a_tenth_to_one(text.substr(colon + 1), severity)) {
        why = "has a severity that is not 0.1 to 1.0";
        return false;
    }
    out = {v, severity};
    return true;
}

Shown shown_colors(std::uint8_t attr, const Palette& palette, Bit7 bit7, const Simulation& v) {
    Shown s{};
    if (palette.mda) {
        // The attribute as a style: blank, reverse video, underlined or
        // normal text; bit 3 brightens the text, bit 7 blinks it or, as a
        // bright background, brightens reverse video's.
        const bool bit_7 = (attr & 0x80) != 0;
        // The mask 0x77 leaves out bits 3 and 7, so 00, 08, 80 and 88 are all blank, with no
        // blinking, and 70, 78, F0 and F8 are all reverse video.
        if ((attr & 0x77) == 0x00) {
            s.fg_index = s.bg_index = 0;
        } else if ((attr & 0x77) == 0x70) {
            s.fg_index = 0;
            s.bg_index = bit7 == Bit7::Bright && bit_7 ? 15 : 7;
            s.blink = bit7 == Bit7::Blink && bit_7;
        } else {
            // Every other attribute is light text on a dark screen, whatever its background bits:
            // 1F is plain bright text, while 01 and 71 are normal and underlined. Bit 7 has no
            // effect here when it means a bright background.
            s.fg_index = attr & 0x08 ? 15 : 7;
            s.bg_index = 0;
            s.underline = (attr & 0x07) == 0x01;
            s.blink = bit7 == Bit7::Blink && bit_7;
        }
    } else {
        // 9E has foreground 14. With Bit7::Blink its background is 1 and it blinks; with
        // Bit7::Bright its background is 9 and it doesn't.
        s.fg_index = attr & 0x0F;
        s.bg_index = bit7 == Bit7::Bright ? attr >> 4 : (attr >> 4) & 0x07;
        s.blink = bit7 == Bit7::Blink && (attr & 0x80) != 0;
    }
    // The simulation acts on the two looked-up colours, so the indexes remain those of the
    // attribute and can still be used to name it.
    s.fg = simulate(palette[s.fg_index], v);
    s.bg = simulate(palette[s.bg_index], v);
    return s;
}

// The globals are read at the moment of the call, so a result kept from before a change of
// palette, bit-7 mode or simulation is out of date.
Shown shown_colors(std::uint8_t attr) { return shown_colors(attr, active_palette, bit7_mode, vision); }

std::string colors_in_words(std::uint8_t attr, Bit7 bit7) {
    // The VGA palette and Normal vision are fixed here, so the words name the attribute's own two
    // colours even when an MDA palette is active.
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

}  // namespace colors
