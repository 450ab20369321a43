// The pictures of the screen: the SVG in the VGA's colors that the README's
// pictures and --picture share, the MDA's styles in each form, and the form
// a file's name asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "colors/palette.h"
#include "preview/picture.h"
#include "screenkit/screenkit.h"

namespace {

using Screen = preview::Picture;

// In the VGA's colors, bit 7 as blink: the README's pictures.
std::string render_svg(const Screen& screen, const std::string& title) {
    // The tests of MDA styles call the three-argument preview::render_svg themselves, so a change
    // of colors here reaches only the tests in the VGA's colors.
    return preview::render_svg(screen, title, preview::vga_colors());
}

// Covers the whole picture with one attribute, so that whatever a test puts on top is the only
// difference. With the default blank only backgrounds show, and a count of text elements starts
// from zero.
Screen filled(std::uint8_t attr, std::uint8_t ch = ' ') {
    Screen s;
    for (auto& row : s.cells)
        for (auto& cell : row) cell = screenkit::Cell{ch, attr};
    return s;
}

// Row and column count from 1, the cells from 0. Nothing is clipped: the text must end by column
// 80, as " z" from column 79 just does. strlen finds the end, so a 0x00 character cannot be put
// this way; filled can supply it.
void put(Screen& s, int row, int col, const char* text, std::uint8_t attr) {
    for (std::size_t i = 0; i < std::strlen(text); ++i)
        s.cells[row - 1][col - 1 + static_cast<int>(i)] =
            screenkit::Cell{static_cast<std::uint8_t>(text[i]), attr};
}

// Counts matches that do not overlap, since each search resumes after the whole needle: four
// blanks hold two pairs, not three. The needle must not be empty, or the search would find the
// same place forever.
std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Indexed by the attribute's low four bits for a foreground and by bits 4-6 for a background, so
// backgrounds use the first eight alone. Entry 6 is the VGA's brown, with half the green that a
// plain dark yellow would have.
const char* const kExpectedPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

TEST(Svg, AnEmptyScreenIsOneRectangleAndNoText) {
    // 0x1F is white on blue, and only the blue can show on blanks. A cell is 10 wide and 20 high,
    // so 80 columns by 25 rows give the 800 by 500 expected below.
    const std::string svg = render_svg(filled(0x1F), "empty");
    EXPECT_EQ(count(svg, "<rect"), 1u);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"800\" height=\"500\" fill=\"#0000AA\"/>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(count(svg, "<text"), 0u);
    // rfind from position 0 can match only at the very start, so this checks that the declaration
    // opens the file, with no byte before it.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("width=\"800\" height=\"500\" viewBox=\"0 0 800 500\""), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(Svg, EachForegroundHasItsVgaColor) {
    for (int fg = 0; fg < 16; ++fg) {
        // Black text goes on light gray (0x70), because on the black ground the other colors use
        // it would be the same color as its background.
        Screen s = filled(fg == 0 ? 0x70 : 0x00);
        put(s, 1, 1, "X", static_cast<std::uint8_t>((fg == 0 ? 0x70 : 0x00) | fg));
        const std::string svg = render_svg(s, "fg");
        // The text's y is its baseline, 16 below the top of its row: 16 in row 1, 36 in row 2.
        // textLength is 10 for each character, which holds the text to the cell grid whatever font
        // draws it.
        const std::string text = std::string("<text x=\"0\" y=\"16\" fill=\"") + kExpectedPalette[fg] +
                                 "\" textLength=\"10\">X</text>";
        EXPECT_NE(svg.find(text), std::string::npos) << "foreground " << fg << "\n" << svg;
    }
}

TEST(Svg, EachBackgroundHasItsVgaColorAndTheBlinkBitDoesNotBrightenIt) {
    // Steps of 16 walk the high half of the attribute with foreground 0. Both 0x10 and 0x90 must
    // give blue: (0x90 >> 4) & 7 is 1, as bit 7 means blink here and takes no part in the color.
    for (int attr = 0; attr < 256; attr += 16) {
        const Screen s = filled(static_cast<std::uint8_t>(attr));
        const std::string svg = render_svg(s, "bg");
        const std::string rect = std::string("width=\"800\" height=\"500\" fill=\"") +
                                 kExpectedPalette[(attr >> 4) & 7] + "\"/>";
        EXPECT_NE(svg.find(rect), std::string::npos) << "attribute " << attr << "\n" << svg;
    }
    // The sample's Box borders: light cyan on blue, blinking.
    Screen s = filled(0x07);
    // 0x9B is the blink bit, background 1 and foreground 11. Row 2, column 3 puts the rectangle at
    // x 20, y 20, and two cells make it 20 wide.
    put(s, 2, 3, "AB", 0x9B);
    const std::string svg = render_svg(s, "blink");
    EXPECT_NE(svg.find("<rect x=\"20\" y=\"20\" width=\"20\" height=\"20\" fill=\"#0000AA\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text x=\"20\" y=\"36\" fill=\"#55FFFF\" class=\"blink\" textLength=\"20\">AB</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<style>.blink{animation:blink"), std::string::npos) << "blinking text blinks";
    // The style rule is written only when some text uses it, so the blink bit alone on a screen of
    // blanks must not bring it in.
    EXPECT_EQ(render_svg(filled(0x9B), "blank").find("<style>"), std::string::npos) << "blinking blanks show nothing";
}

TEST(Svg, MarkupCharactersAreEscaped) {
    Screen s = filled(0x07);
    put(s, 1, 1, "a&b<c>d", 0x07);
    // The title and the cells' text are checked separately, as they come from different inputs and
    // each can hold markup characters.
    const std::string svg = render_svg(s, "Tom & <Jerry>");
    EXPECT_NE(svg.find(">a&amp;b&lt;c&gt;d</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>Tom &amp; &lt;Jerry&gt;</title>"), std::string::npos) << svg;
    // Every < and & left in the file starts markup or an entity.
    for (std::size_t at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1))
        EXPECT_TRUE(svg.compare(at, 5, "&amp;") == 0 || svg.compare(at, 4, "&lt;") == 0 ||
                    svg.compare(at, 4, "&gt;") == 0)
            << svg.substr(at, 8);
}

