#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

std::string read_log(const PtyRun& run) {
    std::ifstream in(run.path("keys.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// What the program is handed for the bytes a terminal sends; q ends the log.
std::string keys_for(const std::string& input, std::size_t expected_lines) {
    RunOptions options;
    options.program = KEY_LOG_PROGRAM;
    options.write_tarn = false;
    PtyRun run(options);
    run.start();
    if (!run.wait_until([&] { return run.alt_screen(); })) return "(never started)";
    run.send(input);
    // A bare ESC must be taken before q is sent, or the two make one Alt-q.
    run.wait_until([&] { return lines(read_log(run)) >= expected_lines; });
    run.send("q");
    if (!run.wait_exit()) return "(never ended)";
    return read_log(run);
}

struct KeyCase {
    const char* name;
    std::string input;
    std::string keys;  // the log, without the closing q
};

const KeyCase kKeys[] = {
    {"Up", "\x1bOA", "ext 72\n"},
    {"Down", "\x1bOB", "ext 80\n"},
    {"Right", "\x1bOC", "ext 77\n"},
    {"Left", "\x1bOD", "ext 75\n"},
    {"Home", "\x1bOH", "ext 71\n"},
    {"End", "\x1bOF", "ext 79\n"},
    {"PgUp", "\x1b[5~", "ext 73\n"},
    {"PgDn", "\x1b[6~", "ext 81\n"},
    {"Ins", "\x1b[2~", "ext 82\n"},
    {"Del", "\x1b[3~", "ext 83\n"},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "ext 59\next 60\next 61\next 62\n"},
    {"F5 to F8", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~", "ext 63\next 64\next 65\next 66\n"},
    {"F9 to F12", "\x1b[20~\x1b[21~\x1b[23~\x1b[24~", "ext 67\next 68\next 133\next 134\n"},
    {"keypad 7 as Home", "\x1bOw", "ext 71\n"},
    {"Enter", "\r", "byte 13\n"},
    {"Ctrl-J", "\n", "byte 13\n"},
    {"keypad Enter", "\x1bOM", "byte 13\n"},
    {"bare Esc", "\x1b", "byte 27\n"},
    {"Backspace", "\x7f", "byte 8\n"},
    {"Ctrl-H", "\x08", "byte 8\n"},
    {"Tab", "\t", "byte 9\n"},
    {"printable", "aZ7 ~", "byte 97\nbyte 90\nbyte 55\nbyte 32\nbyte 126\n"},
    {"Ctrl-Up", "a\x1b[1;5Ab", "byte 97\nbyte 98\n"},
    {"Shift-Down", "a\x1b[1;2Bb", "byte 97\nbyte 98\n"},
    {"Alt-Up", "a\x1b\x1b[Ab", "byte 97\nbyte 98\n"},
    {"Alt-x", "a\x1bxb", "byte 97\nbyte 98\n"},
    {"paste markers", "\x1b[200~a\x1b[201~", "byte 97\n"},
    {"SGR mouse", "a\x1b[<0;121;89Mb\x1b[<0;1;1m", "byte 97\nbyte 98\n"},
    {"X10 mouse", "a\x1b[M !!b", "byte 97\nbyte 98\n"},
    {"focus", "\x1b[Ia\x1b[O", "byte 97\n"},
    {"keypad 5", "a\x1bOub", "byte 97\nbyte 98\n"},
    {"UTF-8 letters", "a\xc3\xa9\xc4\x8d\xe2\x82\xac" "b", "byte 97\nbyte 98\n"},
    {"8-bit CR and ESC", "a\x8d\x9b\xf9" "b", "byte 97\nbyte 98\n"},
    {"control bytes", "a\x01\x02\x04\x05\x0b\x0c\x0e\x10\x1d\x1e\x1f" "b", "byte 97\nbyte 98\n"},
};

TEST(TerminalKeys, TerminalBytesReachTheProgramAsDosKeys) {
    // Through a real ncurses on a pty, each key arrives as DOS gave it, and
    // whatever the program has no name for arrives not at all.
    for (const KeyCase& c : kKeys) {
        const std::string expected = c.keys + "byte 113\n";
        EXPECT_EQ(keys_for(c.input, lines(c.keys)), expected) << c.name;
    }
}

TEST(TerminalKeys, BreakIsLoggedWithItsStatus) {
    // Ctrl-C while waiting for a key comes back as a break with status 130.
    RunOptions options;
    options.program = KEY_LOG_PROGRAM;
    options.write_tarn = false;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_until([&] { return run.alt_screen(); }));
    run.send("\x03");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(read_log(run), "break 130\n");
}

TEST(TerminalKeys, LostTerminalEndsTheWaitWithoutASignal) {
    // A program deaf to SIGHUP still learns of the hangup from the terminal and gets status 129.
    RunOptions options;
    options.program = KEY_LOG_PROGRAM;
    options.write_tarn = false;
    options.env = {"KEY_LOG_IGNORE_HUP=1"};
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_until([&] { return run.alt_screen(); }));
    run.hang_up();
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(read_log(run), "break 129\n");
}

}  // namespace
}  // namespace e2e
