#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/colors.h"

namespace {

using terminal::CellLook;
using terminal::look_of_attribute;

struct LookCase {
    std::uint8_t attr;
    int colors;
    CellLook look;  // fg, bg, bold, blink, reverse
};

const LookCase kLooks[] = {
    // 256 colours: the xterm palette, bright colours as colours of their own.
    {0x30, 256, {16, 37, false, false, false}},   // black on cyan
    {0x17, 256, {248, 19, false, false, false}},  // light gray on blue
    {0x4E, 256, {227, 124, false, false, false}}, // yellow on red
    {0x0F, 256, {231, 16, false, false, false}},  // white on black
    {0x78, 256, {240, 248, false, false, false}}, // dark gray on light gray
    {0x6D, 256, {207, 130, false, false, false}}, // light magenta on brown
    {0x59, 256, {63, 127, false, false, false}},  // light blue on magenta
    {0x2A, 256, {83, 34, false, false, false}},   // light green on green
    {0x0B, 256, {87, 16, false, false, false}},   // light cyan on black
    {0x0C, 256, {203, 16, false, false, false}},  // light red on black
    {0x9E, 256, {227, 19, false, true, false}},   // blinking yellow on blue
    {0xF0, 256, {16, 248, false, true, false}},   // blink bit never brightens the background
    // 16 colours: ANSI order, bright foregrounds as the bright eight.
    {0x30, 16, {0, 6, false, false, false}},
    {0x17, 16, {7, 4, false, false, false}},
    {0x4E, 16, {11, 1, false, false, false}},
    {0x1F, 16, {15, 4, false, false, false}},
    {0x08, 16, {8, 0, false, false, false}},
    {0x69, 16, {12, 3, false, false, false}},
    {0xCA, 16, {10, 1, false, true, false}},
    // 8 colours: the bright half as bold.
    {0x30, 8, {0, 6, false, false, false}},
    {0x4E, 8, {3, 1, true, false, false}},
    {0x1F, 8, {7, 4, true, false, false}},
    {0x5D, 8, {5, 5, true, false, false}},
    {0x8C, 8, {1, 0, true, true, false}},
    {0x08, 8, {0, 0, true, false, false}},    // dark gray: the first of the bright half
    // No colours: bright text bold, a lit background reversed.
    {0x07, 0, {-1, -1, false, false, false}},
    {0x0F, 0, {-1, -1, true, false, false}},
    {0x70, 0, {-1, -1, false, false, true}},
    {0x1E, 0, {-1, -1, true, false, true}},
    {0x87, 0, {-1, -1, false, true, false}},
    {0x78, 0, {-1, -1, true, false, true}},   // dark gray on light gray
};

TEST(Colors, AttributeLooksForEachColorCount) {
    for (const LookCase& c : kLooks) {
        const CellLook look = look_of_attribute(c.attr, c.colors);
        SCOPED_TRACE(testing::Message() << "attr 0x" << std::hex << int{c.attr} << std::dec
                                        << " with " << c.colors << " colours");
        EXPECT_EQ(look.fg, c.look.fg);
        EXPECT_EQ(look.bg, c.look.bg);
        EXPECT_EQ(look.bold, c.look.bold);
        EXPECT_EQ(look.blink, c.look.blink);
        EXPECT_EQ(look.reverse, c.look.reverse);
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
