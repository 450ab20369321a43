#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/screens.h"

namespace e2e {
namespace {

// Whether the main screen stands with its PC row 1, column 1 at vterm (top, left).
bool main_screen_at(const PtyRun& run, int top, int left) {
    return run.text_at(top + kTitleRow, left + kTitleCol, kTitle.size()) == kTitle &&
           run.text_at(top + 19, left + 36, 10) == "EOF marker" && run.cell(top + 20, left + 75).text != " ";
}

// The program's peak resident memory in kB, from /proc; -1 when unknown.
long peak_kb(const PtyRun& run) {
    std::ifstream status("/proc/" + std::to_string(run.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        long kb = -1;
        fields >> kb;
        return kb;
    }
    return -1;
}

// No cell of the emulated screen outside the PC screen's corner holds anything.
bool blank_beyond_the_corner(const PtyRun& run) {
    for (int row = 0; row < run.rows(); ++row)
        for (int col = row < 25 ? 80 : 0; col < run.cols(); ++col)
            if (run.cell(row, col).text != " " || !run.cell(row, col).bg.is_default) return false;
    return true;
}

TEST(TerminalSize, LinesAndColumnsInTheEnvironmentAreNotTheSize) {
    // The size is the terminal's own: LINES and COLUMNS, larger or smaller than
    // it, neither move nor cut the screen, nor bring up the size notice.
    // The Linux console's description gives no size at all.
    const struct {
        const char* lines;
        const char* columns;
        const char* term;
    } cases[] = {{"40", "120", "xterm-256color"}, {"20", "60", "xterm-256color"}, {"30", "100", "xterm-256color"},
                 {"0", "x", "xterm-256color"},    {"40", "120", "linux"},         {"20", "60", "linux"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LINES=") + c.lines + " COLUMNS=" + c.columns + " TERM=" + c.term);
        RunOptions options;
        options.term = c.term;
        options.rows = 30;
        options.cols = 100;
        options.env = {std::string("LINES=") + c.lines, std::string("COLUMNS=") + c.columns};
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(run.wait_until([&] { return main_screen_at(run, 2, 10); })) << run.screen_text();
        EXPECT_FALSE(shows(run, "needs an 80x24"));
        // A resize is followed from the terminal too.
        run.resize(26, 90);
        EXPECT_TRUE(run.wait_until([&] { return main_screen_at(run, 0, 5); })) << run.screen_text();
    }
}

// Memory the program may hold on a huge terminal beyond what it holds on 80x25.
constexpr long kSlackKb = 16 * 1024;

TEST(TerminalSize, AHugeTerminalShowsTheScreenInItsCorner) {
    // Up to 1000 rows and 1000 columns the screen is centred; past that, or far
    // past what ncurses can count, it comes up in the top left corner (the notice
    // there when the terminal is too short), with no more memory than at 80x25.
    PtyRun plain;
    plain.start();
    ASSERT_TRUE(wait_main_screen(plain)) << plain.screen_text();
    const long plain_kb = peak_kb(plain);
    ASSERT_GT(plain_kb, 0);
    const struct {
        int rows, cols;
        bool centred;
    } cases[] = {{1000, 1000, true}, {1001, 100, false},  {30, 1001, false},     {10000, 10000, false},
                 {32768, 32768, false}, {65535, 65535, false}, {1001, 1001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        RunOptions options;
        // The emulated screen is the terminal's up to the limit, else its corner.
        const bool whole = c.rows <= 1001 && c.cols <= 1001;
        options.rows = whole ? c.rows : 30;
        options.cols = whole ? c.cols : 100;
        options.reported_rows = c.rows;
        options.reported_cols = c.cols;
        PtyRun run(options);
        run.start();
        const int top = c.centred ? (c.rows - 25) / 2 : 0;
        const int left = c.centred ? (c.cols - 80) / 2 : 0;
        ASSERT_TRUE(run.wait_until([&] { return main_screen_at(run, top, left); }, std::chrono::seconds(20)))
            << run.screen_text().substr(0, 4000);
        if (!c.centred) {
            EXPECT_TRUE(blank_beyond_the_corner(run));
            EXPECT_LT(peak_kb(run), plain_kb + kSlackKb);
        }
        // The keys work there.
        run.press(Key::Down);
        EXPECT_TRUE(run.wait_until([&] {
            const Cell cell = run.cell(top + kBlockedRow, left + 3);
            return cell.bg.indexed && cell.bg.index == kBarColor;
        }));
    }
}

TEST(TerminalSize, AHugeTerminalTooShortShowsTheNoticeInItsCorner) {
    RunOptions options;
    options.rows = 10;
    options.cols = 100;
    options.reported_rows = 10;
    options.reported_cols = 40000;
    PtyRun run(options);
    run.start();
    EXPECT_TRUE(run.wait_for_text(0, 0, "Huemark needs an 80x24 terminal (this one is 40000x10)")) << run.screen_text();
}

TEST(TerminalSize, ResizedPastTheLimitTheScreenGoesToTheCornerAndBack) {
    // From centred to the corner and back, up to the largest size a terminal can
    // report: nothing crashes, memory stays, and the keys act throughout.
    RunOptions options;
    options.rows = 30;
    options.cols = 100;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_until([&] { return main_screen_at(run, 2, 10); })) << run.screen_text();
    const long start_kb = peak_kb(run);
    int bar_row = kBlockedRow;  // the bar moves down a row at each size
    const struct {
        int rows, cols;
        int top, left;
    } sizes[] = {{32767, 32767, 0, 0}, {32768, 100, 0, 0}, {30, 32768, 0, 0},  {65535, 65535, 0, 0},
                 {1001, 100, 0, 0},    {30, 1001, 0, 0},   {30, 100, 2, 10}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.cols << "x" << size.rows);
        run.report_size(size.rows, size.cols);
        ASSERT_TRUE(run.wait_until([&] {
            return main_screen_at(run, size.top, size.left) && (size.top > 0 || blank_beyond_the_corner(run));
        })) << run.screen_text();
        run.press(Key::Down);
        ++bar_row;
        EXPECT_TRUE(run.wait_until([&] {
            const Cell cell = run.cell(size.top + bar_row - 1, size.left + 3);
            return cell.bg.indexed && cell.bg.index == kBarColor;
        })) << run.screen_text();
    }
    EXPECT_LT(peak_kb(run), start_kb + kSlackKb);
    // At the limit the screen is centred; one past it, in the corner.
    run.resize(1000, 1000);
    EXPECT_TRUE(run.wait_until([&] { return main_screen_at(run, 487, 460); }, std::chrono::seconds(20)));
    run.resize(1001, 1001);
    EXPECT_TRUE(run.wait_until([&] { return main_screen_at(run, 0, 0) && blank_beyond_the_corner(run); },
                               std::chrono::seconds(20)));
}

}  // namespace
}  // namespace e2e
