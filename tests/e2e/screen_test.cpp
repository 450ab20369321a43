#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "tests/support/screens.h"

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

TEST(Screen, ColorlessTerminalTellsBarsAndPreviewElementsApart) {
    // Under vt100 (no colours, no dim) the bar is reversed in an underlined window
    // that is not, and the preview's samples at the sample file's colours differ.
    RunOptions options;
    options.term = "vt100";
    PtyRun run(options);
    started(run);
    const Cell bar = run.cell(kBlockedRow - 1, 3);       // 0x5E
    const Cell interior = run.cell(kBlockedRow, 3);      // 0x17
    EXPECT_TRUE(bar.reverse);
    EXPECT_FALSE(interior.reverse);
    EXPECT_TRUE(interior.underline);
    EXPECT_FALSE(same_look(bar, interior));
    const Cell base = run.cell(0, 0);                    // 0x30
    EXPECT_TRUE(base.reverse);
    const Cell title = run.cell(kTitleRow, kTitleCol);   // 0x3B
    EXPECT_TRUE(title.reverse && title.bold);
    // Restore defaults (Up twice from the first row: vt100 has no End key), then the
    // preview's rows at factory colours, in the middle of their texts.
    run.press(Key::Up, 2);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] {
        return run.cell(2, 34).bold && run.cell(2, 34).reverse && run.cell(19, 34).reverse;
    })) << "the status line 0x3E and the EOF line 0x77";
    struct Sample {
        const char* name;
        int row;  // vterm row
    } const samples[] = {{"status line", 2}, {"text area", 4}, {"cursor line", 11},
                         {"blocked text", 17}, {"EOF line", 19}};
    for (const Sample& a : samples) {
        for (const Sample& b : samples) {
            if (a.row >= b.row) continue;
            EXPECT_FALSE(same_look(run.cell(a.row, 54), run.cell(b.row, 54))) << a.name << " / " << b.name;
        }
    }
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
    // The colors come as in UTF-8: white on blue for the frame, yellow on magenta for the bar.
    expect_colors(run, {"menu frame 0x1F", 1, 1, 231, 19, false});
    expect_colors(run, {"menu bar 0x5E", 2, 3, 227, 127, false});
}

struct SizeCase {
    int rows, cols;
    bool fits;
    int top, left;  // where PC row 1, column 1 lands (vterm, from 0)
};

