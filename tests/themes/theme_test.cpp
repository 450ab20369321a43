/*
 * Runs theme texts through the parser and attribute bytes through the formatter, and compares the
 * results exactly. An attribute byte holds the foreground in its low four bits, the background in
 * the next three and blink in bit 7, so 0x3E is Yellow on Cyan. parse_theme returns its errors and
 * fills the Theme only if there are none. A Theme may leave items unset, while an ItemAttrs has a
 * byte for each, which is why formatted text names every item. The last test joins both halves by
 * parsing what was formatted.
 */
#include "themes/theme.h"

#include "colorblock/items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using themes::ItemAttrs;
using themes::Theme;
using themes::ThemeError;

// Item indexes, in colorblock::color_items order.
constexpr int kBlocked = 0, kError = 1, kText = 2, kStatus = 3, kBox = 5, kPopup = 6,
              kSelected = 8, kEof = 9;

// Joins the errors in the order they came, one "line: reason" per line, so a whole list can be
// compared as one string. No errors give "", and a failed comparison prints the messages
// themselves.
std::string errors_text(const std::vector<ThemeError>& errors) {
    std::string out;
    for (const ThemeError& e : errors) out += std::to_string(e.line) + ": " + e.reason + "\n";
    return out;
}

// Each row lists only the items its text names; the others must come out unset. "Light Cyan on
// Blue blink" is 0x0B + 0x10 + 0x80 = 0x9B, and the single digit in 0x7 means 0x07.
TEST(ThemeParse, SoundThemesSetWhatTheyNameAndNothingElse) {
    // A \x escape takes in every hex digit that follows it. The texts here go on with T, S or #
    // after \xBF; one that began with a digit or A to F would need its string literal split.
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::pair<int, std::uint8_t>> set;
    } cases[] = {
        {"empty", "", {}},
        {"only comments and blank lines", "# mine\n\n   \t\n# Text area = Red on Blue\n", {}},
        {"one item", "Text area = White on Black\n", {{kText, 0x0F}}},
        {"no newline at the end", "Status line = Yellow on Cyan", {{kStatus, 0x3E}}},
        {"case and runs of blanks", "  bLoCkEd    TEXT=light   GRAY  ON\tblue  \n", {{kBlocked, 0x17}}},
        {"two-word names", "EOF line/indicator = Light Magenta on Light Gray\n", {{kEof, 0x7D}}},
        {"blink sets bit 7", "Box borders = Light Cyan on Blue blink\n", {{kBox, 0x9B}}},
        {"BLINK in any case", "Box borders = White on Black BLINK\n", {{kBox, 0x8F}}},
        {"the attribute byte", "Popup windows = 0x3f\nError messages = 0XA0\n",
         {{kPopup, 0x3F}, {kError, 0xA0}}},
        {"one hex digit", "Popup windows = 0x7\n", {{kPopup, 0x07}}},
        {"comment after the colors", "Selected menu items = Yellow on Red # as Tarn ships\n",
         {{kSelected, 0x4E}}},
        {"CRLF line ends", "Text area = Black on Light Gray\r\nStatus line = 0x70\r\n",
         {{kText, 0x70}, {kStatus, 0x70}}},
        // As an editor on Windows saves it; once refused as an unknown item.
        {"a UTF-8 byte-order mark first", "\xEF\xBB\xBFText area = White on Black\n", {{kText, 0x0F}}},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF# mine\r\nStatus line = 0x70\r\n", {{kStatus, 0x70}}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so no row sees what another one set.
        Theme theme;
        theme[kError] = 0x55;  // a sound theme replaces all that was there
        const auto errors = themes::parse_theme(c.text, theme);
        EXPECT_EQ(errors_text(errors), "") << c.what;
        Theme expected{};
        for (const auto& [item, attr] : c.set) expected[item] = attr;
        // Compares unset items too. The 0x55 must be gone even after an empty text, and in the row
        // that names Error messages it must have become 0xA0.
        EXPECT_EQ(theme, expected) << c.what;
    }
}

