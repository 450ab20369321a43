#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/screens.h"

namespace e2e {
namespace {

const std::string kBefore = "$ huemark";

RunOptions with_text_before() {
    RunOptions options;
    options.before = kBefore + "\r\n";
    return options;
}

TEST(Run, LeavingWithoutSavingPutsTheTerminalBack) {
    // End, Enter, n: status 0, the screen found at start and its cursor come back, the file is untouched.
    PtyRun run(with_text_before());
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_TRUE(run.alt_screen());
    const auto exit = answer_save_prompt(run, "n");
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 0);
    EXPECT_FALSE(run.alt_screen());
    EXPECT_EQ(run.text_at(0, 0, kBefore.size()), kBefore);
    EXPECT_EQ(run.cursor_row(), 1);
    EXPECT_EQ(run.cursor_col(), 0);
    EXPECT_TRUE(run.cursor_visible());
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Run, AnsweringYesWritesTheFile) {
    // Restore defaults, Exit, y: the changed colours reach TARN.EXE and the run ends with 0.
    // Esc and y in one read (as Alt-y sends them) are two keys: the prompt
    // ignores Esc, then y answers. That stays: Esc means nothing there.
    for (const std::string answer : {"y", "\x1by"}) {
        PtyRun run;
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        ASSERT_TRUE(wait_main_screen(run));
        ASSERT_TRUE(restore_defaults_then_prompt(run)) << run.screen_text();
        run.send(answer);  // one write, read at once
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_EQ(exit->code, 0) << answer.size();
        EXPECT_NE(file_digest(run.path("TARN.EXE")), digest) << answer.size() << ": the colours were saved";
    }
}

TEST(Run, UndecodedSequencesNeverAnswerTheSavePrompt) {
    // Escape sequences, mouse reports and 8-bit bytes are dropped whole: none of their
    // bytes reads as y, and the n typed after them still ends the run unsaved.
    PtyRun run;
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run));
    ASSERT_TRUE(restore_defaults_then_prompt(run)) << run.screen_text();
    // (Esc and y typed together are two keys, and so is what a terminal sends for Alt-y.)
    const char* const junk[] = {
        "\x1b[1;5A",           // Ctrl-Up
        "\x1b[1;3y",           // an unknown CSI ending in y
        "\x1b[200~",           // paste start
        "\x1b[M yy",           // X10 mouse report with y as coordinates
        "\x1b[<0;121;89M",     // SGR mouse report
        "\x1b]0;y\x07",        // OSC
        "\xf9\xd9",            // y and Y with the 8th bit set
        "\xc3\xbd",            // UTF-8 small y with acute
        "\x1b\x1b[A",          // Esc and Up, or Alt-Up
    };
    for (const char* bytes : junk) run.send(bytes);
    run.send("n");
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Run, EightBitBytesNeverBecomeEnter) {
    // UTF-8 letters whose bytes, stripped to 7 bits, would be CR or ESC leave the menu as it was.
    PtyRun run;
    run.start();
    ASSERT_TRUE(wait_main_screen(run));
    run.press(Key::End);
    ASSERT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
    run.send("\xc4\x8d\xc4\x9b\x8d\x9b");  // c and e with caron, then 0x8D and 0x9B alone
    run.press(Key::Up);
    // Had any byte opened the save prompt, Up would not move the bar.
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kRestoreRow); })) << run.screen_text();
    EXPECT_FALSE(shows(run, kSavePrompt));
}

TEST(Run, WithAnAlternateScreenTheCursorComesBackWhereItWas) {
    // The cursor found mid-row, after a prompt, is there again after the run.
    RunOptions options;
    options.before = "$ make\r\n$ huemark";
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "n");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_FALSE(run.alt_screen());
    EXPECT_EQ(run.row_text(1).substr(0, 9), "$ huemark");
    EXPECT_EQ(run.cursor_row(), 1);
    EXPECT_EQ(run.cursor_col(), 9);
    EXPECT_TRUE(run.cursor_visible());
}

TEST(Run, WithoutAnAlternateScreenTheScreenIsClearedAndTheMessagesPrintedAgain) {
    // Terminals with no alternate screen: at exit the menus are gone, the lines
    // printed before the screen came up are there again, then the ones held
    // while it was up, and the cursor waits on the line after them.
    struct Case {
        const char* term;
        const char* answer;
        std::vector<std::string> lines;
    } const cases[] = {
        {"linux", "n", {"eof reached", "eof reached", "eof reached"}},
        {"vt100", "y", {"eof reached", "eof reached", "eof reached",
                        "TARN.EXE not saved: the build of Tarn was not recognized"}},
        {"vt220", "n", {"eof reached", "eof reached", "eof reached"}},
        {"ansi", "y", {"eof reached", "eof reached", "eof reached",
                       "TARN.EXE not saved: the build of Tarn was not recognized"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        RunOptions options = with_text_before();
        options.term = c.term;
        options.tarn.length = 1000;  // short: three eof lines before the screen comes up
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
        EXPECT_FALSE(run.ever_alt_screen());
        run.press(Key::Up);  // from the first row to Exit/save changes, with the keys every entry names
        run.press(Key::Enter);
        ASSERT_TRUE(run.wait_until([&] { return shows(run, kSavePrompt); })) << run.screen_text();
        run.send(c.answer);
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_TRUE(exit->exited);
        std::vector<std::string> lines_shown = c.lines;
        if (std::string(c.answer) == "y") {
            // The refused save's colors are kept as a theme; the line naming
            // it wraps at the terminal's width. No build can be written: no
            // command to write them is offered.
            std::string kept;
            for (const auto& entry : std::filesystem::directory_iterator(run.path(".state/huemark/unsaved")))
                kept = entry.path().string();
            const std::string line = "Your colors are kept in " + kept;
            for (std::size_t at = 0; at < line.size(); at += 80) lines_shown.push_back(line.substr(at, 80));
        }
        const int lines = static_cast<int>(lines_shown.size());
        for (int row = 0; row < run.rows(); ++row) {
            const std::string expected = row < lines ? lines_shown[static_cast<std::size_t>(row)] : "";
            EXPECT_EQ(run.row_text(row), expected + std::string(80 - expected.size(), ' ')) << "row " << row;
        }
        EXPECT_EQ(run.cursor_row(), lines);
        EXPECT_EQ(run.cursor_col(), 0);
        EXPECT_TRUE(run.cursor_visible());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    }
}

TEST(Run, WithoutAnAlternateScreenACrashLeavesNoFrameBehind) {
    // A crash cannot print the earlier lines again, but the last frame must not
    // stay under the shell's prompt either: the screen is cleared, cursor at the top.
    for (const char* term : {"linux", "vt100", "vt220", "ansi"}) {
        SCOPED_TRACE(term);
        RunOptions options = with_text_before();
        options.term = term;
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
        run.send_signal(SIGSEGV);
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_TRUE(exit->signaled);
        EXPECT_EQ(exit->signal, SIGSEGV);
        for (int row = 0; row < run.rows(); ++row)
            EXPECT_EQ(run.row_text(row), std::string(80, ' ')) << "row " << row << "\n" << run.screen_text();
        EXPECT_EQ(run.cursor_row(), 0);
        EXPECT_EQ(run.cursor_col(), 0);
        EXPECT_TRUE(run.cursor_visible());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    }
}

}  // namespace
}  // namespace e2e