TEST(Svg, Cp437CharactersBecomeTheirUnicodeGlyphs) {
    Screen s = filled(0x07);
    // The bytes are code page 437: three box-drawing characters, 0x01, which is a smiling face
    // there and not a control code, and the full block. The SVG must hold them as UTF-8, since its
    // declaration says so.
    put(s, 1, 1, "\xD5\xCD\xB8\x01\xDB", 0x07);
    const std::string svg = render_svg(s, "cp437");
    EXPECT_NE(svg.find(">╒═╕☺█</text>"), std::string::npos) << svg;
}

TEST(Svg, BlanksShowNoTextWhateverTheirForeground) {
    // Three characters count as blank: 0x00 fills the screen here, and 0xFF and the space are put
    // on it. Their red background still needs a rectangle, but their bright red foreground must
    // produce no text.
    Screen s = filled(0x07, 0x00);
    put(s, 3, 1, "\xFF \xFF", 0x4C);
    const std::string svg = render_svg(s, "blanks");
    EXPECT_EQ(count(svg, "<text"), 0u) << svg;
}

// A blank between two characters stays in their run, whatever its
// foreground; two blanks or more end it, and the next run starts on its own
// cell, so a renderer has no run of spaces to collapse.
TEST(Svg, OneTextPerRunOfOneForegroundASingleBlankIncluded) {
    Screen s = filled(0x07);
    put(s, 1, 3, "ab cd", 0x07);
    // Indexes from 0: this is row 1, column 5. Were the blank's foreground compared like a
    // letter's, "ab cd" would break into separate runs.
    s.cells[0][4].attr = 0x0C;  // the blank between differs in foreground but shows nothing
    put(s, 2, 3, "ab", 0x07);
    put(s, 2, 5, "cd", 0x0E);
    // From column 3, "ab" takes columns 3-4, "cd" 7-8 and "ef" 12-13, so the runs start at x 20,
    // 60 and 110, ten times the column less one.
    put(s, 3, 3, "ab  cd   ef", 0x07);
    s.cells[2][4].ch = 0xFF;  // a blank of another character
    // Space, 0xFF and space make three blanks between the letters, so "b" in column 5 starts a run
    // of its own at x 40.
    put(s, 4, 1, "a \xFF b", 0x07);
    // The leading blank must not join the run: "z" starts at x 790, its own cell, in the last
    // column.
    put(s, 4, 79, " z", 0x07);
    const std::string svg = render_svg(s, "runs");
    const char* const texts[] = {
        "<text x=\"20\" y=\"16\" fill=\"#AAAAAA\" textLength=\"50\">ab cd</text>",
        "<text x=\"20\" y=\"36\" fill=\"#AAAAAA\" textLength=\"20\">ab</text>",
        "<text x=\"40\" y=\"36\" fill=\"#FFFF55\" textLength=\"20\">cd</text>",
        "<text x=\"20\" y=\"56\" fill=\"#AAAAAA\" textLength=\"20\">ab</text>",
        "<text x=\"60\" y=\"56\" fill=\"#AAAAAA\" textLength=\"20\">cd</text>",
        "<text x=\"110\" y=\"56\" fill=\"#AAAAAA\" textLength=\"20\">ef</text>",
        "<text x=\"0\" y=\"76\" fill=\"#AAAAAA\" textLength=\"10\">a</text>",
        "<text x=\"40\" y=\"76\" fill=\"#AAAAAA\" textLength=\"10\">b</text>",
        "<text x=\"790\" y=\"76\" fill=\"#AAAAAA\" textLength=\"10\">z</text>",
    };
    for (const char* text : texts) EXPECT_NE(svg.find(text), std::string::npos) << text << "\n" << svg;
    // The exact count catches what the searches above cannot: an extra text element, such as one
    // for a blank.
    EXPECT_EQ(count(svg, "<text"), std::size(texts)) << svg;
    // This searches the whole file, so the markup may not be indented by two spaces either.
    EXPECT_EQ(count(svg, "  "), 0u) << "no text holds two blanks in a row";
    // The blank with its own foreground keeps the one background: no extra rectangle.
    EXPECT_EQ(count(svg, "<rect"), 1u) << svg;
}