TEST(Screen, EachTerminalSizeShowsTheScreenCenteredOrTheNotice) {
    // 80x24 drops PC row 25, which nothing draws on; larger terminals centre the
    // screen in blanks of the default colours; below 80x24 only the notice shows.
    const SizeCase cases[] = {
        {24, 80, true, 0, 0},   {25, 80, true, 0, 0},   {26, 81, true, 0, 0},  {40, 120, true, 7, 20},
        {24, 100, true, 0, 10}, {23, 80, false, 0, 0}, {24, 79, false, 0, 0}, {60, 79, false, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        RunOptions options;
        options.rows = c.rows;
        options.cols = c.cols;
        PtyRun run(options);
        run.start();
        if (!c.fits) {
            const std::string notice = "Huemark needs an 80x24 terminal (this one is " + std::to_string(c.cols) +
                                       "x" + std::to_string(c.rows) + ")";
            EXPECT_TRUE(run.wait_for_text(0, 0, notice)) << run.screen_text();
            // The way out, on the next line.
            EXPECT_TRUE(run.wait_for_text(1, 0, "Ctrl-C quits")) << run.screen_text();
            EXPECT_FALSE(shows(run, kTitle));
            continue;
        }
        ASSERT_TRUE(run.wait_until([&] {
            return run.text_at(c.top + kTitleRow, c.left + kTitleCol, kTitle.size()) == kTitle &&
                   run.text_at(c.top + 19, c.left + 36, 10) == "EOF marker";
        })) << run.screen_text();
        // The notice line (PC row 24) shows in the title's colours.
        const Cell title = run.cell(c.top + kTitleRow, c.left + kTitleCol);
        const Cell notice = run.cell(c.top + 23, c.left + kTitleCol);
        EXPECT_NE(notice.text, " ");
        EXPECT_TRUE(same_look(notice, title));
        EXPECT_FALSE(run.cell(c.top, c.left).bg.is_default);
        EXPECT_FALSE(run.cell(c.top + std::min(c.rows, 25) - 1, c.left + 79).bg.is_default);
        // Around the screen: blanks in the terminal's default colours.
        const std::pair<int, int> around[] = {
            {c.top - 1, c.left}, {c.top, c.left - 1}, {c.top, c.left + 80}, {c.top + 25, c.left + 79},
            {0, 0}, {c.rows - 1, c.cols - 1}};
        for (const auto& [row, col] : around) {
            if (row < 0 || col < 0 || row >= c.rows || col >= c.cols) continue;
            if (row >= c.top && row < c.top + 25 && col >= c.left && col < c.left + 80) continue;
            const Cell cell = run.cell(row, col);
            EXPECT_EQ(cell.text, " ") << row << "," << col;
            EXPECT_TRUE(cell.bg.is_default) << row << "," << col;
        }
        // The bar moves where the screen is.
        run.press(Key::Down);
        EXPECT_TRUE(run.wait_until([&] {
            const Cell cell = run.cell(c.top + kBlockedRow, c.left + 3);
            return cell.bg.indexed && cell.bg.index == kBarColor;
        })) << run.screen_text();
    }
}

TEST(Screen, TheFirstFrameIsTheBaseScreen) {
    // Nothing is painted before the black-on-cyan base: no black frame comes first.
    PtyRun run;
    std::string output;
    run.tap_output(&output);
    started(run);
    const std::optional<Color> first = first_painted_background(output, 25, 80);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->indexed);
    EXPECT_EQ(first->index, 37);  // cyan
}

TEST(Screen, TooSmallTerminalShowsANoticeAndIgnoresKeys) {
    // Below 80x24 a notice replaces the screen and keys are not acted on; at 80x24 it all comes back.
    PtyRun run;
    started(run);
    run.resize(20, 60);
    const std::string notice = "Huemark needs an 80x24 terminal (this one is 60x20)";
    ASSERT_TRUE(run.wait_for_text(0, 0, notice)) << run.screen_text();
    // The line below may reach the terminal a moment after the notice's.
    ASSERT_TRUE(run.wait_for_text(1, 0, "Ctrl-C quits")) << run.screen_text();
    EXPECT_EQ(run.row_text(1).substr(0, 13), "Ctrl-C quits ") << run.screen_text();
    EXPECT_FALSE(shows(run, kTitle));
    // Narrower than the notice: it wraps, and the way out follows it whole.
    run.resize(20, 40);
    ASSERT_TRUE(run.wait_for_text(1, 0, "e is 40x20)")) << run.screen_text();
    EXPECT_TRUE(run.wait_for_text(2, 0, "Ctrl-C quits")) << run.screen_text();
    run.press(Key::End);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_input_read());
    run.resize(24, 80);
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_FALSE(shows(run, "needs an 80x24"));
    EXPECT_FALSE(shows(run, kSavePrompt));
    EXPECT_TRUE(bar_on(run, kBlockedRow));
    run.press(Key::End);
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
}

