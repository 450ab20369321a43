#include <gtest/gtest.h>

#include "tests/e2e/screens.h"

namespace e2e {
namespace {

struct ColorCase {
    const char* name;
    int row, col;      // vterm cell
    int fg, bg;        // palette indexes
    bool bold;
};

void expect_colors(const PtyRun& run, const ColorCase& c) {
    const Cell cell = run.cell(c.row, c.col);
    EXPECT_TRUE(cell.fg.indexed && cell.bg.indexed) << c.name;
    EXPECT_EQ(cell.fg.index, c.fg) << c.name;
    EXPECT_EQ(cell.bg.index, c.bg) << c.name;
    EXPECT_EQ(cell.bold, c.bold) << c.name;
}

PtyRun& started(PtyRun& run) {
    run.start();
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
    return run;
}

TEST(Screen, ColorsArriveAsTheXtermPaletteUnder256Colors) {
    // Each PC attribute shows as its xterm-256 palette pair, bright colours never as bold.
    PtyRun run;
    started(run);
    const ColorCase cases[] = {
        {"base screen 0x30", 0, 0, 16, 37, false},
        {"title 0x3B", kTitleRow, kTitleCol, 87, 37, false},
        {"menu interior 0x17", 3, 4, 248, 19, false},
        {"menu bar 0x5E", 2, 3, 227, 127, false},
        {"menu frame 0x1F", 1, 1, 231, 19, false},
    };
    for (const ColorCase& c : cases) expect_colors(run, c);
}

TEST(Screen, EightColorTerminalGetsBoldForBrightColors) {
    // Under xterm's 8 colours the bright foregrounds are their dark colour in bold.
    RunOptions options;
    options.term = "xterm";
    PtyRun run(options);
    started(run);
    const ColorCase cases[] = {
        {"base screen 0x30", 0, 0, 0, 6, false},
        {"title 0x3B", kTitleRow, kTitleCol, 6, 6, true},
        {"menu interior 0x17", 3, 4, 7, 4, false},
        {"menu bar 0x5E", 2, 3, 3, 5, true},
    };
    for (const ColorCase& c : cases) expect_colors(run, c);
}

TEST(Screen, ColorlessTerminalShowsLitBackgroundsReversed) {
    // Without colours a non-black background shows reversed and a bright foreground bold.
    RunOptions options;
    options.term = "vt100";
    PtyRun run(options);
    started(run);
    const Cell base = run.cell(0, 0);  // 0x30
    EXPECT_TRUE(base.reverse);
    EXPECT_FALSE(base.bold);
    const Cell title = run.cell(kTitleRow, kTitleCol);  // 0x3B
    EXPECT_TRUE(title.reverse);
    EXPECT_TRUE(title.bold);
}

TEST(Screen, CursorHiddenWhileTheMenuShows) {
    // The main menu and the save prompt keep the hardware cursor out of sight.
    PtyRun run;
    started(run);
    EXPECT_FALSE(run.cursor_visible());
    ASSERT_TRUE(open_save_prompt(run));
    EXPECT_FALSE(run.cursor_visible());
}

TEST(Screen, BoxCharactersShowAsUnicodeUnderUtf8) {
    // The main menu's frame (style 3) arrives as its own Unicode box characters.
    PtyRun run;
    started(run);
    EXPECT_EQ(run.cell(1, 1).text, "\u2552");  // PC 0xD5
    EXPECT_EQ(run.cell(1, 2).text, "\u2550");  // PC 0xCD
    EXPECT_EQ(run.cell(2, 1).text, "\u2502");  // PC 0xB3
}

TEST(Screen, BoxCharactersFallBackToLineDrawingWithoutUtf8) {
    // In a locale that is not UTF-8 the frame is drawn with the terminal's line-drawing set.
    RunOptions options;
    options.lang = "C";
    PtyRun run(options);
    started(run);
    EXPECT_EQ(run.cell(1, 1).text, "\u250c");  // upper left corner
    EXPECT_EQ(run.cell(1, 2).text, "\u2500");  // horizontal line
    EXPECT_EQ(run.cell(2, 1).text, "\u2502");  // vertical line
    EXPECT_EQ(run.text_at(kTitleRow, kTitleCol, kTitle.size()), kTitle);
}

TEST(Screen, LargerTerminalKeepsTheRestBlank) {
    // On a 30x100 terminal the PC screen sits top left; the rest stays blank in default colours.
    RunOptions options;
    options.rows = 30;
    options.cols = 100;
    PtyRun run(options);
    started(run);
    for (const auto& [row, col] : {std::pair{0, 80}, std::pair{10, 99}, std::pair{25, 0}, std::pair{29, 99}}) {
        const Cell cell = run.cell(row, col);
        EXPECT_EQ(cell.text, " ") << row << "," << col;
        EXPECT_TRUE(cell.bg.is_default) << row << "," << col;
    }
    EXPECT_FALSE(run.cell(0, 79).bg.is_default);
}

TEST(Screen, TooSmallTerminalShowsANoticeAndIgnoresKeys) {
    // Below 80x25 a notice replaces the screen and keys are not acted on; at 80x25 it all comes back.
    PtyRun run;
    started(run);
    run.resize(20, 60);
    const std::string notice = "Huemark needs an 80x25 terminal (this one is 60x20)";
    ASSERT_TRUE(run.wait_for_text(0, 0, notice)) << run.screen_text();
    EXPECT_FALSE(shows(run, kTitle));
    run.press(Key::End);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_input_read());
    run.resize(25, 80);
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_FALSE(shows(run, "needs an 80x25"));
    EXPECT_FALSE(shows(run, kSavePrompt));
    EXPECT_TRUE(bar_on(run, kBlockedRow));
    run.press(Key::End);
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
}

TEST(Screen, StartingTooSmallShowsTheNoticeUntilItFits) {
    // A run started on a 24-row terminal shows only the notice, and the menu once the terminal grows.
    RunOptions options;
    options.rows = 24;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_for_text(0, 0, "Huemark needs an 80x25 terminal (this one is 80x24)")) << run.screen_text();
    EXPECT_TRUE(run.alt_screen());
    run.resize(25, 80);
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
}

}  // namespace
}  // namespace e2e