TEST(Svg, RunsOfOneBackgroundMergeAlongRowsAndDownColumns) {
    Screen s = filled(0x00);
    for (int row = 5; row <= 7; ++row)
        for (int col = 11; col <= 20; ++col) s.cells[row - 1][col - 1].attr = 0x40;
    // 0xC7 differs from 0x40 in foreground and in bit 7, yet (0xC7 >> 4) & 7 is 4, the same red.
    // Merging must compare the color shown and not the raw attribute, or this cell would split the
    // rectangle.
    s.cells[5][14].attr = 0xC7;  // row 6, column 15: red too (blink bit set)
    const std::string svg = render_svg(s, "merge");
    // Columns 11-20 span x 100 to 200 and rows 5-7 span y 80 to 140, one rectangle for thirty
    // cells.
    EXPECT_NE(svg.find("<rect x=\"100\" y=\"80\" width=\"100\" height=\"60\" fill=\"#AA0000\"/>"),
              std::string::npos)
        << svg;
    // Black: the full rows above, the columns either side, the full rows below.
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"800\" height=\"80\" fill=\"#000000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"80\" width=\"100\" height=\"60\" fill=\"#000000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"200\" y=\"80\" width=\"600\" height=\"60\" fill=\"#000000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"140\" width=\"800\" height=\"360\" fill=\"#000000\"/>"),
              std::string::npos);
    // The red one and the four black ones around it: the screen is tiled with no piece left over.
    EXPECT_EQ(count(svg, "<rect"), 5u) << svg;
}

TEST(Svg, TheSameScreenGivesTheSameBytes) {
    Screen s = filled(0x1E);
    put(s, 12, 30, "status line", 0x70);
    // Both renders run in one process, so a counter or other state carried from the first into the
    // second would show as a difference.
    EXPECT_EQ(render_svg(s, "same"), render_svg(s, "same"));
}

