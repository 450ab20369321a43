#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/glyphs.h"

namespace {

struct BoxCase {
    std::uint8_t ch;
    char piece;  // acsc letter of the line-drawing piece
    char ascii;
    const char* name;
};

// Single, double and mixed lines share one piece, since acsc has a single line style here. Only
// ASCII keeps some of the difference: 0xC4 and 0xCD both give 'q', but '-' and '='.
const BoxCase kBoxes[] = {
    {0xC4, 'q', '-', "single horizontal"}, {0xCD, 'q', '=', "double horizontal"},
    {0xB3, 'x', '|', "single vertical"},   {0xBA, 'x', '|', "double vertical"},
    {0xDA, 'l', '+', "single upper left"}, {0xC9, 'l', '+', "double upper left"},
    {0xBF, 'k', '+', "single upper right"},{0xBB, 'k', '+', "double upper right"},
    {0xC0, 'm', '+', "single lower left"}, {0xC8, 'm', '+', "double lower left"},
    {0xD9, 'j', '+', "single lower right"},{0xBC, 'j', '+', "double lower right"},
    {0xD5, 'l', '+', "single-double upper left"}, {0xD6, 'l', '+', "double-single upper left"},
    {0xC3, 't', '+', "left tee"},          {0xCC, 't', '+', "double left tee"},
    {0xC7, 't', '+', "mixed left tee"},    {0xB4, 'u', '+', "right tee"},
    {0xB9, 'u', '+', "double right tee"},  {0xC2, 'w', '+', "top tee"},
    {0xCB, 'w', '+', "double top tee"},    {0xC1, 'v', '+', "bottom tee"},
    {0xCA, 'v', '+', "double bottom tee"}, {0xC5, 'n', '+', "cross"},
    {0xCE, 'n', '+', "double cross"},      {0xB0, 'a', '#', "light shade"},
    {0xB1, 'a', '#', "medium shade"},      {0xB2, 'a', '#', "dark shade"},
    {0xDB, '0', '#', "full block"},
};

TEST(Glyphs, BoxCharactersFallBackToLineDrawing) {
    for (const BoxCase& c : kBoxes) {
        EXPECT_EQ(terminal::line_drawing_fallback(c.ch), c.piece) << c.name;
        EXPECT_EQ(terminal::ascii_fallback(c.ch), c.ascii) << c.name;
    }
}

TEST(Glyphs, PrintableAsciiIsItselfAndNeedsNoPiece) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        const auto ch = static_cast<std::uint8_t>(c);
        EXPECT_EQ(terminal::ascii_fallback(ch), static_cast<char>(c));
        // A zero letter means there is no piece, so the character can be written as it is.
        EXPECT_EQ(terminal::line_drawing_fallback(ch), '\0') << c;
    }
}

TEST(Glyphs, EveryCharacterHasAPrintableAsciiLookAlike) {
    // The range takes in the control codes below 0x20 and 0x7F, which would move the cursor or
    // worse if they reached the terminal raw. Where char is signed, a result above 0x7F is
    // negative and fails the lower bound.
    for (int c = 0; c < 256; ++c) {
        const char look = terminal::ascii_fallback(static_cast<std::uint8_t>(c));
        EXPECT_GE(look, 0x20) << c;
        EXPECT_LE(look, 0x7E) << c;
    }
}

TEST(Glyphs, AccentedLettersLookLikeTheirLetter) {
    const struct { std::uint8_t ch; char ascii; } letters[] = {
        {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'}, {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA4, 'n'}, {0xA5, 'N'},
    };
    for (const auto& l : letters) EXPECT_EQ(terminal::ascii_fallback(l.ch), l.ascii) << int{l.ch};
}

}  // namespace
