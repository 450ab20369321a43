/*
 * Compares the palettes, contrast ratios, color-vision simulation and attribute decoding with
 * fixed expected values. Colors are turned into hex text first, so a failed check prints something
 * readable. Palette entries are picked by color number 0-15, and the contrast and simulation tests
 * start from the VGA palette. The last test changes the kit's global display settings and counts
 * on reset to put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "screenkit/palette.h"
#include "screenkit/screenkit.h"

namespace {

using screenkit::Bit7;
using screenkit::contrast_ratio;
using screenkit::Palette;
using screenkit::Rgb;
using screenkit::rgb_of;
using screenkit::Vision;

// Seven characters and the terminating null fill the buffer exactly.
std::string hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string hex_all(const Palette& p) {
    std::string out;
    // The space goes in front of each color but the first, so the text has no trailing blank and
    // can match the expected strings exactly.
    for (const Rgb& c : p) out += (out.empty() ? "" : " ") + hex(c);
    return out;
}

// A reference, not a copy: the lookup test below compares its address.
const Palette& vga = screenkit::vga_palette();

// A DAC level of 42 gives 42 * 255 / 63 = 170, or AA; level 21 gives 85, or 55.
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
    // Red, #AA0000, has a linear level of about 0.402; times red's weight 0.2126 that is 0.085,
    // which encodes back to 53, hence #535353 on white. The same share of linear light scales the
    // amber and green phosphors.
    for (const Case& c : cases) {
        const Palette* p = screenkit::named_palette(c.name);
        // An unknown name gives null, so this must stop the test before the pointer is followed.
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(hex_all(*p), c.colors) << c.name;
    }
    // The name leads to the very same palette object, and the lookup is case-sensitive.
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
        // The table is rounded to one decimal, so half a tenth is the allowed error. White on
        // black is (1 + 0.05) / (0 + 0.05) = 21.
        EXPECT_NEAR(ratio, c.ratio, 0.05) << c.fg << " on " << c.bg;
        EXPECT_DOUBLE_EQ(ratio, contrast_ratio(vga[c.bg], vga[c.fg])) << "either way round";
    }
}

TEST(Contrast, ThirtyOneOfTheHundredTwentyPairsOfDifferentColorsReachAA) {
    int aa = 0, large = 0;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            // 8 backgrounds by 16 foregrounds make 128 pairs; leaving out the 8 equal ones gives
            // 120.
            if (fg == bg) continue;
            const double ratio = contrast_ratio(vga[fg], vga[bg]);
            aa += ratio >= 4.5;
            // A pair that reaches 4.5 is counted here too, so the 45 include the 31 and leave 14
            // between the two limits.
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
    // A ratio exactly on a threshold gets the better word: 1.5 is already poor, 3.0 low and 4.5
    // ok.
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
    // In 0x9E the low four bits give foreground 14 and bits 4-6 give background 1. Bit 7 then
    // either sets blink or adds 8, making background 9.
    for (const Case& c : cases) {
        const auto s = screenkit::shown_colors(c.attr, vga, c.bit7, Vision::Normal);
        EXPECT_EQ(s.fg_index, c.fg) << int(c.attr);
        EXPECT_EQ(s.bg_index, c.bg) << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << int(c.attr);
        EXPECT_EQ(s.fg, vga[c.fg]);
        EXPECT_EQ(s.bg, vga[c.bg]);
    }
    // The vision setting applies to the background as well: background 4 comes out as red does in
    // the deuteranopia row above.
    const auto seen = screenkit::shown_colors(0x4E, vga, Bit7::Blink, Vision::Deuteranopia);
    EXPECT_EQ(hex(seen.bg), "#6B5E00");
}

TEST(Shown, TheActiveSettingsAreUsedAndResetPutsThemBack) {
    screenkit::active_palette = *screenkit::named_palette("amber");
    screenkit::bit7_mode = Bit7::Bright;
    screenkit::vision = Vision::Tritanopia;
    // Without further arguments the globals decide. The palette is looked up first and the
    // simulation applied to its color, here amber's entry 15.
    const auto s = screenkit::shown_colors(0xF0);
    EXPECT_EQ(s.bg_index, 15);
    EXPECT_EQ(hex(s.bg), hex(screenkit::simulate(rgb_of(0xFFB000), Vision::Tritanopia)));
    // The checks above are EXPECTs, so a failure there still reaches this reset.
    screenkit::reset();
    EXPECT_EQ(screenkit::active_palette, vga);
    EXPECT_EQ(screenkit::bit7_mode, Bit7::Blink);
    EXPECT_EQ(screenkit::vision, Vision::Normal);
}

}  // namespace
