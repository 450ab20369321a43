/*
 * Checks the color arithmetic behind the display: the built-in palettes, contrast measures,
 * simulated color vision, the reading of attribute bytes, suggestions for weak attributes, the
 * notice about options that cannot apply, and the parser of palette files. Expected values come
 * from tables written out here or from a second calculation with the standard maths functions, so
 * that the program is not checked against itself. Most tests call functions that take palette and
 * vision as arguments. Those of the notice and the active settings change globals in colors and
 * call reset_palette() at the end, so that later tests start from the defaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "colors/palette.h"

namespace {

using colors::Bit7;
using colors::contrast_ratio;
using colors::Palette;
using colors::Rgb;
using colors::rgb_of;
using colors::Vision;

// Eight characters are exactly enough: the '#', two digits for each of three channels, and the
// terminating zero.
std::string hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// Turning a whole palette into one string lets a failed comparison show all sixteen colors at
// once. The blank goes in only when something precedes it, so there is none at either end.
std::string hex_all(const Palette& p) {
    std::string out;
    for (const Rgb& c : p) out += (out.empty() ? "" : " ") + hex(c);
    return out;
}

// This is a reference and not a copy: the test of palette names compares its address with what
// named_palette("vga") returns.
const Palette& vga = colors::vga_palette();

// The VGA's DAC has levels from 0 to 63. Level 21 gives 21 * 255 / 63 = 85, or 0x55, and level 42
// gives 170, or 0xAA. Color 6 is the exception to the pattern, with its green at 0x55 where 0xAA
// would make it dark yellow.
TEST(Palette, VgaColorsAreTheDacLevelsScaledBy255Over63) {
    EXPECT_EQ(hex_all(vga),
              "#000000 #0000AA #00AA00 #00AAAA #AA0000 #AA00AA #AA5500 #AAAAAA "
              "#555555 #5555FF #55FF55 #55FFFF #FF5555 #FF55FF #FFFF55 #FFFFFF");
}

// Each VGA colour's luminance carried by the phosphor's colour in linear light.
TEST(Palette, MonochromePalettesShowEachColorAtItsLuminanceInThePhosphorsHue) {
    // Take Red, #AA0000, on the white phosphor. 0xAA is 0.402 in linear light, its luminance is
    // 0.2126 * 0.402 = 0.0855, and encoding that gives 82.5, which rounds to 0x53. Greys come out
    // of this palette unchanged, as #AAAAAA and #555555 show.
    struct Case {
        const char* name;
        const char* colors;
    } const cases[] = {
        {"amber", "#000000 #301D00 #926300 #996800 #533600 #5F3F00 #6C4800 #AA7400 "
                  "#553800 #6E4A00 #DF9A00 #E8A000 #916200 #A06D00 #F7AB00 #FFB000"},
        {"green", "#000000 #033003 #199219 #1A991A #095309 #0C5F0C #106C10 #1EAA1E "
                  "#0A550A #106E10 #2BDF2B #2DE82D #189118 #1CA01C #31F731 #33FF33"},
        {"white", "#000000 #303030 #929292 #999999 #535353 #5F5F5F #6C6C6C #AAAAAA "
                  "#555555 #6E6E6E #DFDFDF #E8E8E8 #919191 #A0A0A0 #F7F7F7 #FFFFFF"},
    };
    for (const Case& c : cases) {
        const Palette* p = colors::named_palette(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(hex_all(*p), c.colors) << c.name;
    }
    // Names are matched exactly, in lower case, and an unknown or empty name gives a null pointer.
    // Callers must therefore test the result before using it.
    EXPECT_EQ(colors::named_palette("vga"), &vga);
    EXPECT_EQ(colors::named_palette("VGA"), nullptr);
    EXPECT_EQ(colors::named_palette("ega"), nullptr);
    EXPECT_EQ(colors::named_palette(""), nullptr);
}

// The ratio is (lighter + 0.05) / (darker + 0.05) on WCAG luminances. White on Black is 1.05 /
// 0.05 = 21, the most there can be, and a color on itself is 1. For White on Blue it is 1.05 /
// 0.079 = 13.3.
TEST(Contrast, KnownPairsOnTheVgaPalette) {
    struct Case {
        int fg, bg;
        double ratio;  // to one decimal
    } const cases[] = {
        {15, 1, 13.3},  // White on Blue
        {14, 1, 12.5},  // Yellow on Blue
        {7, 1, 5.7},    // Light Gray on Blue
        {15, 3, 2.9},   // White on Cyan
        {6, 0, 4.0},    // Brown on Black
        {9, 1, 2.6},    // Light Blue on Blue
        {15, 0, 21.0},  // the limits
        {6, 6, 1.0},
    };
    for (const Case& c : cases) {
        const double ratio = contrast_ratio(vga[c.fg], vga[c.bg]);
        // The table is rounded to one decimal, so a true ratio can lie up to 0.05 from it.
        EXPECT_NEAR(ratio, c.ratio, 0.05) << c.fg << " on " << c.bg;
        EXPECT_DOUBLE_EQ(ratio, contrast_ratio(vga[c.bg], vga[c.fg])) << "either way round";
    }
}

TEST(Contrast, ThirtyOneOfTheHundredTwentyPairsOfDifferentColorsReachAA) {
    int aa = 0, large = 0;
    // Backgrounds stop at 7 because bit 7 of the attribute is taken as blinking here. Eight
    // backgrounds with sixteen foregrounds make 128 pairs, and the eight of a color on itself are
    // skipped, which leaves 120.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            if (fg == bg) continue;
            const double ratio = contrast_ratio(vga[fg], vga[bg]);
            // Each comparison adds 1 or 0. A pair that reaches 4.5 is counted under both limits,
            // so the 45 include the 31.
            aa += ratio >= 4.5;
            large += ratio >= 3.0;
        }
    EXPECT_EQ(aa, 31);
    EXPECT_EQ(large, 45);
}

// Each threshold belongs to the better word: 1.5 is already "poor" and 4.5 already "ok". The
// values just below them pin down which side the limit is on.
TEST(Contrast, WordsAtEachThreshold) {
    struct Case {
        double ratio;
        const char* word;
    } const cases[] = {
        {1.0, "unreadable"}, {1.4999, "unreadable"}, {1.5, "poor"}, {2.9999, "poor"},
        {3.0, "low"},        {4.4999, "low"},        {4.5, "ok"},   {21.0, "ok"},
    };
    for (const Case& c : cases) EXPECT_STREQ(colors::readability(c.ratio), c.word) << c.ratio;
}

// The published matrices, applied here with the maths library's own powers,
// so the program's curve, clamping and model choice are checked against them.
using M = std::array<std::array<double, 3>, 3>;
// In these matrices a row gives one output channel, and its columns weigh the linear red, green
// and blue of the input, in that order.
constexpr M kId = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each row adds up to 1, as in 0.11238 + 0.88762, so a grey with three equal channels passes
// through unchanged. The first two rows are alike, which means that red and green come out equal.
constexpr M kVienotP = {{{0.11238, 0.88762, 0.0}, {0.11238, 0.88762, -0.0}, {0.00401, -0.00401, 1.0}}};
constexpr M kVienotD = {{{0.29275, 0.70725, 0.0}, {0.29275, 0.70725, -0.0}, {-0.02234, 0.02234, 1.0}}};
// Tritanopia needs two matrices, one for each side of a plane through the origin of linear color
// space. Which one applies is decided by the sign of the dot product with kBrettelSplit.
constexpr M kBrettel1 = {{{1.01277, 0.13548, -0.14826}, {-0.01243, 0.86812, 0.14431}, {0.07589, 0.80500, 0.11911}}};
constexpr M kBrettel2 = {{{0.93678, 0.18979, -0.12657}, {0.06154, 0.81526, 0.12320}, {-0.37562, 1.12767, 0.24796}}};
// The three numbers add up to 0, so greys lie on the plane itself. The matrices leave greys almost
// unchanged, so it makes no visible difference which one a grey gets.
constexpr double kBrettelSplit[3] = {0.03901, -0.02788, -0.01113};
// Achromatopsia: every channel the WCAG luminance.
constexpr M kLuminance = {{{0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}}};
// Machado, Oliveira and Fernandes 2009: protanomaly, deuteranomaly and
// tritanomaly at each tenth of severity from 0.1 to 1.0 (0.0 is kId).
constexpr M kMachado[3][10] = {
    {  // protanomaly
        {{{0.856167, 0.182038, -0.038205}, {0.029342, 0.955115, 0.015544}, {-0.002880, -0.001563, 1.004443}}},  // 0.1
        {{{0.734766, 0.334872, -0.069637}, {0.051840, 0.919198, 0.028963}, {-0.004928, -0.004209, 1.009137}}},  // 0.2
        {{{0.630323, 0.465641, -0.095964}, {0.069181, 0.890046, 0.040773}, {-0.006308, -0.007724, 1.014032}}},  // 0.3
        {{{0.539009, 0.579343, -0.118352}, {0.082546, 0.866121, 0.051332}, {-0.007136, -0.011959, 1.019095}}},  // 0.4
        {{{0.458064, 0.679578, -0.137642}, {0.092785, 0.846313, 0.060902}, {-0.007494, -0.016807, 1.024301}}},  // 0.5
        {{{0.385450, 0.769005, -0.154455}, {0.100526, 0.829802, 0.069673}, {-0.007442, -0.022190, 1.029632}}},  // 0.6
        {{{0.319627, 0.849633, -0.169261}, {0.106241, 0.815969, 0.077790}, {-0.007025, -0.028051, 1.035076}}},  // 0.7
        {{{0.259411, 0.923008, -0.182420}, {0.110296, 0.804340, 0.085364}, {-0.006276, -0.034346, 1.040622}}},  // 0.8
        {{{0.203876, 0.990338, -0.194214}, {0.112975, 0.794542, 0.092483}, {-0.005222, -0.041043, 1.046265}}},  // 0.9
        {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},  // 1.0
    },
    {  // deuteranomaly
        {{{0.866435, 0.177704, -0.044139}, {0.049567, 0.939063, 0.011370}, {-0.003453, 0.007233, 0.996220}}},  // 0.1
        {{{0.760729, 0.319078, -0.079807}, {0.090568, 0.889315, 0.020117}, {-0.006027, 0.013325, 0.992702}}},  // 0.2
        {{{0.675425, 0.433850, -0.109275}, {0.125303, 0.847755, 0.026942}, {-0.007950, 0.018572, 0.989378}}},  // 0.3
        {{{0.605511, 0.528560, -0.134071}, {0.155318, 0.812366, 0.032316}, {-0.009376, 0.023176, 0.986200}}},  // 0.4
        {{{0.547494, 0.607765, -0.155259}, {0.181692, 0.781742, 0.036566}, {-0.010410, 0.027275, 0.983136}}},  // 0.5
        {{{0.498864, 0.674741, -0.173604}, {0.205199, 0.754872, 0.039929}, {-0.011131, 0.030969, 0.980162}}},  // 0.6
        {{{0.457771, 0.731899, -0.189670}, {0.226409, 0.731012, 0.042579}, {-0.011595, 0.034333, 0.977261}}},  // 0.7
        {{{0.422823, 0.781057, -0.203881}, {0.245752, 0.709602, 0.044646}, {-0.011843, 0.037423, 0.974421}}},  // 0.8
        {{{0.392952, 0.823610, -0.216562}, {0.263559, 0.690210, 0.046232}, {-0.011910, 0.040281, 0.971630}}},  // 0.9
        {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},  // 1.0
    },
    {  // tritanomaly
        {{{0.926670, 0.092514, -0.019184}, {0.021191, 0.964503, 0.014306}, {0.008437, 0.054813, 0.936750}}},  // 0.1
        {{{0.895720, 0.133330, -0.029050}, {0.029997, 0.945400, 0.024603}, {0.013027, 0.104707, 0.882266}}},  // 0.2
        {{{0.905871, 0.127791, -0.033662}, {0.026856, 0.941251, 0.031893}, {0.013410, 0.148296, 0.838294}}},  // 0.3
        {{{0.948035, 0.089490, -0.037526}, {0.014364, 0.946792, 0.038844}, {0.010853, 0.193991, 0.795156}}},  // 0.4
        {{{1.017277, 0.027029, -0.044306}, {-0.006113, 0.958479, 0.047634}, {0.006379, 0.248708, 0.744913}}},  // 0.5
        {{{1.104996, -0.046633, -0.058363}, {-0.032137, 0.971635, 0.060503}, {0.001336, 0.317922, 0.680742}}},  // 0.6
        {{{1.193214, -0.109812, -0.083402}, {-0.058496, 0.979410, 0.079086}, {-0.002346, 0.403492, 0.598854}}},  // 0.7
        {{{1.257728, -0.139648, -0.118081}, {-0.078003, 0.975409, 0.102594}, {-0.003316, 0.501214, 0.502102}}},  // 0.8
        {{{1.278864, -0.125333, -0.153531}, {-0.084748, 0.957674, 0.127074}, {-0.000989, 0.601151, 0.399838}}},  // 0.9
        {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},  // 1.0
    },
};
// The second index is the severity in tenths less one, because severity 0 has no entry: [9] is
// 1.0, [5] is 0.6 and [0] is 0.1.
constexpr const M& kMachadoP10 = kMachado[0][9];
constexpr const M& kMachadoD06 = kMachado[1][5];
constexpr const M& kMachadoD07 = kMachado[1][6];
constexpr const M& kMachadoT01 = kMachado[2][0];
constexpr const M& kMachadoT10 = kMachado[2][9];

// Undoes the sRGB encoding, straight near black and a power curve above: 0xAA is 0.667 of full
// scale and becomes 0.402 in linear light.
double lin(std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double enc(double l) {
    // The matrices can push a channel below 0 or above 1, which no display can show, so the value
    // is clamped before it is encoded.
    l = std::clamp(l, 0.0, 1.0);
    // The result is on the scale of 0 to 255 but is not rounded, so the comparison can allow for
    // the program's own rounding.
    return 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}
std::array<double, 3> lin_of(Rgb c) { return {lin(c.r), lin(c.g), lin(c.b)}; }
// Takes linear light and returns encoded channels. The result must not be fed into another matrix,
// which would expect linear light again.
std::array<double, 3> through(const M& m, const std::array<double, 3>& in) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) out[r] = enc(m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2]);
    return out;
}
// Mixes two matrices cell by cell: t = 0 gives a and t = 1 gives b. Severity 0.65 lies halfway
// from 0.6 to 0.7, so its t is 0.5; severity 0.62 has a t of 0.2.
M between(const M& a, const M& b, double t) {
    M m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
    return m;
}

TEST(Simulation, EachKindIsItsPublishedModelInLinearLight) {
    using colors::Simulation;
    const auto brettel = [](const std::array<double, 3>& in) {
        // A sum of exactly 0 counts as the first side, and the program has to make the same
        // choice.
        const double side = kBrettelSplit[0] * in[0] + kBrettelSplit[1] * in[1] + kBrettelSplit[2] * in[2];
        return through(side >= 0 ? kBrettel1 : kBrettel2, in);
    };
    // One luminance is computed in linear light, encoded once and used for all three channels.
    // Taking it from the encoded values instead would give other greys.
    const auto achromat = [](const std::array<double, 3>& in) {
        const double y = enc(0.2126 * in[0] + 0.7152 * in[1] + 0.0722 * in[2]);
        return std::array<double, 3>{y, y, y};
    };
    struct Case {
        Simulation sim;
        // std::function lets the table hold the two named lambdas and the inline ones alike.
        std::function<std::array<double, 3>(const std::array<double, 3>&)> model;
    } const cases[] = {
        {{Vision::Protanopia}, [](auto in) { return through(kVienotP, in); }},
        {{Vision::Deuteranopia}, [](auto in) { return through(kVienotD, in); }},
        {{Vision::Tritanopia}, brettel},
        {{Vision::Protanomaly, 1.0}, [](auto in) { return through(kMachadoP10, in); }},
        {{Vision::Deuteranomaly, 0.6}, [](auto in) { return through(kMachadoD06, in); }},
        {{Vision::Deuteranomaly, 0.65}, [](auto in) { return through(between(kMachadoD06, kMachadoD07, 0.5), in); }},
        {{Vision::Deuteranomaly, 0.62}, [](auto in) { return through(between(kMachadoD06, kMachadoD07, 0.2), in); }},
        {{Vision::Tritanomaly, 0.1}, [](auto in) { return through(kMachadoT01, in); }},
        {{Vision::Tritanomaly, 0.05}, [](auto in) { return through(between(kId, kMachadoT01, 0.5), in); }},
        {{Vision::Tritanomaly, 1.0}, [](auto in) { return through(kMachadoT10, in); }},
        {{Vision::Protanomaly, 0.0}, [](auto in) { return through(kId, in); }},
        {{Vision::Achromatopsia}, achromat},
    };
    for (const Case& c : cases)
        for (int color = 0; color < 16; ++color) {
            // The input is decoded to linear light before the model sees it, and the model encodes
            // its own result, so both sides of the comparison are display values.
            const auto expected = c.model(lin_of(vga[color]));
            const Rgb seen = colors::simulate(vga[color], c.sim);
            const std::string what = colors::simulation_name(c.sim) + " of " + colors::kPalette[color].name;
            // simulate returns whole numbers while the expected values are fractions, so a
            // difference of up to 1 is allowed. The matrices' exact digits are checked by a later
            // test that works without rounding.
            EXPECT_NEAR(seen.r, expected[0], 1.0) << what;
            EXPECT_NEAR(seen.g, expected[1], 1.0) << what;
            EXPECT_NEAR(seen.b, expected[2], 1.0) << what;
        }
    // Both of Brettel's half-planes are reached by the sixteen: Blue lies on
    // one side, Yellow on the other.
    const auto side = [](Rgb c) { const auto l = lin_of(c); return 0.03901 * l[0] - 0.02788 * l[1] - 0.01113 * l[2]; };
    // Blue has only its channel's weight of -0.01113 and comes out at about -0.004. Yellow gets
    // 0.03901 - 0.02788, less a little for its blue, and comes out at about 0.010. Without colors
    // on both sides, one of the two matrices would go untested here.
    EXPECT_LT(side(vga[1]), 0);
    EXPECT_GT(side(vga[14]), 0);
    // Severity 0 is no deficiency at all, exactly.
    for (int color = 0; color < 16; ++color)
        EXPECT_EQ(colors::simulate(vga[color], {Vision::Deuteranomaly, 0.0}), vga[color]);
}

// The model in linear light, unclamped, as a matrix: column c is what it
// makes of `base` moved by `step` along channel c, less what it makes of
// `base`, over `step`. Where the model is one matrix, that is it, to the
// last digit of the published tables.
M matrix_of(const colors::Simulation& sim, const colors::Linear& base = {}, double step = 1) {
    // The result for the base is subtracted from each moved result, so whatever the base
    // contributes drops out and one column of the matrix is left. With the default base of black
    // and a step of 1, the columns are the images of pure red, green and blue.
    const colors::Linear from = colors::simulate_linear(base, sim);
    M m{};
    for (int c = 0; c < 3; ++c) {
        colors::Linear moved = base;
        // One channel moves at a time. For a model made of several matrices, base and step must be
        // chosen so that none of the three moves crosses into another matrix's region, or the
        // column would mix the two.
        moved[c] += step;
        const colors::Linear to = colors::simulate_linear(moved, sim);
        for (int r = 0; r < 3; ++r) m[r][c] = (to[r] - from[r]) / step;
    }
    return m;
}

void expect_matrix(const M& seen, const M& published, const std::string& what) {
    // The published tables have five or six decimals, so a tolerance of 1e-9 lets rounding in the
    // arithmetic pass but catches a change in the last digit.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[r][c], published[r][c], 1e-9) << what << ", row " << r << ", column " << c;
}

TEST(Simulation, EveryPublishedMatrixIsTheProgramsToTheLastDigit) {
    using colors::Simulation;
    struct Case {
        Simulation sim;
        M published;
    };
    std::vector<Case> cases = {
        {{Vision::Normal}, kId},
        {{Vision::Protanopia}, kVienotP},
        {{Vision::Deuteranopia}, kVienotD},
        {{Vision::Achromatopsia}, kLuminance},
    };
    // The order must be that of kMachado's first index: protanomaly, deuteranomaly, tritanomaly.
    const Vision omalies[] = {Vision::Protanomaly, Vision::Deuteranomaly, Vision::Tritanomaly};
    // Eleven severities for each kind, with the identity at 0 and the table's entry tenth - 1
    // above it. At a full tenth no mixing with a neighbour may show in the result.
    for (int kind = 0; kind < 3; ++kind)
        for (int tenth = 0; tenth <= 10; ++tenth)
            cases.push_back({{omalies[kind], tenth / 10.0}, tenth == 0 ? kId : kMachado[kind][tenth - 1]});
    for (const Case& c : cases) expect_matrix(matrix_of(c.sim), c.published, colors::simulation_name(c.sim));
    // Tritanopia's two matrices, each from colours on its own side of the
    // split: (1,0,0) and a step on from it are on the first's (n.c >= 0),
    // (0,1,0) and a quarter step on from it on the second's.
    expect_matrix(matrix_of(Vision::Tritanopia, {1, 0, 0}, 1), kBrettel1, "tritanopia, the first half-plane");
    // The step must be small here. From (0,1,0) the split gives -0.02788; a quarter step along red
    // adds 0.00975 and stays negative, but a full step would add 0.03901 and land on the first
    // matrix's side.
    expect_matrix(matrix_of(Vision::Tritanopia, {0, 1, 0}, 0.25), kBrettel2, "tritanopia, the second half-plane");
}

TEST(Simulation, TritanopiaTakesEachMatrixOnItsSideOfThePublishedSplit) {
    // Colours a millionth to either side of the plane n.c = 0, in the planes
    // of two channels at a time: a digit of n that moved would put one of
    // them on the other side.
    const double n0 = kBrettelSplit[0], n1 = -kBrettelSplit[1], n2 = -kBrettelSplit[2];
    // With blue at 0, the plane is where n0 times red equals n1 times green, so red = n1 and green
    // = n0 lies on it. Scaling red by a millionth either way leaves the plane by about 1e-9. The
    // blue cases do the same with n2.
    struct Case {
        const char* what;
        colors::Linear c;
        const M& matrix;
    } const cases[] = {
        {"red and green, past the split", {n1 * (1 + 1e-6), n0, 0}, kBrettel1},
        {"red and green, short of it", {n1 * (1 - 1e-6), n0, 0}, kBrettel2},
        {"red and blue, past the split", {n2 * (1 + 1e-6), 0, n0}, kBrettel1},
        {"red and blue, short of it", {n2 * (1 - 1e-6), 0, n0}, kBrettel2},
    };
    for (const auto& k : cases) {
        const colors::Linear seen = colors::simulate_linear(k.c, Vision::Tritanopia);
        // The two matrices almost agree along the split: at red 0.02788 and green 0.03901 their
        // first rows differ by only about 3e-8. A tolerance as tight as 1e-12 is what shows which
        // of them was used.
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(seen[r], k.matrix[r][0] * k.c[0] + k.matrix[r][1] * k.c[1] + k.matrix[r][2] * k.c[2], 1e-12)
                << k.what << ", row " << r;
    }
}

// A kind without a number gets severity 1.0 if it is a full deficiency and 0.6 if it is an
// anomaly, as deuteranomaly shows. Only anomalies accept a number, which must be plain decimal
// from 0.1 to 1 inclusive with nothing before or after it.
TEST(Simulation, KindsAndSeveritiesAsTheOptionTakesThem) {
    using colors::Simulation;
    struct Case {
        const char* text;
        bool ok;
        Simulation sim;
    } const cases[] = {
        {"protanopia", true, {Vision::Protanopia, 1.0}},
        {"achromatopsia", true, {Vision::Achromatopsia, 1.0}},
        {"deuteranomaly", true, {Vision::Deuteranomaly, 0.6}},
        {"protanomaly:0.1", true, {Vision::Protanomaly, 0.1}},
        {"tritanomaly:1.0", true, {Vision::Tritanomaly, 1.0}},
        {"deuteranomaly:0.35", true, {Vision::Deuteranomaly, 0.35}},
        // Any decimal from 0.1 to 1, as it may be written; "1", ".5" and
        // "5e-1" were once refused as "not 0.1 to 1.0".
        {"deuteranomaly:1", true, {Vision::Deuteranomaly, 1.0}},
        {"deuteranomaly:1.", true, {Vision::Deuteranomaly, 1.0}},
        {"deuteranomaly:1.000", true, {Vision::Deuteranomaly, 1.0}},
        {"deuteranomaly:10e-1", true, {Vision::Deuteranomaly, 1.0}},
        {"protanomaly:.5", true, {Vision::Protanomaly, 0.5}},
        {"protanomaly:5e-1", true, {Vision::Protanomaly, 0.5}},
        {"protanomaly:0.125", true, {Vision::Protanomaly, 0.125}},
        {"protanomaly:.1", true, {Vision::Protanomaly, 0.1}},
        {"protanomaly:1e-1", true, {Vision::Protanomaly, 0.1}},
        {"protanomaly:0.0999", false, {}},
        {"protanomaly:1.0001", false, {}},
        {"protanomaly:0.09", false, {}},
        {"protanomaly:0.0", false, {}},
        {"protanomaly:0", false, {}},
        {"protanomaly:-0.5", false, {}},
        {"protanomaly:1.01", false, {}},
        {"protanomaly:1.1", false, {}},
        {"protanomaly:2", false, {}},
        {"protanomaly:", false, {}},
        {"protanomaly:.", false, {}},
        {"protanomaly:0.5x", false, {}},
        {"protanomaly: 0.5", false, {}},
        {"protanomaly:0x1p-1", false, {}},
        {"protanomaly:nan", false, {}},
        {"protanomaly:inf", false, {}},
        {"protanomaly:0,5", false, {}},
        {"protanopia:0.5", false, {}},
        {"normal", false, {}},
        {"Protanopia", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Both are made anew for each case, so a value or reason left by the case before cannot
        // make this one pass.
        Simulation sim;
        std::string why;
        EXPECT_EQ(colors::parse_simulation(c.text, sim, why), c.ok) << c.text << ": " << why;
        if (c.ok) {
            // The kind and severity are compared only on success. For refused text the test asks
            // for a reason and makes no demand on what sim holds.
            EXPECT_EQ(sim.kind, c.sim.kind) << c.text;
            EXPECT_DOUBLE_EQ(sim.severity, c.sim.severity) << c.text;
        } else {
            EXPECT_NE(why, "") << c.text;
        }
    }
    // The name shows at least one decimal and at most two, so 1.0 keeps its zero and 0.125 becomes
    // 0.13. Kinds without a severity of their own are named without a number.
    EXPECT_EQ(colors::simulation_name({Vision::Deuteranomaly, 0.6}), "deuteranomaly 0.6");
    EXPECT_EQ(colors::simulation_name({Vision::Protanomaly, 0.35}), "protanomaly 0.35");
    EXPECT_EQ(colors::simulation_name({Vision::Protanomaly, 0.125}), "protanomaly 0.13") << "to two decimals";
    EXPECT_EQ(colors::simulation_name({Vision::Tritanomaly, 1.0}), "tritanomaly 1.0");
    EXPECT_EQ(colors::simulation_name(Vision::Tritanopia), "tritanopia");
}

// Unlike the contrast ratio, this measure depends on which color is the text: dark text on light
// is positive and light on dark negative. The sizes differ too, 106.04 against 107.88 for black
// and white, so swapping the arguments is more than a change of sign.
TEST(Apca, CheckValuesOfTheMethod) {
    struct Case {
        Rgb text, bg;
        double lc;
    } const cases[] = {
        {rgb_of(0x000000), rgb_of(0xFFFFFF), 106.04},  {rgb_of(0xFFFFFF), rgb_of(0x000000), -107.88},
        {vga[15], vga[1], -100.33}, {vga[14], vga[1], -95.53}, {vga[7], vga[1], -48.69},
        {vga[0], vga[3], 49.86},    {vga[8], vga[0], -16.12},  {vga[6], vga[6], 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(colors::apca_contrast(c.text, c.bg), c.lc, 0.01) << hex(c.text) << " on " << hex(c.bg);
    // Below the method's floor of |S| 0.1 it is 0, on either side.
    EXPECT_EQ(colors::apca_contrast(rgb_of(0x101010), rgb_of(0x000000)), 0.0);
    // The result is compared for exact equality because small differences are set to 0 outright
    // and not merely reported as a small number.
    EXPECT_EQ(colors::apca_contrast(rgb_of(0x000000), rgb_of(0x101010)), 0.0);
}

// The low nibble is the foreground and bits 4 to 6 are the background. Bit 7 either blinks or adds
// 8 to the background: 0x9E is Yellow on Blue blinking, or Yellow on color 9 steady. Where bit 7
// is clear, as in 0x1F, the mode makes no difference.
TEST(Shown, BitSevenBlinksOrBrightensTheBackground) {
    struct Case {
        std::uint8_t attr;
        Bit7 bit7;
        int fg, bg;
        bool blink;
    } const cases[] = {
        {0x1F, Bit7::Blink, 15, 1, false},  {0x1F, Bit7::Bright, 15, 1, false},
        {0x9E, Bit7::Blink, 14, 1, true},   {0x9E, Bit7::Bright, 14, 9, false},
        {0xF0, Bit7::Blink, 0, 7, true},    {0xF0, Bit7::Bright, 0, 15, false},
        {0x80, Bit7::Bright, 0, 8, false},
    };
    for (const Case& c : cases) {
        const auto s = colors::shown_colors(c.attr, vga, c.bit7, Vision::Normal);
        EXPECT_EQ(s.fg_index, c.fg) << int(c.attr);
        EXPECT_EQ(s.bg_index, c.bg) << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << int(c.attr);
        EXPECT_EQ(s.fg, vga[c.fg]);
        EXPECT_EQ(s.bg, vga[c.bg]);
    }
    // Red as a deuteranope sees it (Vienot 1999; Machado's severity 1.0 gave #6B5E00).
    const auto seen = colors::shown_colors(0x4E, vga, Bit7::Blink, Vision::Deuteranopia);
    // The background of 0x4E is Red, 0.402 in linear light. The first two rows give 0.29275 *
    // 0.402 = 0.118, which encodes to 96, or 0x60. The third gives about -0.009 and is clamped to
    // 0.
    EXPECT_EQ(hex(seen.bg), "#606000");
}

// The attribute picks a style, not two colors. The low three bits at 0 mean blank, or reverse
// video when bits 4 to 6 are all set; at 1 they mean underlined; anything else is normal text. Bit
// 3 brightens text that is lit, and the background stays dark except in reverse video.
TEST(Shown, AnMdaMonitorReadsTheAttributeAsAStyle) {
    const Palette& mda = *colors::named_palette("mda");
    const Palette& green = *colors::named_palette("green");
    EXPECT_TRUE(mda.mda);
    EXPECT_FALSE(green.mda);
    // These are the brightness levels the expected styles are made of, taken from the plain green
    // palette, whose phosphor the mda palette shares.
    const Rgb off = green[0], normal = green[7], bright = green[15];
    struct Case {
        std::uint8_t attr;
        Bit7 bit7;
        Rgb fg, bg;
        bool underline, blink;
    } const cases[] = {
        {0x00, Bit7::Blink, off, off, false, false},     // blank
        {0x88, Bit7::Blink, off, off, false, false},     // blank whatever bits 3 and 7 say
        {0x08, Bit7::Bright, off, off, false, false},
        {0x70, Bit7::Blink, off, normal, false, false},  // reverse video
        {0xF0, Bit7::Blink, off, normal, false, true},
        {0xF0, Bit7::Bright, off, bright, false, false}, // bit 7 brightens reverse video's background
        {0x78, Bit7::Blink, off, normal, false, false},  // bit 3 leaves its dark text dark
        {0x01, Bit7::Blink, normal, off, true, false},   // underlined
        {0x09, Bit7::Blink, bright, off, true, false},
        {0x81, Bit7::Blink, normal, off, true, true},
        {0x41, Bit7::Blink, normal, off, true, false},   // a background that is not reverse: still underlined
        {0x07, Bit7::Blink, normal, off, false, false},  // normal
        {0x0F, Bit7::Blink, bright, off, false, false},
        {0x1E, Bit7::Blink, bright, off, false, false},
        {0x87, Bit7::Blink, normal, off, false, true},
        {0x87, Bit7::Bright, normal, off, false, false}, // only reverse video lights the background
        {0x71, Bit7::Blink, normal, off, true, false},   // reverse is 0x70 exactly: this underlines
    };
    for (const Case& c : cases) {
        const auto s = colors::shown_colors(c.attr, mda, c.bit7, Vision::Normal);
        // The attribute is printed in decimal in the failure text, so 0x87 appears as 135.
        const std::string what = std::to_string(c.attr) + (c.bit7 == Bit7::Bright ? " bright" : " blink");
        EXPECT_EQ(hex(s.fg), hex(c.fg)) << what;
        EXPECT_EQ(hex(s.bg), hex(c.bg)) << what;
        EXPECT_EQ(s.underline, c.underline) << what;
        EXPECT_EQ(s.blink, c.blink) << what;
    }
    // A blank attribute is unreadable: 1:1.
    const auto blank = colors::shown_colors(0x00, mda, Bit7::Blink, Vision::Normal);
    // Text and background are the same dark color, so the ratio is the lowest possible. This is
    // what makes a blank attribute count as weak when suggestions are looked for.
    EXPECT_DOUBLE_EQ(contrast_ratio(blank.fg, blank.bg), 1.0);
    // The other phosphors: the same rules in their hue.
    const Palette& amber = *colors::named_palette("amber");
    // Each of the other MDA palettes is compared with the plain palette of its phosphor, at the
    // bright level for 0x0F and at the normal level for reverse video's background.
    EXPECT_EQ(colors::shown_colors(0x0F, *colors::named_palette("mda-amber"), Bit7::Blink, Vision::Normal).fg,
              amber[15]);
    EXPECT_EQ(colors::shown_colors(0x70, *colors::named_palette("mda-white"), Bit7::Blink, Vision::Normal).bg,
              colors::named_palette("white")->at(7));
}

TEST(Palette, NoBrownShowsColorSixAsDarkYellow) {
    const Palette& p = *colors::named_palette("no-brown");
    // Only color 6 differs from the VGA palette: its green goes from 0x55 to 0xAA, level with its
    // red.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(hex(p[i]), i == 6 ? "#AAAA00" : hex(vga[i])) << i;
    EXPECT_FALSE(p.mda);
}

// Every weak attribute on each palette and simulation gets a suggestion that
// reads there, keeps bit 7, and changes the foreground alone whenever some
// foreground would do; an attribute that reads gets none.
TEST(Suggestion, EveryWeakAttributeGetsOneThatReadsAsShown) {
    using colors::Simulation;
    // With four palettes and both meanings of bit 7, these five kinds of vision have all 256
    // attributes tried forty times over, 10240 checks in all.
    const Simulation sims[] = {Vision::Normal, Vision::Deuteranopia, Vision::Tritanopia,
                               {Vision::Protanomaly, 0.6}, Vision::Achromatopsia};
    for (const char* name : {"vga", "amber", "mda", "no-brown"})
        for (const Simulation& sim : sims)
            for (const Bit7 bit7 : {Bit7::Blink, Bit7::Bright})
                for (int a = 0; a < 256; ++a) {
                    const Palette& p = *colors::named_palette(name);
                    const auto attr = static_cast<std::uint8_t>(a);
                    // The ratio is taken from the colors as shown, after palette, bit 7 mode and
                    // simulation. A suggestion that reads well on plain VGA colors could fail
                    // under any of these.
                    const auto ratio_of = [&](std::uint8_t x) {
                        const auto s = colors::shown_colors(x, p, bit7, sim);
                        return contrast_ratio(s.fg, s.bg);
                    };
                    const auto suggestion = colors::readable_suggestion(attr, p, bit7, sim);
                    const std::string what = std::string(name) + " " + colors::simulation_name(sim) + " " +
                                             std::to_string(a) + (bit7 == Bit7::Bright ? " bright" : "");
                    // An attribute that already reaches 4.5 must get no suggestion, and the
                    // remaining checks, which are about the suggestion, do not apply to it.
                    if (ratio_of(attr) >= 4.5) {
                        EXPECT_FALSE(suggestion) << what;
                        continue;
                    }
                    ASSERT_TRUE(suggestion) << what;  // on these palettes something always reads
                    EXPECT_GE(ratio_of(*suggestion), 4.5) << what;
                    EXPECT_EQ(*suggestion & 0x80, a & 0x80) << what;
                    bool some_foreground = false;
                    // Tries all sixteen foregrounds on the same background, bit 7 included, to
                    // learn without the program's help whether a change of foreground alone would
                    // be enough.
                    for (int f = 0; f < 16; ++f)
                        some_foreground |= ratio_of(static_cast<std::uint8_t>((a & 0xF0) | f)) >= 4.5;
                    // If a foreground exists that reads, the suggestion must keep the whole high
                    // nibble. Otherwise the background may change too, though bit 7 may not, as
                    // checked above.
                    if (some_foreground) {
                        EXPECT_EQ(*suggestion & 0xF0, a & 0xF0) << what;
                    }
                }
}

TEST(Suggestion, TheNearestColorInLightnessAndHue) {
    // Puts the suggestion into words, with "none" where there is nothing to suggest, so that one
    // string comparison covers both outcomes.
    const auto words = [](std::uint8_t attr) {
        const auto s = colors::readable_suggestion(attr, vga, Bit7::Blink, Vision::Normal);
        return s ? colors::colors_in_words(*s, Bit7::Blink) : "none";
    };
    EXPECT_EQ(words(0x06), "Light Red on Black");      // Brown, 4.0:1: the red nearest it
    EXPECT_EQ(words(0x19), "Light Magenta on Blue");   // Light Blue on Blue, 2.6:1: its hue's neighbour
    EXPECT_EQ(words(0x08), "Light Gray on Black");     // Dark Gray: the next grey up
    EXPECT_EQ(words(0x9F), "none");                    // White on Blue, blinking, 13.3:1
}

TEST(Note, WhatCannotApplyOnTheDisplaySaysSo) {
    using colors::ColorDepth;
    // A note appears only when a chosen palette or simulation cannot be shown at the depth drawn.
    // Xterm256 and Direct can show both, and with Auto nothing has been drawn yet, so the note is
    // empty. MDA palettes also need underlining, which can be missing even where the colors are
    // right.
    struct Case {
        ColorDepth depth;
        bool underline;
        const char* palette;
        colors::Simulation sim;
        std::string note;
    } const cases[] = {
        {ColorDepth::Xterm256, true, "amber", Vision::Deuteranopia, ""},
        {ColorDepth::Direct, false, "amber", Vision::Deuteranopia, ""},
        {ColorDepth::Sixteen, true, "", Vision::Normal, ""},
        {ColorDepth::Auto, false, "mda", Vision::Tritanopia, ""},  // nothing drawn yet
        {ColorDepth::Sixteen, true, "amber", Vision::Normal, "Cannot apply on 16 colors: --palette amber"},
        {ColorDepth::Eight, true, "", {Vision::Protanomaly, 0.6}, "Cannot apply on 8 colors: --simulate protanomaly 0.6"},
        {ColorDepth::Mono, true, "green", Vision::Tritanopia,
         "Cannot apply without colors: --palette green, --simulate tritanopia"},
        {ColorDepth::Sixteen, true, "/a/long/path/of/a/palette/file.conf", Vision::Normal,
         "Cannot apply on 16 colors: --palette FILE"},
        // An MDA monitor's phosphor is a palette like amber's; its styles show in the terminal's own colors.
        {ColorDepth::Sixteen, true, "mda", Vision::Normal, "Cannot apply on 16 colors: --palette mda"},
        {ColorDepth::Eight, true, "mda-white", Vision::Normal, "Cannot apply on 8 colors: --palette mda-white"},
        {ColorDepth::Mono, true, "mda", Vision::Normal, "Cannot apply without colors: --palette mda"},
        {ColorDepth::Xterm256, true, "mda-amber", Vision::Normal, ""},
        {ColorDepth::Direct, false, "mda", Vision::Normal, "No underline on this terminal: --palette mda shows it plain"},
        {ColorDepth::Eight, false, "mda", Vision::Normal, "Cannot apply on 8 colors: --palette mda; no MDA underline"},
        // The underline is left out where the line has no room for it: the palette is named already.
        {ColorDepth::Eight, false, "mda-amber", {Vision::Deuteranomaly, 0.35},
         "Cannot apply on 8 colors: --palette mda-amber, --simulate deuteranomaly 0.35"},
        {ColorDepth::Direct, false, "vga", Vision::Normal, ""},
    };
    for (const Case& c : cases) {
        // The settings are globals, so each case begins from the defaults; otherwise a palette or
        // simulation chosen by the case before would appear in this one's note.
        colors::reset_palette();
        colors::drawn_depth = c.depth;
        colors::drawn_underline = c.underline;
        colors::palette_name = c.palette;
        // An empty name or a file's path matches no built-in palette and gives null, so the active
        // palette stays at the default and only palette_name differs.
        if (const colors::Palette* p = colors::named_palette(c.palette); p && *c.palette)
            colors::active_palette = *p;
        colors::vision = c.sim;
        EXPECT_EQ(colors::cannot_apply_note(), c.note) << c.palette << " " << int(c.depth);
        // The notice line is 79 columns wide. The mda-amber case with deuteranomaly is already 76
        // long, and the 18 characters of "; no MDA underline" would make it 94, which is why it
        // goes without.
        EXPECT_LE(c.note.size(), 79u) << "wider than the notice line: " << c.note;
    }
    // Puts the defaults back after the last case, for the tests that follow.
    colors::reset_palette();
}

TEST(Shown, TheActiveSettingsAreUsedAndResetPutsThemBack) {
    colors::active_palette = *colors::named_palette("amber");
    colors::bit7_mode = Bit7::Bright;
    colors::vision = Vision::Tritanopia;
    // Called with the attribute alone, shown_colors takes its palette, bit 7 mode and vision from
    // the globals set above. For 0xF0 all three matter: the bright mode makes the background 15,
    // the palette makes that #FFB000, and the simulation then alters it.
    const auto s = colors::shown_colors(0xF0);
    EXPECT_EQ(s.bg_index, 15);
    EXPECT_EQ(hex(s.bg), hex(colors::simulate(rgb_of(0xFFB000), Vision::Tritanopia)));
    colors::reset_palette();
    // The palettes are compared by their colors, since active_palette holds a copy of its own.
    EXPECT_EQ(colors::active_palette, vga);
    EXPECT_EQ(colors::bit7_mode, Bit7::Blink);
    EXPECT_EQ(colors::vision, Vision::Normal);
}

}  // namespace

namespace {

using colors::parse_palette;

// The sixteen VGA colors in lower-case hexadecimal, each seven characters and a blank; tests below
// cut the string by that width.
const char* const kVgaLine =
    "#000000 #0000aa #00aa00 #00aaaa #aa0000 #aa00aa #aa5500 #aaaaaa "
    "#555555 #5555ff #55ff55 #55ffff #ff5555 #ff55ff #ffff55 #ffffff";

// Gives the error as "line: reason", or an empty string when the text is accepted, so that the
// table of errors can compare both parts at once.
std::string error_of(const std::string& text) {
    Palette p{};
    const auto e = parse_palette(text, p);
    return e ? std::to_string(e->line) + ": " + e->reason : "";
}

// Every text in the table stands for the same sixteen VGA colors, so one comparison serves them
// all. In the whole configuration, the commented-out colors line must be skipped, the other
// settings ignored and the key found although it is written "Colors".
TEST(PaletteFile, SixteenColorsInEitherNotationAndAnySeparator) {
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"one line of #RRGGBB", kVgaLine},
        {"a color a line, comments and blank lines",
         "# the VGA\n; as DOSBox has it\n\n#000000\n#0000AA\n#00AA00\n#00AAAA\n#AA0000\n#AA00AA\n#AA5500\n"
         "#AAAAAA\n#555555\n#5555FF\n#55FF55\n#55FFFF\n#FF5555\n#FF55FF\n#FFFF55\n#FFFFFF\n"},
        {"(r,g,b) with commas and blanks between",
         "(0,0,0), (0,0,170),(0,170,0) ( 0 , 170 , 170 )\t(170,0,0),(170,0,170),(170,85,0),(170,170,170)\r\n"
         "(85,85,85) (85,85,255) (85,255,85) (85,255,255) (255,85,85) (255,85,255) (255,255,85) (255,255,255)\r\n"},
        {"the two notations mixed, no blank before a (", "#000000(0,0,170)#00AA00,#00AAAA,(170,0,0) #AA00AA "
                                                          "#AA5500 #AAAAAA #555555 #5555FF #55FF55 #55FFFF "
                                                          "#FF5555 #FF55FF #FFFF55 #FFFFFF"},
        {"a DOSBox-X colors = line", std::string("colors = ") + kVgaLine + "\n"},
        {"a DOSBox Staging cga_colors = line", std::string("cga_colors=") + kVgaLine},
        {"a whole DOSBox-X configuration",
         std::string("[sdl]\nfullscreen = false\n# colors = #FFFFFF\n[ttf]\nfont = \nColors = ") + kVgaLine +
             "\noutputswitch = auto\n[dos]\nver = 5.0\n"},
    };
    for (const Case& c : cases) {
        // The palette starts out all black, so a parser that accepted the text without storing the
        // colors would fail the comparison.
        Palette p{};
        const auto e = parse_palette(c.text, p);
        // The message dereferences e, which is fine because the streamed part is evaluated only
        // when the check fails, and that is when there is an error to show.
        EXPECT_FALSE(e) << c.what << ": line " << e->line << ": " << e->reason;
        EXPECT_EQ(p, vga) << c.what;
    }
    Palette p{};
    // These values differ from the VGA's, which shows that the colors come from the text and not
    // from a default. The first three also have unlike channels, so a mix-up of red, green and
    // blue would be seen.
    ASSERT_FALSE(parse_palette("#010203 (4,5,6) #0708FF #101010 #202020 #303030 #404040 #505050 #606060 "
                               "#707070 #808080 #909090 #A0A0A0 #B0B0B0 #C0C0C0 #D0D0D0",
                               p));
    EXPECT_EQ(p[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(p[1], (Rgb{4, 5, 6}));
    EXPECT_EQ(p[2], (Rgb{7, 8, 255}));
    EXPECT_EQ(p[15], (Rgb{0xD0, 0xD0, 0xD0}));
}

TEST(PaletteFile, EachErrorNamesItsLine) {
    // Each color takes eight characters with its blank, so 15 * 8 - 1 = 119 keeps fifteen of them
    // and drops the blank after the last.
    const std::string fifteen = std::string(kVgaLine).substr(0, 15 * 8 - 1);
    struct Case {
        std::string text;
        std::string error;
    } const cases[] = {
        {"", "1: no colors: a palette has sixteen"},
        {"# nothing but a comment\n\n", "2: no colors: a palette has sixteen"},
        {fifteen + "\n", "1: only 15 colors: a palette has sixteen"},
        {std::string(kVgaLine) + "\n#123456\n", "2: '#123456' is a 17th color: a palette has sixteen"},
        {"#000000\nblue\n", "2: 'blue' is not a color (#RRGGBB or (r,g,b))"},
        {"#000000 #00000\n", "1: '#00000' is not a color (#RRGGBB or (r,g,b))"},
        // A line that starts with '#' but not with a color is a comment, as in DOSBox's files.
        {"#00000 #000000\n", "1: no colors: a palette has sixteen"},
        {"#0000000 #000000\n", "1: no colors: a palette has sixteen"},
        {"#00GG00 #000000\n", "1: no colors: a palette has sixteen"},
        {"#000000 #0000AAx\n", "1: '#0000AAx' is not a color (#RRGGBB or (r,g,b))"},
        {"(0,0,256)\n", "1: '(0,0,256)': each of r, g and b is 0-255"},
        {"(0,0)\n", "1: '(0,0)' is not a color: (r,g,b) is three numbers 0-255"},
        {"(0,0,0,0)\n", "1: '(0,0,0,0)' is not a color: (r,g,b) is three numbers 0-255"},
        {"(1, 2, x)\n", "1: '(1, 2, x)' is not a color: (r,g,b) is three numbers 0-255"},
        {"#000000\n(0,0,0\n", "2: '(0,0,0' has no closing ')'"},
        {"colors =\n", "1: colors is empty: the emulator's own colors (--palette vga for the VGA's)"},
        {"[render]\ncga_colors = tandy-warm\n", "2: cga_colors is 'tandy-warm', a preset, not sixteen colors"},
        {std::string("colors = ") + kVgaLine + "\ncga_colors = " + kVgaLine + "\n",
         "2: a second palette setting (the first is on line 1)"},
        {std::string("[ttf]\nfont = x\n") + kVgaLine, "1: '[ttf]': a setting, and no colors = or cga_colors = line"},
        {std::string("colors = ") + fifteen + "\n", "1: only 15 colors: a palette has sixteen"},
        {"\x1b[2J\n", "1: '\\x1B[2J' is not a color (#RRGGBB or (r,g,b))"},
        {"#000000 " + std::string(40, 'x') + "\n", "1: '" + std::string(40, 'x') + "' is not a color (#RRGGBB or (r,g,b))"},
        {"#000000 " + std::string(41, 'x') + "\n",
         "1: '" + std::string(40, 'x') + "...' is not a color (#RRGGBB or (r,g,b))"},
        {"#000000 it's\n", "1: 'it\\x27s' is not a color (#RRGGBB or (r,g,b))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
    }
    // An error leaves the palette as it was.
    Palette p = *colors::named_palette("green");
    // Fifteen good colors come before the error is known, so a parser that stored them as it went
    // would have overwritten most of the green palette by then.
    EXPECT_TRUE(parse_palette(fifteen, p));
    EXPECT_EQ(p, *colors::named_palette("green"));
}

}  // namespace
