#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/colors.h"

namespace {

using terminal::CellLook;
using terminal::look_of_attribute;

struct LookCase {
    std::uint8_t attr;
    int colors;
    CellLook look;  // fg, bg, bold, dim, blink, reverse, underline
};

constexpr bool o = false, X = true;

const LookCase kLooks[] = {
    // 256 colours: the xterm palette, bright colours as colours of their own.
    {0x30, 256, {16, 37, o, o, o, o, o}},   // black on cyan
    {0x17, 256, {248, 19, o, o, o, o, o}},  // light gray on blue
    {0x4E, 256, {227, 124, o, o, o, o, o}}, // yellow on red
    {0x0F, 256, {231, 16, o, o, o, o, o}},  // white on black
    {0x78, 256, {240, 248, o, o, o, o, o}}, // dark gray on light gray
    {0x6D, 256, {207, 130, o, o, o, o, o}}, // light magenta on brown
    {0x59, 256, {63, 127, o, o, o, o, o}},  // light blue on magenta
    {0x2A, 256, {83, 34, o, o, o, o, o}},   // light green on green
    {0x0B, 256, {87, 16, o, o, o, o, o}},   // light cyan on black
    {0x0C, 256, {203, 16, o, o, o, o, o}},  // light red on black
    {0x9E, 256, {227, 19, o, o, X, o, o}},  // blinking yellow on blue
    {0xF0, 256, {16, 248, o, o, X, o, o}},  // blink bit never brightens the background
    // 16 colours: ANSI order, bright foregrounds as the bright eight.
    {0x30, 16, {0, 6, o, o, o, o, o}},
    {0x17, 16, {7, 4, o, o, o, o, o}},
    {0x4E, 16, {11, 1, o, o, o, o, o}},
    {0x1F, 16, {15, 4, o, o, o, o, o}},
    {0x08, 16, {8, 0, o, o, o, o, o}},
    {0x69, 16, {12, 3, o, o, o, o, o}},
    {0xCA, 16, {10, 1, o, o, X, o, o}},
    // 8 colours: the bright half as bold.
    {0x30, 8, {0, 6, o, o, o, o, o}},
    {0x4E, 8, {3, 1, X, o, o, o, o}},
    {0x1F, 8, {7, 4, X, o, o, o, o}},
    {0x5D, 8, {5, 5, X, o, o, o, o}},
    {0x8C, 8, {1, 0, X, o, X, o, o}},
    {0x08, 8, {0, 0, X, o, o, o, o}},  // dark gray: the first of the bright half
    // No colours: text dim, normal or bold by its brightness; a light background
    // reversed, blue underlined, red reversed and underlined.
    {0x07, 0, {-1, -1, o, o, o, o, o}},  // light gray on black
    {0x0F, 0, {-1, -1, X, o, o, o, o}},  // white on black
    {0x0A, 0, {-1, -1, o, o, o, o, o}},  // light green on black
    {0x08, 0, {-1, -1, o, X, o, o, o}},  // dark gray on black
    {0x17, 0, {-1, -1, o, o, o, o, X}},  // light gray on blue: the menus
    {0x1F, 0, {-1, -1, X, o, o, o, X}},  // white on blue: the menus' frames
    {0x5E, 0, {-1, -1, X, o, o, X, o}},  // yellow on magenta: every bar
    {0x4E, 0, {-1, -1, X, o, o, X, X}},  // yellow on red
    {0x30, 0, {-1, -1, o, X, o, X, o}},  // black on cyan: the base screen
    {0x3B, 0, {-1, -1, X, o, o, X, o}},  // light cyan on cyan: the title
    {0x70, 0, {-1, -1, o, X, o, X, o}},  // black on light gray
    {0x78, 0, {-1, -1, o, X, o, X, o}},  // dark gray on light gray
    {0x2C, 0, {-1, -1, o, o, o, X, o}},  // light red on green
    {0x6D, 0, {-1, -1, o, o, o, X, o}},  // light magenta on brown
    {0x19, 0, {-1, -1, o, X, o, o, X}},  // light blue on blue
    {0x87, 0, {-1, -1, o, o, X, o, o}},  // blinking light gray on black
    {0xCE, 0, {-1, -1, X, o, X, X, X}},  // blinking yellow on red
};

void expect_look(const CellLook& look, const CellLook& want) {
    EXPECT_EQ(look.fg, want.fg);
    EXPECT_EQ(look.bg, want.bg);
    EXPECT_EQ(look.bold, want.bold);
    EXPECT_EQ(look.dim, want.dim);
    EXPECT_EQ(look.blink, want.blink);
    EXPECT_EQ(look.reverse, want.reverse);
    EXPECT_EQ(look.underline, want.underline);
}

bool same_look(const CellLook& a, const CellLook& b) {
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.dim == b.dim && a.blink == b.blink &&
           a.reverse == b.reverse && a.underline == b.underline;
}

TEST(Colors, AttributeLooksForEachColorCount) {
    for (const LookCase& c : kLooks) {
        SCOPED_TRACE(testing::Message() << "attr 0x" << std::hex << int{c.attr} << std::dec
                                        << " with " << c.colors << " colours");
        expect_look(look_of_attribute(c.attr, c.colors), c.look);
    }
}

// What terminals without colours offer: all four, vt100 and vt220 (no dim),
// and reverse and underline alone.
const unsigned kOfferings[] = {terminal::kOfferAll,
                               terminal::kOfferBold | terminal::kOfferReverse | terminal::kOfferUnderline,
                               terminal::kOfferReverse | terminal::kOfferUnderline};

TEST(Colors, WithoutColorsEveryBarStandsOutFromItsWindow) {
    // Every bar is 0x5E and moves in a 0x17 window; it must differ in reverse
    // video, not in bold alone, which many terminals hardly show.
    for (const unsigned offered : kOfferings) {
        SCOPED_TRACE(offered);
        const CellLook bar = look_of_attribute(0x5E, 0, offered);
        const CellLook window = look_of_attribute(0x17, 0, offered);
        EXPECT_TRUE(bar.reverse);
        EXPECT_FALSE(window.reverse);
        EXPECT_FALSE(same_look(bar, window));
    }
}

TEST(Colors, WithoutColorsThePreviewsElementsAtFactoryColorsDiffer) {
    // Factory colours: status line 0x3E, text area 0x0F, cursor line 0x0A,
    // blocked text 0x1E, EOF line 0x77; the error and pop-up samples lie on
    // the text area, the pop-up's selected item 0x4E among its items 0x1F.
    struct Pair {
        const char* name;
        std::uint8_t a, b;
    };
    const Pair pairs[] = {
        {"status line / text area", 0x3E, 0x0F},    {"status line / cursor line", 0x3E, 0x0A},
        {"status line / blocked text", 0x3E, 0x1E}, {"status line / EOF line", 0x3E, 0x77},
        {"text area / cursor line", 0x0F, 0x0A},    {"text area / blocked text", 0x0F, 0x1E},
        {"text area / EOF line", 0x0F, 0x77},       {"cursor line / blocked text", 0x0A, 0x1E},
        {"cursor line / EOF line", 0x0A, 0x77},     {"blocked text / EOF line", 0x1E, 0x77},
        {"error message / text area", 0x4E, 0x0F},  {"pop-up window / text area", 0x1F, 0x0F},
        {"pop-up window / status line", 0x1F, 0x3E},
        {"selected menu item / menu items", 0x4E, 0x1F},
    };
    for (const unsigned offered : {kOfferings[0], kOfferings[1]}) {  // with dim and without
        for (const Pair& p : pairs)
            EXPECT_FALSE(same_look(look_of_attribute(p.a, 0, offered), look_of_attribute(p.b, 0, offered)))
                << p.name << " with offered " << offered;
    }
}

TEST(Colors, WithoutColorsOnlyWhatTheTerminalOffersIsUsed) {
    for (const unsigned offered : {0u, 1u, 2u, 4u, 8u, 5u, 10u, 15u}) {
        for (int attr = 0; attr < 256; ++attr) {
            const CellLook look = look_of_attribute(static_cast<std::uint8_t>(attr), 0, offered);
            SCOPED_TRACE(testing::Message() << "attr " << attr << " offered " << offered);
            EXPECT_TRUE(!look.bold || (offered & terminal::kOfferBold));
            EXPECT_TRUE(!look.dim || (offered & terminal::kOfferDim));
            EXPECT_TRUE(!look.reverse || (offered & terminal::kOfferReverse));
            EXPECT_TRUE(!look.underline || (offered & terminal::kOfferUnderline));
            EXPECT_FALSE(look.bold && look.dim);
            // What is offered is kept: the look with everything, less what is missing.
            const CellLook full = look_of_attribute(static_cast<std::uint8_t>(attr), 0);
            EXPECT_EQ(look.reverse, full.reverse && (offered & terminal::kOfferReverse));
            EXPECT_EQ(look.underline, full.underline && (offered & terminal::kOfferUnderline));
        }
    }
}

TEST(Colors, MoreThan256ColorsStillUseTheXtermPalette) {
    const CellLook look = look_of_attribute(0x17, 1 << 24);
    EXPECT_EQ(look.fg, 248);
    EXPECT_EQ(look.bg, 19);
}

TEST(Colors, EveryAttributeStaysInsideThePalette) {
    for (const int colors : {0, 8, 16, 256}) {
        for (int attr = 0; attr < 256; ++attr) {
            const CellLook look = look_of_attribute(static_cast<std::uint8_t>(attr), colors);
            EXPECT_LT(look.fg, colors == 0 ? 0 : colors) << attr;
            EXPECT_LT(look.bg, colors == 0 ? 0 : colors == 16 ? 8 : colors) << attr;
            EXPECT_EQ(look.blink, attr >= 0x80) << attr;
        }
    }
}

}  // namespace

