#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "screenkit/screenkit.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

std::string read_log(const PtyRun& run) { return scratch::read_text(run.path("keys.log")); }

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

// Lines of the key log: DOS bytes, each byte of a typed text, extended keys by scan code.
std::string dos_bytes(std::initializer_list<std::uint8_t> bytes) {
    std::string log;
    for (const std::uint8_t b : bytes) log += "byte " + std::to_string(b) + "\n";
    return log;
}
std::string typed(std::string_view text) {
    std::string log;
    for (const char c : text) log += dos_bytes({static_cast<std::uint8_t>(c)});
    return log;
}
std::string ext(std::initializer_list<std::uint8_t> scans) {
    std::string log;
    for (const std::uint8_t scan : scans) log += "ext " + std::to_string(scan) + "\n";
    return log;
}
namespace Scan = screenkit::Scan;

struct KeyCase {
    const char* name;
    std::string input;
    std::string keys;  // the log, without the closing q
    const char* term = "xterm-256color";
};

const KeyCase kKeys[] = {
    {"Up", "\x1bOA", ext({Scan::Up})},
    {"Down", "\x1bOB", ext({Scan::Down})},
    {"Right", "\x1bOC", ext({Scan::Right})},
    {"Left", "\x1bOD", ext({Scan::Left})},
    {"Home", "\x1bOH", ext({Scan::Home})},
    {"End", "\x1bOF", ext({Scan::End})},
    {"PgUp", "\x1b[5~", ext({Scan::PgUp})},
    {"PgDn", "\x1b[6~", ext({Scan::PgDn})},
    {"Ins", "\x1b[2~", ext({Scan::Ins})},
    {"Del", "\x1b[3~", ext({Scan::Del})},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext({Scan::F1, Scan::F2, Scan::F3, Scan::F4})},
    {"F5 to F8", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~", ext({Scan::F5, Scan::F6, Scan::F7, Scan::F8})},
    {"F9 to F12", "\x1b[20~\x1b[21~\x1b[23~\x1b[24~", ext({Scan::F9, Scan::F10, Scan::F11, Scan::F12})},
    {"keypad 7 as Home", "\x1bOw", ext({Scan::Home})},
    {"keypad 9 as PgUp", "\x1bOy", ext({Scan::PgUp})},
    {"keypad 1 as End", "\x1bOq", ext({Scan::End})},
    {"keypad 3 as PgDn", "\x1bOs", ext({Scan::PgDn})},
    {"Enter", "\r", dos_bytes({screenkit::Key::Enter})},
    {"Ctrl-J", "\n", dos_bytes({screenkit::Key::Enter})},
    {"keypad Enter", "\x1bOM", dos_bytes({screenkit::Key::Enter})},
    {"bare Esc", "\x1b", dos_bytes({screenkit::Key::Esc})},
    {"Backspace", "\x7f", dos_bytes({screenkit::Key::Backspace})},
    {"Ctrl-H", "\x08", dos_bytes({screenkit::Key::Backspace})},
    {"DEL where Backspace sends BS", "\x7f", dos_bytes({screenkit::Key::Backspace}), "vt100"},
    {"Tab", "\t", dos_bytes({screenkit::Key::Tab})},
    {"printable", "aZ7 ~", typed("aZ7 ~")},
    {"Ctrl-Up", "a\x1b[1;5Ab", typed("ab")},
    {"Shift-Down", "a\x1b[1;2Bb", typed("ab")},
    {"Esc and Up in one read", "a\x1b\x1b[Ab",
     typed("a") + dos_bytes({screenkit::Key::Esc}) + ext({Scan::Up}) + typed("b")},
    {"Esc and Down, application mode", "\x1b\x1bOB", dos_bytes({screenkit::Key::Esc}) + ext({Scan::Down})},
    {"Esc and x in one read", "a\x1bxb", typed("a") + dos_bytes({screenkit::Key::Esc}) + typed("xb")},
    {"Esc and Enter in one read", "\x1b\r", dos_bytes({screenkit::Key::Esc, screenkit::Key::Enter})},
    {"two Escs in one read", "\x1b\x1b", dos_bytes({screenkit::Key::Esc, screenkit::Key::Esc})},
    {"Esc and Ctrl-Up in one read", "\x1b\x1b[1;5Ab", dos_bytes({screenkit::Key::Esc}) + typed("b")},
    {"paste markers", "\x1b[200~a\x1b[201~", typed("a")},
    {"SGR mouse", "a\x1b[<0;121;89Mb\x1b[<0;1;1m", typed("ab")},
    {"X10 mouse", "a\x1b[M !!b", typed("ab")},
    {"focus", "\x1b[Ia\x1b[O", typed("a")},
    {"keypad 5", "a\x1bOub", typed("ab")},
    {"UTF-8 letters", "a\xc3\xa9\xc4\x8d\xe2\x82\xac" "b", typed("ab")},
    {"8-bit CR and ESC", "a\x8d\x9b\xf9" "b", typed("ab")},
    {"control bytes", "a\x01\x02\x04\x05\x0b\x0c\x0e\x10\x1d\x1e\x1f" "b", typed("ab")},
};

TEST(TerminalKeys, TerminalBytesReachTheProgramAsDosKeys) {
    // Through a real ncurses on a pty, each key arrives as DOS gave it, and
    // whatever the program has no name for arrives not at all.
    for (const KeyCase& c : kKeys) {
        const std::string expected = c.keys + typed("q");
        EXPECT_EQ(keys_for(c.input, lines(c.keys), c.term), expected) << c.name;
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
    ext({Scan::Up, Scan::Up, Scan::Down, Scan::Down, Scan::Right, Scan::Right, Scan::Left, Scan::Left}) +
    ext({Scan::Home, Scan::Home, Scan::Home, Scan::Home}) + ext({Scan::End, Scan::End, Scan::End, Scan::End}) +
    ext({Scan::PgUp, Scan::PgDn, Scan::Ins, Scan::Del}) + ext({Scan::F1, Scan::F2, Scan::F3, Scan::F4}) +
    ext({Scan::F1, Scan::F2, Scan::F3, Scan::F4}) + ext({Scan::F1, Scan::F2, Scan::F3, Scan::F4, Scan::F5}) +
    ext({Scan::F5, Scan::F6, Scan::F7, Scan::F8, Scan::F9, Scan::F10, Scan::F11, Scan::F12});

TEST(TerminalKeys, EveryFormOfTheNamedKeysWorksWhateverTermSays) {
    // Each terminal description lists one form of each key; the others arrive all the same.
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode", "vt100",
                             "vt220"}) {
        EXPECT_EQ(keys_for(kEveryForm, lines(kEveryKey), term), kEveryKey + typed("q")) << term;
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
