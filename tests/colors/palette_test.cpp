#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "colors/palette.h"

namespace {

using screenkit::Bit7;
using screenkit::contrast_ratio;
using screenkit::Palette;
using screenkit::Rgb;
using screenkit::rgb_of;
using screenkit::Vision;

std::string hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string hex_all(const Palette& p) {
    std::string out;
    for (const Rgb& c : p) out += (out.empty() ? "" : " ") + hex(c);
    return out;
}

const Palette& vga = screenkit::vga_palette();

TEST(Palette, VgaColorsAreTheDacLevelsScaledBy255Over63) {
    EXPECT_EQ(hex_all(vga),
              "#000000 #0000AA #00AA00 #00AAAA #AA0000 #AA00AA #AA5500 #AAAAAA "
              "#555555 #5555FF #55FF55 #55FFFF #FF5555 #FF55FF #FFFF55 #FFFFFF");
}

// Each VGA colour's luminance carried by the phosphor's colour in linear light.
TEST(Palette, MonochromePalettesShowEachColorAtItsLuminanceInThePhosphorsHue) {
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
        const Palette* p = screenkit::named_palette(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(hex_all(*p), c.colors) << c.name;
    }
    EXPECT_EQ(screenkit::named_palette("vga"), &vga);
    EXPECT_EQ(screenkit::named_palette("VGA"), nullptr);
    EXPECT_EQ(screenkit::named_palette("ega"), nullptr);
    EXPECT_EQ(screenkit::named_palette(""), nullptr);
}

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
        EXPECT_NEAR(ratio, c.ratio, 0.05) << c.fg << " on " << c.bg;
        EXPECT_DOUBLE_EQ(ratio, contrast_ratio(vga[c.bg], vga[c.fg])) << "either way round";
    }
}

TEST(Contrast, ThirtyOneOfTheHundredTwentyPairsOfDifferentColorsReachAA) {
    int aa = 0, large = 0;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            if (fg == bg) continue;
            const double ratio = contrast_ratio(vga[fg], vga[bg]);
            aa += ratio >= 4.5;
            large += ratio >= 3.0;
        }
    EXPECT_EQ(aa, 31);
    EXPECT_EQ(large, 45);
}

TEST(Contrast, WordsAtEachThreshold) {
    struct Case {
        double ratio;
        const char* word;
    } const cases[] = {
        {1.0, "unreadable"}, {1.4999, "unreadable"}, {1.5, "poor"}, {2.9999, "poor"},
        {3.0, "low"},        {4.4999, "low"},        {4.5, "ok"},   {21.0, "ok"},
    };
    for (const Case& c : cases) EXPECT_STREQ(screenkit::readability(c.ratio), c.word) << c.ratio;
}

TEST(Simulation, MachadoMatricesInLinearRgb) {
    struct Case {
        Vision v;
        int color;
        const char* seen;
    } const cases[] = {
        {Vision::Protanopia, 4, "#463D00"},    // Red
        {Vision::Protanopia, 2, "#AE9800"},    // Green
        {Vision::Protanopia, 10, "#FFE83D"},   // Light Green: clamped to the gamut
        {Vision::Deuteranopia, 4, "#6B5E00"},
        {Vision::Deuteranopia, 9, "#0066FC"},
        {Vision::Tritanopia, 1, "#004562"},    // Blue
        {Vision::Tritanopia, 14, "#FFEFDD"},   // Yellow
        {Vision::Normal, 6, "#AA5500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(screenkit::simulate(vga[c.color], c.v)), c.seen) << int(c.v) << " " << c.color;
    // Greys are left as they are by all three.
    for (Vision v : {Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia})
        for (int grey : {0, 7, 8, 15}) EXPECT_EQ(screenkit::simulate(vga[grey], v), vga[grey]);
}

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
        const auto s = screenkit::shown_colors(c.attr, vga, c.bit7, Vision::Normal);
        EXPECT_EQ(s.fg_index, c.fg) << int(c.attr);
        EXPECT_EQ(s.bg_index, c.bg) << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << int(c.attr);
        EXPECT_EQ(s.fg, vga[c.fg]);
        EXPECT_EQ(s.bg, vga[c.bg]);
    }
    const auto seen = screenkit::shown_colors(0x4E, vga, Bit7::Blink, Vision::Deuteranopia);
    EXPECT_EQ(hex(seen.bg), "#6B5E00");
}

TEST(Shown, TheActiveSettingsAreUsedAndResetPutsThemBack) {
    screenkit::active_palette = *screenkit::named_palette("amber");
    screenkit::bit7_mode = Bit7::Bright;
    screenkit::vision = Vision::Tritanopia;
    const auto s = screenkit::shown_colors(0xF0);
    EXPECT_EQ(s.bg_index, 15);
    EXPECT_EQ(hex(s.bg), hex(screenkit::simulate(rgb_of(0xFFB000), Vision::Tritanopia)));
    screenkit::reset_palette();
    EXPECT_EQ(screenkit::active_palette, vga);
    EXPECT_EQ(screenkit::bit7_mode, Bit7::Blink);
    EXPECT_EQ(screenkit::vision, Vision::Normal);
}

}  // namespace

namespace {

using screenkit::parse_palette;

const char* const kVgaLine =
    "#000000 #0000aa #00aa00 #00aaaa #aa0000 #aa00aa #aa5500 #aaaaaa "
    "#555555 #5555ff #55ff55 #55ffff #ff5555 #ff55ff #ffff55 #ffffff";

std::string error_of(const std::string& text) {
    Palette p{};
    const auto e = parse_palette(text, p);
    return e ? std::to_string(e->line) + ": " + e->reason : "";
}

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
        Palette p{};
        const auto e = parse_palette(c.text, p);
        EXPECT_FALSE(e) << c.what << ": line " << e->line << ": " << e->reason;
        EXPECT_EQ(p, vga) << c.what;
    }
    Palette p{};
    ASSERT_FALSE(parse_palette("#010203 (4,5,6) #0708FF #101010 #202020 #303030 #404040 #505050 #606060 "
                               "#707070 #808080 #909090 #A0A0A0 #B0B0B0 #C0C0C0 #D0D0D0",
                               p));
    EXPECT_EQ(p[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(p[1], (Rgb{4, 5, 6}));
    EXPECT_EQ(p[2], (Rgb{7, 8, 255}));
    EXPECT_EQ(p[15], (Rgb{0xD0, 0xD0, 0xD0}));
}

TEST(PaletteFile, EachErrorNamesItsLine) {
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
    }
    // An error leaves the palette as it was.
    Palette p = *screenkit::named_palette("green");
    EXPECT_TRUE(parse_palette(fifteen, p));
    EXPECT_EQ(p, *screenkit::named_palette("green"));
}

}  // namespace
