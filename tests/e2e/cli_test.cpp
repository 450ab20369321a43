#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "tests/support/screens.h"

namespace e2e {
namespace {

RunOptions with_args(std::vector<std::string> args, bool tarn = true) {
    RunOptions options;
    options.args = std::move(args);
    options.write_tarn = tarn;
    return options;
}

TEST(CommandLine, HelpPrintsUsageAndEndsWithoutTheScreenWithOrWithoutTarnExe) {
    // In a Tarn folder --help once started the editor; elsewhere it said the file was missing.
    for (bool tarn : {true, false}) {
        RunOptions options = with_args({"--help"}, tarn);
        options.rows = 50;  // the whole help, from its first line
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_EQ(exit->code, 0);
        EXPECT_EQ(run.row_text(0).substr(0, 14), "usage: huemark") << run.screen_text();
        EXPECT_FALSE(shows(run, kMissingFile));
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
    }
}

TEST(CommandLine, APathToTarnExeEditsThatFileAndTheNoticeLineNamesIt) {
    // `huemark some/dir/OTHER.EXE` once edited ./TARN.EXE instead.
    PtyRun run(with_args({"games/OTHER.EXE"}));
    std::filesystem::create_directories(run.path("games"));
    ASSERT_TRUE(sampletarn::write_file(run.path("games/OTHER.EXE"), sampletarn::make({2})));
    const auto here = bytes_of(run.path("TARN.EXE"));
    const auto there = bytes_of(run.path("games/OTHER.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    // The path's end beside the keys that lead out, at the right end of the line.
    const std::string hint = "Enter choose - Esc back - End, Enter: exit/save";
    const int at = 80 - static_cast<int>(hint.size());
    EXPECT_TRUE(run.wait_until([&] { return run.text_at(23, at, hint.size()) == hint; }))
        << run.screen_text();
    EXPECT_EQ(run.text_at(23, 1, 8), "Editing ");
    EXPECT_NE(run.row_text(23).find("/games/OTHER.EXE  "), std::string::npos) << run.screen_text();
    EXPECT_TRUE(shows(run, "R1 extended build"));
    run.press(Key::End);
    run.press(Key::Up);
    run.press(Key::Enter);  // Restore defaults
    run.press(Key::Down);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return shows(run, kSavePrompt); })) << run.screen_text();
    run.send("y");
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(bytes_of(run.path("TARN.EXE")), here);
    EXPECT_NE(bytes_of(run.path("games/OTHER.EXE")), there);
}

TEST(CommandLine, PrintAndApplyWorkWithNoTerminalAtAll) {
    // As from cron: no controlling terminal, standard input from /dev/null.
    PtyRun from;  // a folder with the sample, build 1
    const PlainRun printed = run_without_terminal(from.dir(), with_args({"--print"}));
    EXPECT_TRUE(printed.exit.exited);
    EXPECT_EQ(printed.exit.code, 0) << printed.output;
    ASSERT_EQ(printed.output.rfind("# Huemark theme of ", 0), 0u) << printed.output;
    EXPECT_NE(printed.output.find("\nBox borders = Light Cyan on Blue blink\n"), std::string::npos)
        << printed.output;

    PtyRun into(with_args({}));
    // Build 4, every color byte 0x00: whatever arrives came from the theme.
    ASSERT_TRUE(sampletarn::write_file(into.path("TARN.EXE"), sampletarn::make({4, sampletarn::ColorTable{}})));
    { std::ofstream(into.path("mine.theme"), std::ios::binary) << printed.output; }
    const PlainRun applied = run_without_terminal(into.dir(), with_args({"--apply", "mine.theme"}));
    EXPECT_EQ(applied.exit.code, 0) << applied.output;
    EXPECT_EQ(applied.output, "");
    const auto from_bytes = bytes_of(from.path("TARN.EXE"));
    const auto into_bytes = bytes_of(into.path("TARN.EXE"));
    for (int k : {0, 1, 2, 3, 4, 5, 7, 9, 10, 11})
        EXPECT_EQ(into_bytes[sampletarn::color_offset(4, k)], from_bytes[sampletarn::color_offset(1, k)])
            << "element " << k;
}

TEST(CommandLine, ABuiltInThemeByNameIsAppliedThenUndoneWithNoTerminal) {
    PtyRun folder;  // its XDG folders are inside it
    const auto original = bytes_of(folder.path("TARN.EXE"));
    const PlainRun applied = run_without_terminal(folder.dir(), with_args({"--apply", "blue-screen"}));
    EXPECT_EQ(applied.exit.code, 0) << applied.output;
    EXPECT_EQ(applied.output, "");
    EXPECT_NE(bytes_of(folder.path("TARN.EXE")), original);
    struct stat st {};
    ASSERT_EQ(::stat(folder.path(".state/huemark/history").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const PlainRun history = run_without_terminal(folder.dir(), with_args({"--history"}));
    EXPECT_EQ(history.exit.code, 0) << history.output;
    EXPECT_NE(history.output.find("  save\n    Blocked text: White on Magenta -> Blue on Light Gray\n"), std::string::npos)
        << history.output;
    const PlainRun undone = run_without_terminal(folder.dir(), with_args({"--undo"}));
    EXPECT_EQ(undone.exit.code, 0) << undone.output;
    EXPECT_EQ(bytes_of(folder.path("TARN.EXE")), original);
    const PlainRun again = run_without_terminal(folder.dir(), with_args({"--undo"}));
    EXPECT_EQ(again.exit.code, 1);
    EXPECT_EQ(again.output,
              "huemark: " + std::filesystem::canonical(folder.path("TARN.EXE")).string() + ": nothing to undo\n");
}

TEST(CommandLine, ANameHoldingTerminalControlsIsShownWithoutDrivingTheTerminal) {
    // Once the alternate screen came on and the cursor went.
    const std::pair<std::string, std::string> names[] = {
        {"nofile\x1B[?1049h\x1B[?25l\x1B[8m", "nofile?[?1049h?[?25l?[8m"},
        {"nofile\xC2\x9B?1049h\xC2\x9B?25l\xC2\x9B" "8m", "nofile??1049h??25l?8m"},
    };
    for (const auto& [name, shown_as] : names) {
        PtyRun run(with_args({name}));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_EQ(exit->code, 1);
        EXPECT_TRUE(run.wait_until([&] { return shows(run, "huemark: " + shown_as + ": no such file"); }))
            << run.screen_text();
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_TRUE(run.cursor_visible());
    }
}

TEST(CommandLine, AUsageErrorEndsWithStatusTwoAndTouchesNothing) {
    PtyRun folder;
    const std::string digest = file_digest(folder.path("TARN.EXE"));
    const PlainRun run = run_without_terminal(folder.dir(), with_args({"--print", "--apply", "x"}));
    EXPECT_EQ(run.exit.code, 2);
    EXPECT_EQ(run.output,
              "huemark: --print and --apply cannot be used together\n"
              "usage: huemark [--theme THEME | --print | --apply THEME] [OPTION]... [PATH]\n"
              "       huemark [--theme THEME] --check | --picture FILE [OPTION]... [PATH]\n"
              "       huemark --print --save-as NAME [--force] [PATH]\n"
              "       huemark --undo | --history [PATH]\n"
              "       huemark --list-themes | --ls IMAGE[::DIR]\n");
    EXPECT_EQ(file_digest(folder.path("TARN.EXE")), digest);
}

}  // namespace
}  // namespace e2e