TEST(Screen, StartingTooSmallShowsTheNoticeUntilItFits) {
    // A run started on a 23-row terminal shows only the notice, and the menu once the terminal grows.
    RunOptions options;
    options.rows = 23;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_for_text(0, 0, "Huemark needs an 80x24 terminal (this one is 80x23)")) << run.screen_text();
    EXPECT_TRUE(run.alt_screen());
    run.resize(24, 80);
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Screen readers follow the cursor: hidden, it still stands on the first
// letter of the focused row (after the mark of an unavailable one), or after
// the question of the save prompt, and moves with the focus.
TEST(Screen, TheHiddenCursorStandsOnTheFocusedText) {
    PtyRun run;
    started(run);
    struct Step {
        const char* what;
        std::function<void()> keys;
        int row, col;  // vterm's, from 0
    } const steps[] = {
        {"main menu, first bar: the B of Blocked text", [] {}, 2, 4},
        {"main menu, Down", [&] { run.press(Key::Down); }, 3, 4},
        {"main menu, an unavailable row: after its *", [&] { run.press(Key::Down, 4); }, 7, 4},
        {"main menu, End", [&] { run.press(Key::End); }, 16, 4},
        {"main menu, Down wraps", [&] { run.press(Key::Down); }, 2, 4},
        {"attribute menu: the F of Foreground", [&] { run.press(Key::Enter); }, 5, 13},
        {"attribute menu, Down", [&] { run.press(Key::Down); }, 6, 13},
        {"attribute menu, Up", [&] { run.press(Key::Up); }, 5, 13},
        {"color list: the B of Black", [&] { run.press(Key::Enter); }, 5, 14},
        {"color list, Down", [&] { run.press(Key::Down, 2); }, 7, 14},
        {"color list, its last row", [&] { run.press(Key::Down, 20); }, 20, 14},
        {"color list closed: the attribute menu's bar", [&] { run.press(Key::Escape); }, 5, 13},
        {"background list, Down", [&] {
             run.press(Key::Down);
             run.press(Key::Enter);
             run.press(Key::Down);
         }, 6, 14},
        {"background list closed", [&] { run.press(Key::Escape); }, 6, 13},
        {"attribute menu closed: the main menu's bar", [&] { run.press(Key::Escape); }, 2, 4},
        {"save prompt: after its question, where the answer goes", [&] {
             run.press(Key::End);
             run.press(Key::Enter);
         }, 8, 47},
    };
    for (const Step& step : steps) {
        step.keys();
        EXPECT_TRUE(run.wait_until([&] { return run.cursor_row() == step.row && run.cursor_col() == step.col; }))
            << step.what << ": at " << run.cursor_row() << "," << run.cursor_col() << "\n" << run.screen_text();
        EXPECT_FALSE(run.cursor_visible()) << step.what;
    }
    EXPECT_TRUE(shows(run, kSavePrompt));
    // The size notice: its first cell.
    run.resize(20, 60);
    ASSERT_TRUE(run.wait_for_text(0, 0, "Huemark needs an 80x24")) << run.screen_text();
    EXPECT_TRUE(run.wait_until([&] { return run.cursor_row() == 0 && run.cursor_col() == 0; }))
        << run.cursor_row() << "," << run.cursor_col();
}