// Each row one attribute; on an MDA monitor the picture forms draw its
// style: the phosphor's levels, blink, and underline as underline.
TEST(Picture, AnMdaMonitorsStylesInEachForm) {
    const colors::Palette& mda = *colors::named_palette("mda");
    // Written as decimal red;green;blue, ready to go straight into the 38;2 and 48;2 parameters of
    // the escapes.
    const std::string off = "0;0;0", normal = "30;170;30", bright = "51;255;51";  // the green phosphor
    struct Case {
        std::uint8_t attr;
        colors::Bit7 bit7;
        std::string fg, bg;
        bool blink, underline;
    } const cases[] = {
        {0x00, colors::Bit7::Blink, off, off, false, false},     // blank
        {0x88, colors::Bit7::Blink, off, off, false, false},     // blank, bits 3 and 7 too
        {0x70, colors::Bit7::Blink, off, normal, false, false},  // reverse
        {0xF8, colors::Bit7::Blink, off, normal, true, false},
        {0xF0, colors::Bit7::Bright, off, bright, false, false},
        {0x01, colors::Bit7::Blink, normal, off, false, true},   // underline
        {0x89, colors::Bit7::Blink, bright, off, true, true},
        {0x07, colors::Bit7::Blink, normal, off, false, false},  // normal
        {0x8F, colors::Bit7::Bright, bright, off, false, false},
    };
    for (const Case& c : cases) {
        const Screen s = filled(c.attr, 'x');
        const preview::PictureColors colors{&mda, c.bit7, colors::Vision::Normal};
        const std::string what = std::to_string(c.attr) + (c.bit7 == colors::Bit7::Bright ? " bright" : "");
        const std::string sgr = preview::render_sgr(s, colors);
        // Each escape starts with 0, a reset, so no style carries over from the one before. Blink
        // comes before underline, then the two colors: 0x01 gives 0;4;38;2;30;170;30;48;2;0;0;0.
        const std::string lead = std::string("\x1b[0;") + (c.blink ? "5;" : "") + (c.underline ? "4;" : "") +
                                 "38;2;" + c.fg + ";48;2;" + c.bg + "m";
        // The message starts at the second character, leaving out the escape itself so that a
        // terminal prints the rest as plain text.
        EXPECT_EQ(sgr.rfind(lead, 0), 0u) << what << ": " << sgr.substr(1, 40);
        // A row of one attribute needs one escape, and each row sets its colors afresh, hence 25.
        EXPECT_EQ(count(sgr, lead), 25u) << what;
        const std::string svg = preview::render_svg(s, "mda", colors);
        // The underline is a rectangle one unit high across the row. The closing quote in the
        // needle keeps a height of 100 or the like from matching.
        EXPECT_EQ(count(svg, "height=\"1\""), c.underline ? 25u : 0u) << what;
        if (c.underline) {
            EXPECT_NE(svg.find("<rect x=\"0\" y=\"18\" width=\"800\" height=\"1\""), std::string::npos) << what;
        }
        const std::string html = preview::render_html(s, "mda", colors);
        EXPECT_EQ(count(html, ";text-decoration:underline\""), c.underline ? 25u : 0u) << what;
    }
}

