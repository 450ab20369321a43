// The real program against hostile conditions around TARN.EXE: standard
// descriptors closed, and standard output a pipe no one reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/e2e/screens.h"

namespace e2e {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSafety, ClosedStandardDescriptorsNeverReachTarnExe) {
    // With 0, 1 or 2 closed at start, no message goes into TARN.EXE: a file too
    // short to hold any block gets its "eof reached" lines on the terminal or nowhere.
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
        const auto original = bytes_of(run.path("TARN.EXE"));
        ASSERT_EQ(original.size(), c.length);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << what << "\n" << run.screen_text();
        ASSERT_TRUE(open_save_prompt(run)) << what;
        run.send("n");
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << what;
        EXPECT_EQ(exit->code, 0) << what;
        EXPECT_EQ(bytes_of(run.path("TARN.EXE")), original) << what;
        const bool stdout_open = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
        if (c.length < sampletarn::kDefaultLength) {
            EXPECT_EQ(shows(run, "eof reached"), stdout_open) << what << "\n" << run.screen_text();
        }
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
        ASSERT_TRUE(open_save_prompt(run)) << answer;
        run.send(std::string(1, answer));
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << answer;
        EXPECT_TRUE(exit->exited) << answer << ": ended by signal " << exit->signal;
        EXPECT_EQ(exit->code, answer == 'y' ? 1 : 0) << answer;
        EXPECT_EQ(bytes_of(run.path("TARN.EXE")), original) << answer;
    }
}

}  // namespace
}  // namespace e2e