// The foot line gives the keys of the screen that has the focus, at the
// right end of its 80 columns; while the colors shown are a theme's and not
// saved, it says so in the path's place, until Restore defaults replaces
// them. A warning stands in the whole line while it holds.
TEST(Screen, TheFootLineFollowsTheFocusAndTellsOfATheme) {
    const std::string main_keys = "Enter choose - End, Enter: exit/save";
    const std::string menu_keys = "Enter open - Esc back";
    const std::string list_keys = "Up Down try - Enter keep - Esc undo";
    const std::string prompt_keys = "Y save and quit - N quit unsaved";
    const std::string editing = "Editing ", theme = "theme blue-screen, not saved yet";
    struct Step {
        const char* what;
        std::function<void(PtyRun&)> keys;
        std::string lead, keys_shown;  // the line's start and end; no keys: the lead is the whole line
    };
    const auto press = [](Key key, int times = 1) { return [=](PtyRun& run) { run.press(key, times); }; };
    struct Case {
        std::vector<std::string> args;
        std::vector<Step> steps;
    } const cases[] = {
        {{},
         {{"main menu", [](PtyRun&) {}, editing, main_keys},
          {"attribute menu", press(Key::Enter), editing, menu_keys},
          {"color list", press(Key::Enter), editing, list_keys},
          // Blocked text is White on Magenta: Magenta on Magenta cannot be read.
          {"an unreadable choice", press(Key::Down, 5), "Blocked text: Magenta on Magenta cannot be read", ""},
          {"a readable one again", press(Key::Down, 2), editing, list_keys},
          {"list closed", press(Key::Escape), editing, menu_keys},
          {"menu closed", press(Key::Escape), editing, main_keys},
          {"save prompt", [](PtyRun& run) { run.press(Key::End); run.press(Key::Enter); }, editing, prompt_keys}}},
        {{"--theme", "blue-screen"},
         {{"main menu", [](PtyRun&) {}, theme, main_keys},
          {"attribute menu", press(Key::Enter), theme, menu_keys},
          {"color list", press(Key::Enter), theme, list_keys},
          {"a color chosen", [](PtyRun& run) { run.press(Key::Down); run.press(Key::Enter); }, theme, menu_keys},
          {"menu closed", press(Key::Escape), theme, main_keys},
          {"Restore defaults", [](PtyRun& run) { run.press(Key::End); run.press(Key::Up); run.press(Key::Enter); },
           editing, main_keys},
          {"save prompt", [](PtyRun& run) { run.press(Key::Down); run.press(Key::Enter); }, editing, prompt_keys}}},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.args = c.args;
        PtyRun run(options);
        started(run);
        for (const Step& step : c.steps) {
            step.keys(run);
            const auto ends_as_told = [&] {
                const std::string line = run.row_text(23);
                if (line.size() != 80 || line[0] != ' ' || line.compare(1, step.lead.size(), step.lead) != 0) return false;
                if (step.keys_shown.empty()) return line.find_first_not_of(' ', 1 + step.lead.size()) == std::string::npos;
                const std::size_t at = 80 - step.keys_shown.size();
                return line.compare(at, step.keys_shown.size(), step.keys_shown) == 0 && line[at - 1] == ' ' &&
                       line[at - 2] == ' ';
            };
            EXPECT_TRUE(run.wait_until(ends_as_told))
                << (c.args.empty() ? "no theme" : "a theme") << ", " << step.what << ":\n" << run.row_text(23);
        }
        EXPECT_TRUE(shows(run, kSavePrompt));
    }
}

// An MDA monitor underlines attributes whose low bits are 1; the terminal
// shows it as underline, bright or not, and the rest stays plain.
TEST(Screen, AnMdaMonitorsUnderlineReachesTheTerminal) {
    RunOptions options;
    options.args = {"--palette", "mda", "--theme", "mda.theme"};  // a file beside TARN.EXE
    PtyRun run(options);
    std::ofstream(run.path("mda.theme")) << "Text area = Blue on Black\n";
    run.start();
    ASSERT_TRUE(run.wait_until([&] { return shows(run, kTitle); })) << run.screen_text();
    int underlined = 0;
    EXPECT_TRUE(run.wait_until([&] {
        underlined = 0;
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) underlined += run.cell(row, col).underline;
        return underlined > 0;
    })) << run.screen_text();
    // The main menu (Light Gray on Blue, not underlined on MDA) is plain.
    EXPECT_FALSE(run.cell(4, 5).underline);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// What the terminal cannot show is said once on the notice line, in the
// path's place; what it can show raises no note.
TEST(Screen, ANoteSaysWhatCannotApplyOnThisTerminal) {
    struct Case {
        const char* term;
        std::vector<std::string> args;
        std::string note;  // "" for the path
    } const cases[] = {
        {"xterm-16color", {"--palette", "amber", "--simulate", "deuteranomaly:0.3"},
         "Cannot apply on 16 colors: --palette amber, --simulate deuteranomaly 0.3"},
        {"xterm-16color", {"--palette", "mda"}, "Cannot apply on 16 colors: --palette mda"},
        {"cons25", {"--palette", "mda"}, "Cannot apply on 8 colors: --palette mda; no MDA underline"},
        {"xterm-256color", {"--palette", "mda"}, ""},
        {"xterm-256color", {"--palette", "amber", "--simulate", "tritanopia"}, ""},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.term = c.term;
        options.args = c.args;
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(run.wait_until([&] { return shows(run, kTitle); })) << c.term << "\n" << run.screen_text();
        const std::string expected = c.note.empty() ? "Editing " : c.note;
        EXPECT_TRUE(run.wait_until([&] { return run.text_at(23, 1, expected.size()) == expected; }))
            << c.term << " " << c.args[1] << ": " << run.row_text(23);
    }
}

}  // namespace
}  // namespace e2e
