#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/screens.h"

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
std::string keys_for(const std::string& input, std::size_t expected_lines,
                     const std::string& term = "xterm-256color") {
    RunOptions options;
    options.program = KEY_LOG_PROGRAM;
    options.write_tarn = false;
    options.term = term;
    PtyRun run(options);
    run.start();
    // The log is made once the terminal is set up; not every type has an alternate screen.
    if (!run.wait_until([&] { return std::filesystem::exists(run.path("keys.log")); }))
        return "(never started)";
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
    {"Esc and Up in one read", "a\x1b\x1b[Ab", "byte 97\nbyte 27\next 72\nbyte 98\n"},
    {"Esc and Down, application mode", "\x1b\x1bOB", "byte 27\next 80\n"},
    {"Esc and x in one read", "a\x1bxb", "byte 97\nbyte 27\nbyte 120\nbyte 98\n"},
    {"Esc and Enter in one read", "\x1b\r", "byte 27\nbyte 13\n"},
    {"two Escs in one read", "\x1b\x1b", "byte 27\nbyte 27\n"},
    {"Esc and Ctrl-Up in one read", "\x1b\x1b[1;5Ab", "byte 27\nbyte 98\n"},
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

// The named keys in each form terminals send them, in both cursor-key modes.
const std::string kEveryForm =
    "\x1b[A\x1bOA\x1b[B\x1bOB\x1b[C\x1bOC\x1b[D\x1bOD"  // arrows, normal and application mode
    "\x1b[H\x1bOH\x1b[1~\x1b[7~"                          // Home
    "\x1b[F\x1bOF\x1b[4~\x1b[8~"                          // End
    "\x1b[5~\x1b[6~\x1b[2~\x1b[3~"                        // PgUp, PgDn, Ins, Del
    "\x1bOP\x1bOQ\x1bOR\x1bOS"                            // F1-F4, SS3
    "\x1b[11~\x1b[12~\x1b[13~\x1b[14~"                    // F1-F4, CSI
    "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"                // F1-F5, Linux console
    "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~";  // F5-F12
const std::string kEveryKey =
    "ext 72\next 72\next 80\next 80\next 77\next 77\next 75\next 75\n"
    "ext 71\next 71\next 71\next 71\n"
    "ext 79\next 79\next 79\next 79\n"
    "ext 73\next 81\next 82\next 83\n"
    "ext 59\next 60\next 61\next 62\n"
    "ext 59\next 60\next 61\next 62\n"
    "ext 59\next 60\next 61\next 62\next 63\n"
    "ext 63\next 64\next 65\next 66\next 67\next 68\next 133\next 134\n";

TEST(TerminalKeys, EveryFormOfTheNamedKeysWorksWhateverTermSays) {
    // Each terminal description lists one form of each key; the others arrive all the same.
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode", "vt100",
                             "vt220"}) {
        EXPECT_EQ(keys_for(kEveryForm, lines(kEveryKey), term), kEveryKey + "byte 113\n") << term;
    }
}

TEST(TerminalKeys, EscAndDownTogetherCloseTheMenuAndMoveTheBar) {
    // Typed fast, or arriving in one read over a slow link, Esc and Down are two
    // keys: the attribute menu closes and the main menu's bar moves down.
    PtyRun run;
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 12, 12) == " Foreground "; })) << run.screen_text();
    std::string down = run.key_bytes(Key::Down);
    run.send("\x1b" + down);
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kBlockedRow + 1); })) << run.screen_text();
    EXPECT_NE(run.text_at(5, 12, 12), " Foreground ");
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
