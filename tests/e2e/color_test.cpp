// The colors as a terminal shows them: direct color reports RGB cells,
// forced depths, and what cannot be forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/screens.h"
#include "tests/support/sgr_picture.h"

namespace e2e {
namespace {

Rgb rgb_of(const Color& c) { return c.indexed || c.is_default ? Rgb{} : Rgb{c.red, c.green, c.blue}; }

// A direct-color description keeps 0-7 for the terminal's own colors, so
// black arrives one step of green up.
Rgb as_sent(Rgb c) {
    if (c.r == 0 && c.g == 0 && c.b < 8) c.g = 1;
    return c;
}

// Every cell of the terminal against the picture; the first few differences.
void expect_cells_as_picture(const PtyRun& run, const std::vector<std::vector<PictureCell>>& picture) {
    ASSERT_EQ(picture.size(), 25u);
    int wrong = 0;
    for (int row = 0; row < 25 && wrong < 5; ++row) {
        ASSERT_EQ(picture[row].size(), 80u) << "row " << row;
        for (int col = 0; col < 80 && wrong < 5; ++col) {
            const Cell cell = run.cell(row, col);
            const PictureCell& want = picture[row][col];
            const bool same = rgb_of(cell.fg) == as_sent(want.fg) && rgb_of(cell.bg) == as_sent(want.bg) &&
                              cell.blink == want.blink && cell.underline == want.underline;
            if (same) continue;
            ++wrong;
            ADD_FAILURE() << "cell " << row << "," << col << ": " << shown(rgb_of(cell.fg)) << " on "
                          << shown(rgb_of(cell.bg)) << (cell.blink ? " blinking" : "")
                          << (cell.underline ? " underlined" : "") << ", not " << shown(as_sent(want.fg)) << " on "
                          << shown(as_sent(want.bg)) << (want.blink ? " blinking" : "")
                          << (want.underline ? " underlined" : "");
        }
    }
}

PtyRun& started(PtyRun& run) {
    run.start();
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
    return run;
}

void expect_rgb(const PtyRun& run, int row, int col, const char* fg, const char* bg, const char* what) {
    const Cell cell = run.cell(row, col);
    EXPECT_EQ(shown(rgb_of(cell.fg)), fg) << what;
    EXPECT_EQ(shown(rgb_of(cell.bg)), bg) << what;
}

void expect_indexed(const PtyRun& run, int row, int col, int fg, int bg, const char* what) {
    const Cell cell = run.cell(row, col);
    EXPECT_TRUE(cell.fg.indexed && cell.bg.indexed) << what;
    EXPECT_EQ(cell.fg.index, fg) << what;
    EXPECT_EQ(cell.bg.index, bg) << what;
}

TEST(Colors, UnderDirectColorEveryCellHasTheExactRgbOfItsAttribute) {
    RunOptions options;
    options.term = "xterm-direct";
    PtyRun run(options);
    started(run);
    expect_rgb(run, 0, 0, "#000100", "#00AAAA", "base screen 0x30");
    expect_rgb(run, 1, 1, "#FFFFFF", "#0000AA", "menu frame 0x1F");
    expect_rgb(run, 2, 3, "#FFFF55", "#AA00AA", "menu bar 0x5E");
    expect_rgb(run, 3, 4, "#AAAAAA", "#0000AA", "menu interior 0x17");
    expect_cells_as_picture(run, picture_of(run.dir(), {}));
}

TEST(Colors, UnderDirectColorAPaletteFileIsShownExactly) {
    RunOptions options;
    options.term = "xterm-direct";
    // A DOSBox-X configuration whose [ttf] colors give every color its own odd value.
    std::string colors = "colors = ";
    for (int i = 0; i < 16; ++i) colors += "(" + std::to_string(10 + i) + "," + std::to_string(100 + i) + "," +
                                           std::to_string(200 + i) + ") ";
    options.args = {"--palette", "emu.conf"};
    PtyRun run(options);
    std::ofstream(run.path("emu.conf")) << "[sdl]\noutput = ttf\n[ttf]\n" << colors << "\n";
    started(run);
    expect_rgb(run, 0, 0, "#0A64C8", "#0D67CB", "base screen 0x30: colors 0 and 3");
    expect_rgb(run, 1, 1, "#1973D7", "#0B65C9", "menu frame 0x1F: colors 15 and 1");
    expect_cells_as_picture(run, picture_of(run.dir(), {"--palette", "emu.conf"}));
}

TEST(Colors, UnderDirectColorBit7AsABrightBackgroundAndTheSimulationAreShown) {
    // The sample's Box borders are 0x9B: Light Cyan on Blue, bit 7 set.
    RunOptions options;
    options.term = "xterm-direct";
    options.args = {"--bit7", "bright", "--simulate", "deuteranopia"};
    PtyRun run(options);
    started(run);
    expect_cells_as_picture(run, picture_of(run.dir(), options.args));
    // The preview window's corner: Light Cyan on Light Blue, through deuteranopia
    // (Light Blue, as red as it is green, stays as it is); no blink.
    const Cell corner = run.cell(1, 32);
    EXPECT_FALSE(corner.blink);
    EXPECT_EQ(shown(rgb_of(corner.fg)), "#DEDEFF");
    EXPECT_EQ(shown(rgb_of(corner.bg)), "#5555FF");
}

TEST(Colors, UnderDirectColorAnMdaMonitorShowsEachAttributeAsItsPictureDoes) {
    // Blank, reverse, underlined and bright blinking items beside the menus'
    // normal text: every cell as the picture draws it, underline included.
    RunOptions options;
    options.term = "xterm-direct";
    options.args = {"--palette", "mda", "--theme", "mda.theme"};
    PtyRun run(options);
    std::ofstream(run.path("mda.theme")) << "Text area = Blue on Black\nStatus line = Black on Light Gray\n"
                                            "Cursor line = Black on Black\nBlocked text = Yellow on Blue blink\n";
    started(run);
    const auto picture = picture_of(run.dir(), options.args);
    expect_cells_as_picture(run, picture);
    int underlined = 0, reversed = 0, blinking = 0;
    for (const auto& row : picture)
        for (const PictureCell& cell : row) {
            underlined += cell.underline;
            reversed += cell.bg != Rgb{0, 0, 0} && cell.fg == Rgb{0, 0, 0};
            blinking += cell.blink;
        }
    EXPECT_GT(underlined, 0);
    EXPECT_GT(reversed, 0);
    EXPECT_GT(blinking, 0);
}

// A terminal's color as a word, for the messages; a direct one as it would
// be sent (black one step of green up), as the screen sends it.
std::string color_word(const Color& c) {
    if (c.is_default) return "default";
    if (c.indexed) return "index " + std::to_string(c.index);
    return shown(as_sent(rgb_of(c)));
}

std::string look_words(const Cell& c) {
    return color_word(c.fg) + " on " + color_word(c.bg) + (c.bold ? " bold" : "") + (c.blink ? " blinking" : "") +
           (c.reverse ? " reversed" : "") + (c.underline ? " underlined" : "");
}

// `--picture - --colors D`, played on a terminal, shows every cell in the
// colors and attributes the screen shows it in under --colors D.
TEST(Colors, TheTextPictureAtEachDepthShowsWhatTheScreenShowsAtIt) {
    const struct {
        const char* term;
        const char* colors;
    } cases[] = {
        {"xterm-direct", "direct"}, {"xterm-256color", "256"}, {"xterm-16color", "16"}, {"xterm", "8"},
        {"xterm", "mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " --colors " + c.colors);
        RunOptions options;
        options.term = c.term;
        options.args = {"--colors", c.colors, "--theme", "blink.theme"};
        PtyRun screen(options);
        // Bit 7 too, and a light foreground on a light background.
        std::ofstream(screen.path("blink.theme")) << "Text area = Yellow on Blue blink\nStatus line = White on Cyan\n";
        started(screen);
        RunOptions text;
        text.args = {"--picture", "-", "--colors", c.colors, "--theme", "blink.theme"};
        const PlainRun picture = run_without_terminal(screen.dir(), text);
        ASSERT_EQ(picture.exit.code, 0) << picture.output;
        ASSERT_EQ(std::count(picture.output.begin(), picture.output.end(), '\n'), 25) << picture.output;
        RunOptions played;
        played.write_tarn = false;
        for (const char ch : picture.output.substr(0, picture.output.size() - 1))
            played.before += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const PtyRun shown(played);
        int wrong = 0;
        for (int row = 0; row < 25 && wrong < 5; ++row)
            for (int col = 0; col < 80 && wrong < 5; ++col) {
                const std::string want = look_words(screen.cell(row, col));
                const std::string got = look_words(shown.cell(row, col));
                if (got == want) continue;
                ++wrong;
                ADD_FAILURE() << "cell " << row << "," << col << ": the picture shows " << got << ", the screen "
                              << want;
            }
    }
}

TEST(Colors, ColortermTruecolorOr24bitDrawsThroughTheDirectEntryOfTheFamily) {
    for (const char* colorterm : {"truecolor", "24bit"}) {
        SCOPED_TRACE(colorterm);
        RunOptions options;
        options.term = "xterm-256color";
        options.env = {std::string("COLORTERM=") + colorterm};
        PtyRun run(options);
        started(run);
        expect_rgb(run, 1, 1, "#FFFFFF", "#0000AA", "menu frame 0x1F");
        // Keys still come through: Down moves the bar to Error messages.
        run.press(Key::Down);
        ASSERT_TRUE(run.wait_until([&] { return shown(rgb_of(run.cell(3, 3).bg)) == "#AA00AA"; }))
            << run.screen_text();
        expect_rgb(run, 2, 3, "#AAAAAA", "#0000AA", "Blocked text without the bar");
    }
}

TEST(Colors, WithoutColortermA256ColorTerminalGetsTheNearestOf256) {
    RunOptions options;
    options.term = "xterm-256color";
    options.args = {"--palette", "amber"};
    PtyRun run(options);
    started(run);
    // Amber White on Blue: #FFB000 on #301D00, the cube's 214 and the grey 234.
    expect_indexed(run, 1, 1, 214, 234, "menu frame 0x1F");
}

TEST(Colors, AForcedDepthIsDrawnWithAndOneTheTerminalLacksIsRefused) {
    {
        // 256 on a direct-color description: the cube's colors, sent as RGB.
        RunOptions options;
        options.term = "xterm-direct";
        options.args = {"--colors", "256"};
        PtyRun run(options);
        started(run);
        expect_rgb(run, 1, 1, "#FFFFFF", "#0000AF", "menu frame 0x1F as the cube's");
    }
    {
        // 16 on a 256-color terminal: the ANSI numbers.
        RunOptions options;
        options.args = {"--colors", "16"};
        PtyRun run(options);
        started(run);
        expect_indexed(run, 1, 1, 15, 4, "menu frame 0x1F as ANSI colors");
    }
    struct Refusal {
        const char* term;
        const char* colors;
        const char* line;
    } const refusals[] = {
        {"xterm-256color", "direct", "huemark: --colors direct: terminal type \"xterm-256color\" has no direct color"},
        {"xterm", "256", "huemark: --colors 256: terminal type \"xterm\" has only 8 colors"},
        {"vt100", "8", "huemark: --colors 8: terminal type \"vt100\" has no colors"},
    };
    for (const Refusal& r : refusals) {
        RunOptions options;
        options.term = r.term;
        options.args = {"--colors", r.colors};
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << r.term;
        EXPECT_EQ(exit->code, 2) << r.term;
        EXPECT_NE(run.screen_text().find(r.line), std::string::npos) << run.screen_text();
        EXPECT_FALSE(run.ever_alt_screen()) << r.term;
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest) << r.term;
    }
}

}  // namespace
}  // namespace e2e
