// The real program against hostile conditions around TARN.EXE: standard
// descriptors closed, a file-size limit, and a second Huemark on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/screens.h"

namespace e2e {
namespace {

// Blocked text foreground to Blue, back to the main menu, then the save prompt.
bool blocked_text_blue_then_prompt(PtyRun& run) { return blue_blocked_text(run) && open_save_prompt(run); }

TEST(FileSafety, ClosedStandardDescriptorsNeverReachTarnExe) {
    // With 0, 1 or 2 closed at start, no message goes into TARN.EXE: a file too
    // short to hold any block (its MZ alone) gets its "eof reached" lines on the
    // terminal or nowhere.
    struct Case {
        std::vector<int> closed;
        std::size_t length;
    };
    const Case cases[] = {
        {{1}, 2},       {{1}, 40600},   {{1}, sampletarn::kDefaultLength},
        {{0}, 2},       {{2}, 2},       {{2}, 40600},
        {{0, 1, 2}, 2}, {{0, 1, 2}, 40600},
    };
    for (const Case& c : cases) {
        std::string what = "closed";
        for (int fd : c.closed) what += " " + std::to_string(fd);
        what += ", " + std::to_string(c.length) + " bytes";
        RunOptions options;
        options.closed_fds = c.closed;
        options.tarn.length = c.length;
        PtyRun run(options);
        const auto original = bytes_of(run.path("TARN.EXE"));
        ASSERT_EQ(original.size(), c.length);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << what << "\n" << run.screen_text();
        const auto exit = answer_save_prompt(run, "n");
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_EQ(exit->code, 0) << what;
        EXPECT_EQ(bytes_of(run.path("TARN.EXE")), original) << what;
        const bool stdout_open = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
        if (c.length < sampletarn::kDefaultLength) {
            EXPECT_EQ(shows(run, "eof reached"), stdout_open) << what << "\n" << run.screen_text();
        }
    }
}

TEST(FileSafety, WithStandardErrorClosedARefusedApplyLeavesTarnExeAsItWas) {
    // --apply says everything on standard error: closed, its refusal of a file
    // of no known build must go nowhere, not into the file.
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        std::string what = "closed";
        for (int fd : closed) what += " " + std::to_string(fd);
        RunOptions options;
        options.closed_fds = closed;
        options.tarn.build = sampletarn::kUnknownBuild;
        options.args = {"--apply", "mine.theme"};
        PtyRun run(options);
        { std::ofstream(run.path("mine.theme"), std::ios::binary) << "Text area = White on Blue\n"; }
        const auto original = bytes_of(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_EQ(exit->code, 1) << what;
        EXPECT_TRUE(bytes_of(run.path("TARN.EXE")) == original) << what << ": TARN.EXE was written";
    }
}

TEST(FileSafety, ASaveOverTheFileSizeLimitIsReportedAndLeavesTheFile) {
    // The limit below the color block's end refuses the write ("file too large"),
    // the file untouched and status 1; a limit at the block's end lets it through.
    const long long block = 79 * 512;  // the sample's build 1 keeps its colours there
    struct Case {
        long long limit;
        bool saved;
    };
    const Case cases[] = {{0, false},         {block - 1, false},       {block, false},
                          {block + 1, false}, {block + 511, false},     {block + 512, true},
                          {block + 513, true}};
    for (const Case& c : cases) {
        const std::string what = "limit " + std::to_string(c.limit);
        RunOptions options;
        options.file_size_limit = c.limit;
        PtyRun run(options);
        const auto original = bytes_of(run.path("TARN.EXE"));
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << what << "\n" << run.screen_text();
        ASSERT_TRUE(restore_defaults_then_prompt(run)) << what;
        run.send("y");
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_TRUE(exit->exited) << what << ": ended by signal " << exit->signal;
        EXPECT_EQ(exit->code, c.saved ? 0 : 1) << what;
        const auto after = bytes_of(run.path("TARN.EXE"));
        EXPECT_EQ(after.size(), original.size()) << what;
        EXPECT_EQ(after == original, !c.saved) << what;
        EXPECT_EQ(shows(run, "TARN.EXE not saved: write error: file too large"), !c.saved)
            << what << "\n" << run.screen_text();
    }
}

TEST(FileSafety, MessagesIntoAPipeNoOneReadsDoNotEndTheRun) {
    // A short file's messages and a refused save's, written into a closed
    // pipe, are lost; the run still ends as it would, with its own status.
    for (const char answer : {'n', 'y'}) {
        RunOptions options;
        options.stdout_closed_pipe = true;
        options.tarn.length = 1000;
        PtyRun run(options);
        const auto original = bytes_of(run.path("TARN.EXE"));
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << answer << "\n" << run.screen_text();
        const auto exit = answer_save_prompt(run, std::string(1, answer));
        ASSERT_TRUE(exit.has_value()) << answer;
        EXPECT_TRUE(exit->exited) << answer << ": ended by signal " << exit->signal;
        EXPECT_EQ(exit->code, answer == 'y' ? 1 : 0) << answer;
        EXPECT_EQ(bytes_of(run.path("TARN.EXE")), original) << answer;
    }
}

TEST(FileSafety, OfTwoHuemarksOnOneFileTheLaterSaveIsRefused) {
    // Both read the file; the first saves, the second's save then finds the
    // block changed on disk and is refused: the first one's colours stay.
    PtyRun first;
    RunOptions second_options;
    second_options.folder = first.dir();
    PtyRun second(second_options);
    const auto original = bytes_of(first.path("TARN.EXE"));
    first.start();
    second.start();
    ASSERT_TRUE(wait_main_screen(first)) << first.screen_text();
    ASSERT_TRUE(wait_main_screen(second)) << second.screen_text();

    ASSERT_TRUE(restore_defaults_then_prompt(first)) << first.screen_text();
    ASSERT_TRUE(blocked_text_blue_then_prompt(second)) << second.screen_text();
    first.send("y");
    const auto first_exit = first.wait_exit();
    ASSERT_TRUE(first_exit.has_value());
    EXPECT_EQ(first_exit->code, 0);
    const auto saved = bytes_of(first.path("TARN.EXE"));
    ASSERT_NE(saved, original);
    EXPECT_EQ(saved[sampletarn::color_offset(1, 0)], 0x1E) << "the factory Blocked text";

    second.send("y");
    const auto second_exit = second.wait_exit();
    ASSERT_TRUE(second_exit.has_value());
    EXPECT_EQ(second_exit->code, 1);
    EXPECT_TRUE(shows(second, "TARN.EXE not saved: it was changed on disk since Huemark read it"))
        << second.screen_text();
    EXPECT_EQ(bytes_of(first.path("TARN.EXE")), saved);
}

}  // namespace
}  // namespace e2e