namespace {

using colors::Bit7;
using colors::ColorDepth;
using colors::Vision;
using terminal::look_of;
using terminal::Showing;

const colors::Palette& kVga = colors::vga_palette();
const colors::Palette& kAmber = *colors::named_palette("amber");

// Each depth, a few attributes, two palettes and both bit-7 modes, against
// values worked out by hand: direct colors are the palette's RGB (black one
// step of green up), 256 the nearest cube or grey entry of that RGB, 16 and 8
// the ANSI numbers whatever the palette.
TEST(Colors, TheMappingForEachDepthPaletteAndBit7Mode) {
    struct Case {
        const char* what;
        std::uint8_t attr;
        ColorDepth depth;
        const colors::Palette* palette;
        Bit7 bit7;
        CellLook look;
    } const cases[] = {
        {"vga white on blue", 0x1F, ColorDepth::Direct, &kVga, Bit7::Blink, {0xFFFFFF, 0x0000AA, o, o, o, o, o}},
        {"vga brown on black", 0x06, ColorDepth::Direct, &kVga, Bit7::Blink, {0xAA5500, 0x000100, o, o, o, o, o}},
        {"vga blinking", 0x9E, ColorDepth::Direct, &kVga, Bit7::Blink, {0xFFFF55, 0x0000AA, o, o, X, o, o}},
        {"vga bright background", 0x9E, ColorDepth::Direct, &kVga, Bit7::Bright, {0xFFFF55, 0x5555FF, o, o, o, o, o}},
        {"vga white background", 0xF0, ColorDepth::Direct, &kVga, Bit7::Bright, {0x000100, 0xFFFFFF, o, o, o, o, o}},
        {"amber white on blue", 0x1F, ColorDepth::Direct, &kAmber, Bit7::Blink, {0xFFB000, 0x301D00, o, o, o, o, o}},
        {"amber light gray on black", 0x07, ColorDepth::Direct, &kAmber, Bit7::Blink, {0xAA7400, 0x000100, o, o, o, o, o}},
        {"vga on 256", 0x1F, ColorDepth::Xterm256, &kVga, Bit7::Blink, {231, 19, o, o, o, o, o}},
        {"amber on 256", 0x1F, ColorDepth::Xterm256, &kAmber, Bit7::Blink, {214, 234, o, o, o, o, o}},
        {"amber light gray on 256", 0x07, ColorDepth::Xterm256, &kAmber, Bit7::Blink, {136, 16, o, o, o, o, o}},
        {"256 bright background", 0xF0, ColorDepth::Xterm256, &kVga, Bit7::Bright, {16, 231, o, o, o, o, o}},
        {"256 blinking", 0xF0, ColorDepth::Xterm256, &kVga, Bit7::Blink, {16, 248, o, o, X, o, o}},
        {"16 ignores the palette", 0x1F, ColorDepth::Sixteen, &kAmber, Bit7::Blink, {15, 4, o, o, o, o, o}},
        {"16 bright background", 0x9E, ColorDepth::Sixteen, &kVga, Bit7::Bright, {11, 12, o, o, o, o, o}},
        {"8 bright background falls to its dark half", 0x9E, ColorDepth::Eight, &kVga, Bit7::Bright,
         {3, 4, X, o, o, o, o}},
        {"mono bright light gray background", 0xF0, ColorDepth::Mono, &kVga, Bit7::Bright, {-1, -1, o, X, o, X, o}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_look(look_of(c.attr, Showing{c.depth, c.palette, c.bit7, Vision::Normal, terminal::kOfferAll}), c.look);
    }
}

TEST(Colors, TheSimulationReachesDirectAnd256ButNotTheAnsiColors) {
    // Red and Green through protanopia: #3C3C05 and #A1A100, the 256's nearest 235 (the grey 26) and 142 (AF AF 00).
    const Showing direct{ColorDepth::Direct, &kVga, Bit7::Blink, Vision::Protanopia, terminal::kOfferAll};
    expect_look(look_of(0x24, direct), {0x3C3C05, 0xA1A100, o, o, o, o, o});
    const Showing xterm{ColorDepth::Xterm256, &kVga, Bit7::Blink, Vision::Protanopia, terminal::kOfferAll};
    expect_look(look_of(0x24, xterm), {235, 142, o, o, o, o, o});
    const Showing ansi{ColorDepth::Sixteen, &kVga, Bit7::Blink, Vision::Protanopia, terminal::kOfferAll};
    expect_look(look_of(0x24, ansi), {1, 2, o, o, o, o, o});
}

TEST(Colors, The256ChoiceIsTheNearestOfTheCubeAndTheGreys) {
    struct Case {
        std::uint32_t rgb;
        short index;
    } const cases[] = {
        {0xFFB000, 214},  // amber white: the cube's FF AF 00
        {0x301D00, 234},  // amber blue: nearer the grey 1C than any cube entry
        {0x33FF33, 83},   // green white
        {0x1EAA1E, 34},
        {0xDFDFDF, 253},  // a grey between the cube's D7 and FF
        {0x0000AA, 19},   // VGA blue: 0000AF, close but not exact
        {0x000000, 16},
    };
    for (const Case& c : cases) {
        const short index = terminal::nearest_xterm_index(colors::rgb_of(c.rgb));
        EXPECT_EQ(index, c.index) << std::hex << c.rgb;
        // Nothing of the 240 is nearer.
        const colors::Rgb want = colors::rgb_of(c.rgb);
        auto distance = [&](colors::Rgb x) {
            return (x.r - want.r) * (x.r - want.r) + (x.g - want.g) * (x.g - want.g) + (x.b - want.b) * (x.b - want.b);
        };
        for (short i = 16; i < 256; ++i)
            EXPECT_GE(distance(terminal::xterm_rgb(i)), distance(terminal::xterm_rgb(index))) << std::hex << c.rgb << " " << i;
    }
    EXPECT_EQ(terminal::xterm_rgb(19), colors::rgb_of(0x0000AF));
    EXPECT_EQ(terminal::xterm_rgb(232), colors::rgb_of(0x080808));
    EXPECT_EQ(terminal::xterm_rgb(255), colors::rgb_of(0xEEEEEE));
}

TEST(Colors, DirectColorNumbersBelowEightAreTheTerminalsOwnSoBlackMovesOffThem) {
    EXPECT_EQ(terminal::direct_color_number(colors::rgb_of(0x000000)), 0x000100);
    EXPECT_EQ(terminal::direct_color_number(colors::rgb_of(0x000007)), 0x000107);
    EXPECT_EQ(terminal::direct_color_number(colors::rgb_of(0x000008)), 0x000008);
    EXPECT_EQ(terminal::direct_color_number(colors::rgb_of(0xAA5500)), 0xAA5500);
}

TEST(Colors, ACountOfColorsGivesItsDepth) {
    EXPECT_EQ(terminal::depth_for_colors(0), ColorDepth::Mono);
    EXPECT_EQ(terminal::depth_for_colors(7), ColorDepth::Mono);
    EXPECT_EQ(terminal::depth_for_colors(8), ColorDepth::Eight);
    EXPECT_EQ(terminal::depth_for_colors(15), ColorDepth::Eight);
    EXPECT_EQ(terminal::depth_for_colors(16), ColorDepth::Sixteen);
    EXPECT_EQ(terminal::depth_for_colors(255), ColorDepth::Sixteen);
    EXPECT_EQ(terminal::depth_for_colors(256), ColorDepth::Xterm256);
    EXPECT_EQ(terminal::depth_for_colors(1 << 24), ColorDepth::Xterm256);  // a count alone is never direct
}

}  // namespace

namespace {

TEST(Colors, ALookTableSharingItsNearestColoursGivesTheLooksOfSearchingEachAlone) {
    // One search cache through every palette, both bit-7 modes and every
    // simulation, far past the colours it keeps: each look as if found alone.
    terminal::NearestXterm shared;
    for (const std::string_view name : colors::kPaletteNames)
        for (const Bit7 bit7 : {Bit7::Blink, Bit7::Bright})
            for (int v = 0; v < static_cast<int>(std::size(colors::kVisionNames)); ++v) {
                const Showing showing{ColorDepth::Xterm256, colors::named_palette(name), bit7,
                                      colors::Simulation(static_cast<Vision>(v)), terminal::kOfferAll};
                for (int attr = 0; attr < 256; ++attr) {
                    const auto a = static_cast<std::uint8_t>(attr);
                    const CellLook got = look_of(a, showing, shared), alone = look_of(a, showing);
                    ASSERT_TRUE(got.fg == alone.fg && got.bg == alone.bg)
                        << name << " " << colors::kVisionNames[v] << " attr " << attr << ": " << got.fg << " on "
                        << got.bg << ", alone " << alone.fg << " on " << alone.bg;
                }
            }
}

}  // namespace