// Messages are compared word for word, so a change of wording in the parser needs the table
// changed with it. Backgrounds stop at Light Gray because they have three bits, 0 to 7.
TEST(ThemeParse, EachKindOfErrorIsReportedWithItsLineNumber) {
    // Some rules the rows fix: a name counts as used even if its colors were bad, a repeat is
    // reported on the later line, and a quoted text is cut after 40 characters with "..." added.
    // Of two byte-order marks the first is dropped and the second becomes part of the item name.
    struct Case {
        const char* what;
        const char* text;
        const char* errors;
    } cases[] = {
        {"unknown item", "# mine\nWindow frame = White on Blue\n",
         "2: unknown item 'Window frame'\n"},
        {"an unavailable item", "Messages = White on Blue\n", "1: unknown item 'Messages'\n"},
        {"a padded menu text is still the name", "  Text   area   = White on Blue\n", ""},
        {"unknown foreground", "Text area = Pink on Blue\n", "1: unknown color 'Pink'\n"},
        {"unknown background", "\n\nText area = White on Mauve\n", "3: unknown color 'Mauve'\n"},
        {"a foreground color as background", "Text area = Black on Yellow\n",
         "1: 'Yellow' is not a background color (Black to Light Gray)\n"},
        {"the first color that is not a background", "Text area = Black on dark   gray\n",
         "1: 'Dark Gray' is not a background color (Black to Light Gray)\n"},
        {"named twice", "Text area = White on Blue\nStatus line = 0x70\n\ntext AREA = 0x1F\n",
         "4: 'Text area' is named twice (first on line 1)\n"},
        {"named twice, the first with bad colors", "Text area = Pink on Blue\nText area = 0x1F\n",
         "1: unknown color 'Pink'\n2: 'Text area' is named twice (first on line 1)\n"},
        {"no equals sign", "Text area White on Blue\n",
         "1: expected NAME = FOREGROUND on BACKGROUND, not 'Text area White on Blue'\n"},
        {"no name", "= White on Blue\n", "1: no item name before '='\n"},
        {"no colors", "Text area =   # later\n", "1: no colors after '='\n"},
        {"no on", "Text area = White Blue\n",
         "1: expected FOREGROUND on BACKGROUND, not 'White Blue'\n"},
        {"runs of blanks are one in the message", "Text area =  White\t\tBlue \n",
         "1: expected FOREGROUND on BACKGROUND, not 'White Blue'\n"},
        {"on glued to a color", "Text area = White onBlue\n",
         "1: expected FOREGROUND on BACKGROUND, not 'White onBlue'\n"},
        {"no foreground", "Text area = on Blue\n", "1: no foreground color before 'on'\n"},
        {"no background", "Text area = White on\n", "1: no background color after 'on'\n"},
        {"blink alone", "Text area = White on blink\n", "1: no background color after 'on'\n"},
        {"blink on the foreground", "Text area = White blink on Blue\n",
         "1: unknown color 'White blink'\n"},
        {"a second on", "Text area = White on Blue on Red\n", "1: unknown color 'Blue on Red'\n"},
        {"byte too long", "Text area = 0x100\n",
         "1: '0x100' is not an attribute byte (0x00 to 0xFF)\n"},
        // Past any integer: an error, and no overflow on the way (the sanitizer build stops at one).
        {"a number past 32 bits", "Text area = 0x123456789\n",
         "1: '0x123456789' is not an attribute byte (0x00 to 0xFF)\n"},
        {"a number past 64 bits", "\nStatus line = 0xFFFFFFFFFFFFFFFFFFFFFFFF\n",
         "2: '0xFFFFFFFFFFFFFFFFFFFFFFFF' is not an attribute byte (0x00 to 0xFF)\n"},
        {"no hex digits", "Text area = 0x\n", "1: '0x' is not an attribute byte (0x00 to 0xFF)\n"},
        {"not hex", "Text area = 0x1G\n", "1: '0x1G' is not an attribute byte (0x00 to 0xFF)\n"},
        {"decimal", "Text area = 31\n", "1: expected FOREGROUND on BACKGROUND, not '31'\n"},
        {"control bytes are shown, not sent", "Te\x1b[2Jxt = 0x1F\n",
         "1: unknown item 'Te\\x1B[2Jxt'\n"},
        // Only at the start of the file is it the mark, and only whole.
        {"a byte-order mark on a later line", "Text area = 0x1F\n\xEF\xBB\xBFStatus line = 0x70\n",
         "2: unknown item '\\xEF\\xBB\\xBFStatus line'\n"},
        {"half a byte-order mark", "\xEF\xBBText area = 0x1F\n", "1: unknown item '\\xEF\\xBBText area'\n"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFText area = 0x1F\n",
         "1: unknown item '\\xEF\\xBB\\xBFText area'\n"},
        {"a long text is cut", "Text area = 0123456789012345678901234567890123456789ABCDEF\n",
         "1: expected FOREGROUND on BACKGROUND, not '0123456789012345678901234567890123456789...'\n"},
        {"every bad line, in order", "Text area = Pink on Blue\nfoo\nStatus line = 0x70\nBar = 1\n",
         "1: unknown color 'Pink'\n"
         "2: expected NAME = FOREGROUND on BACKGROUND, not 'foo'\n"
         "4: unknown item 'Bar'\n"},
    };
    for (const Case& c : cases) {
        Theme theme{};
        // A mark in the item most rows name, so that a parser writing as it reads would be caught.
        theme[kText] = 0x42;
        const auto errors = themes::parse_theme(c.text, theme);
        EXPECT_EQ(errors_text(errors), c.errors) << c.what;
        // One row, the padded name, is sound and expects no errors. It rightly changes Text area
        // to 0x1F, so it must skip the comparison below.
        if (!errors.empty()) {
            // A theme with errors sets nothing.
            Theme untouched{};
            untouched[kText] = 0x42;
            // The last row has a sound line, Status line = 0x70, between bad ones, and even that
            // must not be set.
            EXPECT_EQ(theme, untouched) << c.what;
        }
    }
}