// The text form at each depth in the escapes a terminal takes at it, with
// the screen's mapping: the palette's RGB, its nearest of xterm's 256, the
// ANSI colors whatever the palette (the bright half bold with eight), or the
// video attributes alone; auto, with no terminal to ask, as direct.
TEST(Picture, TheTextFormAtEachDepth) {
    using colors::Bit7;
    using D = colors::ColorDepth;
    // With several palettes the same 0x1F shows which depths consult them: amber changes the
    // direct and 256-color output but not the 16-color one.
    const colors::Palette* vga = &colors::vga_palette();
    const colors::Palette* amber = colors::named_palette("amber");
    const colors::Palette* mda = colors::named_palette("mda");
    // The ANSI colors swap red and blue against the VGA's order. With eight colors 0x4E has
    // background 4, red, so 41, and foreground 14, the bright half of 6, so 33 with the bold 1
    // before it.
    struct Case {
        const char* what;
        std::uint8_t attr;
        D depth;
        const colors::Palette* palette;
        Bit7 bit7;
        // The parameters after the leading 0, in the exact order written; empty where the reset
        // alone is the whole style.
        std::string sgr;
    } const cases[] = {
        {"direct", 0x1F, D::Direct, vga, Bit7::Blink, "38;2;255;255;255;48;2;0;0;170"},
        {"direct black", 0x07, D::Direct, vga, Bit7::Blink, "38;2;170;170;170;48;2;0;0;0"},
        {"auto", 0x1F, D::Auto, vga, Bit7::Blink, "38;2;255;255;255;48;2;0;0;170"},
        {"direct amber", 0x1F, D::Direct, amber, Bit7::Blink, "38;2;255;176;0;48;2;48;29;0"},
        {"direct blinking", 0x9E, D::Direct, vga, Bit7::Blink, "5;38;2;255;255;85;48;2;0;0;170"},
        {"256", 0x1F, D::Xterm256, vga, Bit7::Blink, "38;5;231;48;5;19"},
        {"256 amber", 0x1F, D::Xterm256, amber, Bit7::Blink, "38;5;214;48;5;234"},
        {"256 bright background", 0xF0, D::Xterm256, vga, Bit7::Bright, "38;5;16;48;5;231"},
        {"256 mda underline", 0x01, D::Xterm256, mda, Bit7::Blink, "4;38;5;34;48;5;16"},
        {"16", 0x1F, D::Sixteen, vga, Bit7::Blink, "97;44"},
        {"16 ignores the palette", 0x1F, D::Sixteen, amber, Bit7::Blink, "97;44"},
        {"16 dark", 0x30, D::Sixteen, vga, Bit7::Blink, "30;46"},
        {"16 bright background", 0x9E, D::Sixteen, vga, Bit7::Bright, "93;104"},
        {"16 blinking", 0xCA, D::Sixteen, vga, Bit7::Blink, "5;92;41"},
        {"8", 0x30, D::Eight, vga, Bit7::Blink, "30;46"},
        {"8 bright as bold", 0x4E, D::Eight, vga, Bit7::Blink, "1;33;41"},
        {"8 bright background falls to its dark half", 0x9E, D::Eight, vga, Bit7::Bright, "1;33;44"},
        {"8 blinking", 0x8C, D::Eight, vga, Bit7::Blink, "1;5;31;40"},
        {"mono normal", 0x07, D::Mono, vga, Bit7::Blink, ""},
        {"mono bright", 0x0F, D::Mono, vga, Bit7::Blink, "1"},
        {"mono dark", 0x08, D::Mono, vga, Bit7::Blink, "2"},
        {"mono on blue", 0x17, D::Mono, vga, Bit7::Blink, "4"},
        {"mono bar", 0x5E, D::Mono, vga, Bit7::Blink, "1;7"},
        {"mono on red", 0x4E, D::Mono, vga, Bit7::Blink, "1;4;7"},
        {"mono blinking", 0xCE, D::Mono, vga, Bit7::Blink, "1;5;4;7"},
        {"mono mda underline", 0x01, D::Mono, mda, Bit7::Blink, "4"},
    };
    for (const Case& c : cases) {
        const preview::PictureColors colors{c.palette, c.bit7, colors::Vision::Normal};
        const std::string sgr = preview::render_sgr(filled(c.attr, 'x'), colors, c.depth);
        const std::string lead = "\x1b[0" + (c.sgr.empty() ? "" : ";" + c.sgr) + "m";
        // The reset comes before the newline, so a row's background cannot spill past column 80 or
        // into the next line.
        const std::string row = lead + std::string(80, 'x') + "\x1b[0m\n";
        EXPECT_EQ(sgr.substr(0, sgr.find('\n') + 1), row) << c.what;
        EXPECT_EQ(count(sgr, row), 25u) << c.what;
        // The total length leaves room for 25 such rows and nothing else, before, between or after
        // them.
        EXPECT_EQ(sgr.size(), 25 * row.size()) << c.what;
    }
}

// The form is the name's last extension, in any case; "-" is text on standard output.
TEST(Picture, TheFormIsTheOneTheFileNameEndsIn) {
    using preview::PictureFormat;
    // No value means the name asks for no known form. Only the last extension of the last path
    // part counts, so "d.svg/x" has none and "a.svg." ends in an empty one, while ".svg" is
    // accepted with nothing before its dot.
    const struct {
        const char* file;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"-", PictureFormat::Sgr},
        {"a.svg", PictureFormat::Svg},
        {"A.SVG", PictureFormat::Svg},
        {"shots/main.Svg", PictureFormat::Svg},
        {".svg", PictureFormat::Svg},
        {"a.b.svg", PictureFormat::Svg},
        {"a.html", PictureFormat::Html},
        {"a.htm", PictureFormat::Html},
        {"A.HtM", PictureFormat::Html},
        {"a.svg.html", PictureFormat::Html},
        {"", std::nullopt},
        {"--", std::nullopt},
        {"svg", std::nullopt},
        {"a.svg.", std::nullopt},
        {"a.sv", std::nullopt},
        {"a.svgz", std::nullopt},
        {"a.html~", std::nullopt},
        {"a.ht", std::nullopt},
        {"a.png", std::nullopt},
        {"d.svg/x", std::nullopt},
        {"d.svg/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(preview::picture_format(c.file), c.format) << "\"" << c.file << "\"";
}

}  // namespace
