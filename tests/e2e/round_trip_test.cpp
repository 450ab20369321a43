#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/screens.h"

namespace e2e {
namespace {

bool cell_colors(const PtyRun& run, int pc_row, int pc_col, int fg, int bg) {
    const Cell c = run.cell(pc_row - 1, pc_col - 1);
    return c.fg.indexed && c.bg.indexed && c.fg.index == fg && c.bg.index == bg;
}

TEST(RoundTrip, AColorChosenOnScreenIsSeenAtOnceAndSavedExactly) {
    // Blocked text foreground to Blue: the sample turns blue on magenta at the move,
    // the cursor stays hidden, and y writes exactly that one byte of TARN.EXE.
    PtyRun run;
    const auto original = scratch::read_file(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    // The sample's blocked text is 0x5F: white on magenta (the screen may still be arriving).
    EXPECT_TRUE(run.wait_until([&] { return cell_colors(run, 18, 40, 231, 127); }));

    run.press(Key::Enter);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 13, 13) == " Black       "; }))
        << run.screen_text();
    EXPECT_FALSE(run.cursor_visible());
    run.press(Key::Down);
    // Both corners of the region: a frame may reach the terminal in pieces.
    EXPECT_TRUE(run.wait_until([&] {
        return cell_colors(run, 18, 40, 19, 127) && cell_colors(run, 19, 75, 19, 127);
    })) << run.screen_text();
    EXPECT_FALSE(run.cursor_visible());

    // A person's keys come apart; an Esc run into the next key's sequence is no Esc.
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 12, 12) == " Foreground "; }));
    run.press(Key::Escape);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 12, 12) != " Foreground "; }));
    ASSERT_TRUE(open_save_prompt(run)) << run.screen_text();
    EXPECT_FALSE(run.cursor_visible());
    run.send("y");
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_TRUE(run.cursor_visible());

    auto expected = original;
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(scratch::read_file(run.path("TARN.EXE")), expected);
}

}  // namespace
}  // namespace e2e