TEST(ThemeFormat, TheItemsComeInTheMenuOrderInTheirOwnNames) {
    // These stand in item order, the output in menu order. The last byte, 0x77 at index 9, is the
    // EOF line and is printed sixth; 0x9B at index 5 then comes seventh, with " blink" for its bit
    // 7.
    const ItemAttrs attrs = {0x1E, 0x4E, 0x0F, 0x3E, 0x0A, 0x9B, 0x1F, 0x1F, 0x4E, 0x77};
    EXPECT_EQ(themes::format_theme(attrs),
              "Blocked text = Yellow on Blue\n"
              "Error messages = Yellow on Red\n"
              "Text area = White on Black\n"
              "Status line = Yellow on Cyan\n"
              "Cursor line = Light Green on Black\n"
              "EOF line/indicator = Light Gray on Light Gray\n"
              "Box borders = Light Cyan on Blue blink\n"
              "Popup windows = White on Blue\n"
              "Menu items = White on Blue\n"
              "Selected menu items = Yellow on Red\n");
}

TEST(ThemeFormat, EveryByteOfEveryItemSurvivesFormatThenParse) {
    // Covers all pairs of foreground and background, with and without blink, for each item.
    for (int value = 0; value < 256; ++value) {
        // The cast below wraps at 256: value 250 gives item 1 the byte 287 - 256 = 31. As 37 is
        // odd, the items' bytes stay different after wrapping.
        ItemAttrs attrs{};
        // Each item its own byte, so a mix-up of items shows too.
        for (int i = 0; i < themes::kThemeItems; ++i)
            attrs[i] = static_cast<std::uint8_t>(value + 37 * i);
        Theme theme{};
        const auto errors = themes::parse_theme(themes::format_theme(attrs), theme);
        // Stops at the first value that fails, since nothing would be set to compare.
        ASSERT_EQ(errors_text(errors), "") << "value " << value;
        for (int i = 0; i < themes::kThemeItems; ++i) {
            // Must come before the next line, which reads the optional without asking whether it
            // holds a byte.
            ASSERT_TRUE(theme[i].has_value()) << "value " << value << ", item " << i;
            EXPECT_EQ(*theme[i], attrs[i]) << "value " << value << ", item " << i;
        }
    }
}

}  // namespace
