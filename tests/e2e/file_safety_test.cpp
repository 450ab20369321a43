// The real program against hostile conditions around TARN.EXE: standard
// descriptors closed, output into a pipe no one reads, a file-size limit,
// and a second Huemark on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <utility>

#include "tests/support/disk_images.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

RunOptions with_args(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return options;
}

// Blocked text foreground to Blue, back to the main menu, then the save prompt.
bool blocked_text_blue_then_prompt(PtyRun& run) { return blue_blocked_text(run) && open_save_prompt(run); }

TEST(FileSafety, ClosedStandardDescriptorsNeverReachTarnExe) {
    // With 0, 1 or 2 closed at start, no message goes into TARN.EXE: a file too
    // short to hold any block gets its "eof reached" lines on the terminal or
    // nowhere.
    struct Case {
        std::vector<int> closed;
        std::size_t length;
    };
    const Case cases[] = {
        {{1}, 0},       {{1}, 40600},   {{1}, sampletarn::kDefaultLength},
        {{0}, 0},       {{2}, 0},       {{2}, 40600},
        {{0, 1, 2}, 0}, {{0, 1, 2}, 40600},
    };
    for (const Case& c : cases) {
        std::string what = "closed";
        for (int fd : c.closed) what += " " + std::to_string(fd);
        what += ", " + std::to_string(c.length) + " bytes";
        RunOptions options;
        options.closed_fds = c.closed;
        options.tarn.length = c.length;
        PtyRun run(options);
        const auto original = scratch::read_file(run.path("TARN.EXE"));
        ASSERT_EQ(original.size(), c.length);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << what << "\n" << run.screen_text();
        const auto exit = answer_save_prompt(run, "n");
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_EQ(exit->code, 0) << what;
        EXPECT_EQ(scratch::read_file(run.path("TARN.EXE")), original) << what;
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
        const auto original = scratch::read_file(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_EQ(exit->code, 1) << what;
        EXPECT_TRUE(scratch::read_file(run.path("TARN.EXE")) == original) << what << ": TARN.EXE was written";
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
        const auto original = scratch::read_file(run.path("TARN.EXE"));
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << what << "\n" << run.screen_text();
        ASSERT_TRUE(restore_defaults_then_prompt(run)) << what;
        run.send("y");
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_TRUE(exit->exited) << what << ": ended by signal " << exit->signal;
        EXPECT_EQ(exit->code, c.saved ? 0 : 1) << what;
        const auto after = scratch::read_file(run.path("TARN.EXE"));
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
        const auto original = scratch::read_file(run.path("TARN.EXE"));
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << answer << "\n" << run.screen_text();
        const auto exit = answer_save_prompt(run, std::string(1, answer));
        ASSERT_TRUE(exit.has_value()) << answer;
        EXPECT_TRUE(exit->exited) << answer << ": ended by signal " << exit->signal;
        EXPECT_EQ(exit->code, answer == 'y' ? 1 : 0) << answer;
        EXPECT_EQ(scratch::read_file(run.path("TARN.EXE")), original) << answer;
    }
}

// A floppy in the run's folder, big.img, whose folder /D lists more than
// 200 KiB of names: more than a pipe holds and a reader takes in one read.
void make_long_listing(const std::string& dir) {
    ASSERT_EQ(diskimages::sh(dir, "mkfs.fat -C -F 16 big.img 32768; mmd -i big.img ::/D"), "");
    // In runs: one word of a command line holds at most 128 KiB.
    for (int from = 1; from <= 1000; from += 250) {
        std::string command = "mmd -i big.img";
        for (int i = from; i < from + 250; ++i) command += " ::/D/" + std::to_string(10000 + i) + std::string(230, 'x');
        ASSERT_TRUE(diskimages::sh(dir, command).empty()) << "mmd failed";
    }
}

// The modes that print, their output cut short by a reader that went away
// (`| head -1`): they end as cat or ls do, of SIGPIPE and without a word,
// TARN.EXE untouched. They once said "huemark: standard output: broken
// pipe" and ended with status 1.
TEST(FileSafety, AModeThatPrintsIntoAPipeClosedByItsReaderEndsQuietlyOfSigpipe) {
    PtyRun folder;
    make_long_listing(folder.dir());
    ASSERT_EQ(run_without_terminal(folder.dir(), with_args({"--apply", "blue-screen"})).exit.code, 0);
    const auto saved = scratch::read_file(folder.path("TARN.EXE"));
    struct Case {
        std::vector<std::string> args;
        bool head;  // read by `head -1` in bash, else a pipe no one reads
    } cases[] = {
        {{"--history"}, false}, {{"--print"}, false},        {{"--version"}, false}, {{"--list-themes"}, false},
        {{"--check"}, false},   {{"--picture", "-"}, false}, {{"--ls", "big.img::/D"}, false},
        {{"--ls", "big.img::/D"}, true},
    };
    for (const Case& c : cases) {
        std::string what = c.head ? "| head -1:" : "no reader:";
        for (const std::string& a : c.args) what += " " + a;
        RunOptions options = with_args(c.args);
        options.folder = folder.dir();
        options.write_tarn = false;
        if (c.head) {
            std::string line = "'" + std::string(huemark_path()) + "'";
            for (const std::string& a : c.args) line += " '" + a + "'";
            options.program = "/bin/bash";
            options.args = {"-c", line + " | head -1; echo \"status ${PIPESTATUS[0]}\""};
        } else {
            options.stdout_closed_pipe = true;
        }
        const PlainRun run = run_without_terminal(folder.dir(), options);
        if (c.head) {
            EXPECT_EQ(run.output, "10001" + std::string(230, 'x') + "/\nstatus " + std::to_string(128 + SIGPIPE) + "\n")
                << what;
        } else {
            EXPECT_TRUE(run.exit.signaled && run.exit.signal == SIGPIPE)
                << what << ": status " << run.exit.code << ", signal " << run.exit.signal;
            EXPECT_EQ(run.output, "") << what;
        }
        EXPECT_EQ(scratch::read_file(folder.path("TARN.EXE")), saved) << what;
    }
}

// The modes that print, standard output closed (>&-): one line on standard
// error and status 1, as for output that cannot be written. Opened on
// /dev/null first so that no message can land in TARN.EXE, it was once
// written there in silence, with status 0.
TEST(FileSafety, AModeThatPrintsWithStandardOutputClosedFailsWithOneLine) {
    PtyRun folder;
    make_long_listing(folder.dir());
    ASSERT_EQ(run_without_terminal(folder.dir(), with_args({"--apply", "blue-screen"})).exit.code, 0);
    const auto saved = scratch::read_file(folder.path("TARN.EXE"));
    const std::vector<std::string> cases[] = {
        {"--print"}, {"--version"}, {"--help"}, {"--history"},         {"--list-themes"},
        {"--check"}, {"--check", "--format", "tsv"}, {"--picture", "-"}, {"--ls", "big.img::/D"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string what;
        for (const std::string& a : args) what += " " + a;
        RunOptions options = with_args(args);
        options.folder = folder.dir();
        options.write_tarn = false;
        options.closed_fds = {1};
        const PlainRun run = run_without_terminal(folder.dir(), options);
        EXPECT_TRUE(run.exit.exited) << what << ": signal " << run.exit.signal;
        EXPECT_EQ(run.exit.code, 1) << what;
        EXPECT_EQ(run.output, "huemark: standard output: bad file descriptor\n") << what;
        EXPECT_EQ(scratch::read_file(folder.path("TARN.EXE")), saved) << what;
    }
    // What prints nothing on standard output is not hurt by its being closed.
    RunOptions kept = with_args({"--print", "--save-as", "mine"});
    kept.folder = folder.dir();
    kept.write_tarn = false;
    kept.closed_fds = {1};
    const PlainRun run = run_without_terminal(folder.dir(), kept);
    EXPECT_EQ(run.exit.code, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

TEST(FileSafety, OfTwoHuemarksOnOneFileTheLaterSaveIsRefused) {
    // Both read the file; the first saves, the second's save then finds the
    // block changed on disk and is refused: the first one's colours stay.
    PtyRun first;
    RunOptions second_options;
    second_options.folder = first.dir();
    PtyRun second(second_options);
    const auto original = scratch::read_file(first.path("TARN.EXE"));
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
    const auto saved = scratch::read_file(first.path("TARN.EXE"));
    ASSERT_NE(saved, original);
    EXPECT_EQ(saved[sampletarn::color_offset(1, 0)], 0x1E) << "the factory Blocked text";

    second.send("y");
    const auto second_exit = second.wait_exit();
    ASSERT_TRUE(second_exit.has_value());
    EXPECT_EQ(second_exit->code, 1);
    EXPECT_TRUE(shows(second, "TARN.EXE not saved: it was changed on disk since Huemark read it"))
        << second.screen_text();
    EXPECT_EQ(scratch::read_file(first.path("TARN.EXE")), saved);
}

}  // namespace
}  // namespace e2e
