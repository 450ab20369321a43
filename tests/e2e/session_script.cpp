/*
 * Plays one fixed session against the program on a pseudo-terminal, splits what it writes into one
 * byte string per action, and converts such recordings to and from fixture text. script() lists
 * the actions; play() carries them out in order through act(), inside a SessionFolder that keeps
 * two sessions from running at once. With no recording to match, a step ends on silence; with one,
 * it ends on the recorded byte count plus a short quiet spell. to_text() and from_text() share the
 * escapes of append_escaped() and unescaped(), so a recording comes back with the same bytes
 * wherever its lines were broken.
 */
#include "tests/e2e/session_script.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#define NCURSES_NOMACROS
#include <curses.h>

#include "tests/support/screens.h"

namespace e2e::session {
namespace {

using Clock = std::chrono::steady_clock;

// Recording: a step is over once the program has written nothing for this long.
constexpr milliseconds kSettle{400};
// Comparing: once its bytes have come, how long a step waits for more.
constexpr milliseconds kExtra{100};
// Where the description is read from: the one directory searched.
constexpr const char* kTerminfo = "/lib/terminfo";
// Has to name the same description that kTerminfo and the TERM in session_options() lead to, or
// the digest in the setting would cover another file.
constexpr const char* kDescription = "/lib/terminfo/x/xterm-256color";

// The fixture's lines break at the first escape past this many characters.
constexpr std::size_t kLineBreakAfter = 72;

enum class Act { Launch, Press, Type, Resize, Stop, Continue };

// Filled by position in script(), so the order of the fields matters; a field whose kind of act is
// not the current one holds a filler.
struct Action {
    std::string name;
    Act act;
    Key key;            // Press
    std::string bytes;  // Type
    int rows, cols;     // Resize
};

// What each bar row of the main menu does on Enter.
enum class Row { Item, Nothing, Restore, Exit };
// Indexed from the top row of the menu. script() loops over the first 14 only; the Exit row is
// left for the end of the session.
constexpr Row kRows[15] = {Row::Item,    Row::Item,    Row::Item, Row::Item, Row::Item,
                           Row::Nothing, Row::Nothing, Row::Item, Row::Nothing, Row::Item,
                           Row::Item,    Row::Item,    Row::Item, Row::Restore, Row::Exit};

// An item: its attribute menu, a colour taken from the foreground list, a
// colour tried in the background list and given back, the menu closed.
constexpr struct {
    // The sequence closes all it opens, so the bar is back on the same main menu row and the Down
    // that script() adds reaches the next one.
    Key key;
    const char* what;
} kItemKeys[] = {
    {Key::Enter, "Enter: attribute menu"},   {Key::Enter, "Enter: foreground list"},
    {Key::Down, "Down"},                     {Key::Enter, "Enter: colour kept"},
    {Key::Down, "Down: Background"},         {Key::Enter, "Enter: background list"},
    {Key::Down, "Down"},                     {Key::Escape, "Esc: colour given back"},
    {Key::Escape, "Esc: menu closed"},
};

Action doing(const std::string& name, Act act) { return {name, act, Key::Enter, "", 0, 0}; }

// Gives 120 steps: 10 items of 9 keys, 4 other rows of one Enter, 14 Downs, and 12 steps before
// and after the rows. Adding, removing or reordering any makes an existing recording unusable.
std::vector<Action> script() {
    std::vector<Action> s;
    s.push_back(doing("launch", Act::Launch));
    auto press = [&](const std::string& name, Key key) { s.push_back({name, Act::Press, key, "", 0, 0}); };
    press("main menu: Esc, ignored", Key::Escape);
    for (int i = 0; i < 14; ++i) {
        const std::string row = "row " + std::to_string(3 + i) + ": ";
        if (kRows[i] == Row::Item)
            for (const auto& k : kItemKeys) press(row + k.what, k.key);
        else
            press(row + (kRows[i] == Row::Restore ? "Enter: defaults restored" : "Enter: nothing"), Key::Enter);
        // After the last round, row 16, this puts the bar on the Exit row.
        press(row + "Down", Key::Down);
    }
    press("Home", Key::Home);
    press("End", Key::End);
    press("Up", Key::Up);
    s.push_back({"resized to 30x100", Act::Resize, Key::Enter, "", 30, 100});
    s.push_back({"resized to 25x80", Act::Resize, Key::Enter, "", 25, 80});
    s.push_back(doing("Ctrl-Z", Act::Stop));
    s.push_back(doing("fg", Act::Continue));
    // Up left the bar on Restore defaults, so this Down is what makes the next Enter open the save
    // prompt.
    press("Down", Key::Down);
    press("Enter: save prompt", Key::Enter);
    // Must stay last: play() expects the program to exit with status 0 after the final action.
    s.push_back({"N", Act::Type, Key::Enter, "n", 0, 0});
    return s;
}

// The folder the session runs in. The foot line names TARN.EXE by its whole
// path, so the path is the same wherever the session is played; a lock keeps
// the sessions of two builds out of each other's folder.
constexpr const char* kFolder = "/tmp/huemark-whole-session";
// Kept beside the folder, not in it: remove_all() would delete the file, and a later session would
// then lock a new one while the old lock was still held.
constexpr const char* kFolderLock = "/tmp/huemark-whole-session.lock";

// The folder, made afresh with a sample TARN.EXE, held while this lives.
class SessionFolder {
public:
    // Waits in flock() while another session holds the lock, and touches the folder only once it
    // is held. O_CLOEXEC keeps the descriptor from programs executed later, which could otherwise
    // prolong the lock.
    SessionFolder() : lock_(::open(kFolderLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
            failure_ = std::string("cannot lock ") + kFolderLock + ": " + std::strerror(errno);
            return;
        }
        // The result can be dropped because mkdir() fails if anything is still there.
        std::error_code ignored;
        std::filesystem::remove_all(kFolder, ignored);  // left by a session that did not end
        if (::mkdir(kFolder, 0700) != 0) {
            failure_ = std::string("cannot make ") + kFolder + ": " + std::strerror(errno);
            return;
        }
        if (!sampletarn::write_file(std::string(kFolder) + "/TARN.EXE", sampletarn::make({})))
            failure_ = std::string("cannot write ") + kFolder + "/TARN.EXE";
    }
    // Removes the folder before closing the descriptor, since closing gives up the lock. After a
    // failure the folder is left alone: without the lock it may belong to another session.
    ~SessionFolder() {
        if (failure_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(kFolder, ignored);
        }
        if (lock_ >= 0) ::close(lock_);
    }
    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;
    const std::string& failure() const { return failure_; }

private:
    int lock_;
    std::string failure_;
};

RunOptions session_options() {
    RunOptions options;
    options.folder = kFolder;
    options.term = "xterm-256color";
    options.lang = "C.UTF-8";
    options.rows = 25;
    options.cols = 80;
    options.bare_environment = true;
    options.env = {std::string("TERMINFO=") + kTerminfo};
    options.job = RunOptions::Job::Foreground;  // under a stand-in shell, for Ctrl-Z and fg
    return options;
}

// Until the program has written nothing for `quiet`, counted from `since` at the earliest.
bool wait_quiet(PtyRun& run, Clock::time_point since, milliseconds quiet) {
    // With a quiet of 400 ms and output last seen 150 ms after `since`, this ends at 550 ms; with
    // no output at all, at 400 ms.
    return run.wait_until([&] { return Clock::now() - std::max(since, run.last_output_at()) >= quiet; });
}

// Returns once the action has been taken, not once its output is complete; play() does that
// waiting.
bool act(PtyRun& run, const Action& a) {
    switch (a.act) {
    case Act::Launch: run.start(); return wait_main_screen(run);
    case Act::Press: run.press(a.key); return run.wait_input_read();
    case Act::Type: run.send(a.bytes); return true;
    case Act::Resize: run.resize(a.rows, a.cols); return true;
    case Act::Stop: run.send("\x1a"); return run.wait_stopped();
    case Act::Continue: run.bring_to_foreground(); return true;
    }
    return false;
}

// Escapes the backslash too, so unescaped() can tell it from the start of an escape. Bytes from
// 0x80 up pass unchanged, which keeps UTF-8 text readable; as a signed char they would be negative
// and fall under the 0x20 test.
void append_escaped(std::string& out, unsigned char c) {
    switch (c) {
    case 0x1B: out += "\\e"; return;
    case '\\': out += "\\\\"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
        return;
    }
    out += static_cast<char>(c);
}

// Empty for a lone backslash at the end, an unknown letter or a \x cut short.
std::optional<std::string> unescaped(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        if (++i == line.size()) return std::nullopt;
        switch (line[i]) {
        case 'e': out += '\x1B'; break;
        case '\\': out += '\\'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'x':
            // Here i is at the x: in \x07, of size 4, i is 1 and the last digit is at 3, which
            // just passes.
            if (i + 2 >= line.size()) return std::nullopt;
            out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string current_setting() {
    return std::string(curses_version()) + ", " + kDescription + " " + file_digest(kDescription);
}

std::optional<std::vector<Step>> play(const std::vector<Step>* expected, std::string& failure,
                                      const std::string& program) {
    const std::vector<Action> actions = script();
    // Checked before anything is started; it also keeps the index into the recording below in
    // range.
    if (expected && expected->size() != actions.size()) {
        failure = "the recording has " + std::to_string(expected->size()) + " steps, the script " +
                  std::to_string(actions.size());
        return std::nullopt;
    }
    // Declared before the run, so it is destroyed after it and the folder outlives the program
    // playing in it.
    const SessionFolder folder;
    if (!folder.failure().empty()) {
        failure = folder.failure();
        return std::nullopt;
    }
    RunOptions options = session_options();
    if (!program.empty()) options.program = program;
    PtyRun run(options);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        std::string bytes;
        // Tapped before the action, so that output coming while act() still waits counts towards
        // this step.
        run.tap_output(&bytes);
        const Clock::time_point began = Clock::now();
        bool ok = act(run, a);
        if (ok && expected) {
            const std::size_t wanted = (*expected)[i].bytes.size();
            // The result is ignored on purpose: too few bytes is not a failure here, and the
            // caller gets the short step to compare.
            run.wait_until([&] { return bytes.size() >= wanted; });
            ok = wait_quiet(run, Clock::now(), kExtra);
        } else if (ok) {
            ok = wait_quiet(run, began, kSettle);
        }
        if (i + 1 == actions.size()) {
            const auto exit = run.wait_exit();
            if (!exit || !exit->exited || exit->code != 0) {
                failure = "the run did not end with status 0 after " + a.name;
                ok = false;
            }
        }
        // The buffer lives for one round only, so the tap has to go before it does; it stays
        // through wait_exit() to catch the closing output.
        run.tap_output(nullptr);
        steps.push_back({a.name, bytes});
        if (!ok) {
            // Keeps the more exact exit message if one was set, which relies on the caller passing
            // in an empty string.
            if (failure.empty()) failure = "step " + std::to_string(i) + " (" + a.name + ") did not get through";
            failure += "; the screen:\n" + run.screen_text();
            return std::nullopt;
        }
    }
    return steps;
}

std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) append_escaped(out, static_cast<unsigned char>(c));
    return out;
}

std::string to_text(const Recording& recording) {
    std::string out =
        "# What huemark wrote to an 80x25 xterm-256color terminal, step by step, in a\n"
        "# whole session (tests/e2e/session_script.cpp); record_session makes it again.\n";
    out += "setting: " + recording.setting + "\n";
    for (const Step& step : recording.steps) {
        out += "== " + step.name + "\n";
        std::string line;
        // The length counts escaped characters, and only an escape byte can break a line: one
        // arriving at 71 characters stays on it, one at 72 starts the next. A step without bytes
        // leaves just its heading.
        for (const char c : step.bytes) {
            // Lines of some 80 characters, broken before an escape, each between bars.
            if (c == '\x1B' && line.size() >= kLineBreakAfter) {
                out += "|" + line + "|\n";
                line.clear();
            }
            append_escaped(line, static_cast<unsigned char>(c));
        }
        if (!line.empty()) out += "|" + line + "|\n";
    }
    return out;
}

// Empty for a line of no known form or for bytes before the first heading. A missing setting is
// not an error and stays blank.
std::optional<Recording> from_text(const std::string& text) {
    Recording recording;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("setting: ", 0) == 0) {
            recording.setting = line.substr(9);
        } else if (line.rfind("== ", 0) == 0) {
            recording.steps.push_back({line.substr(3), ""});
        } else if (line.size() >= 2 && line.front() == '|' && line.back() == '|' && !recording.steps.empty()) {
            // Only the outer bars are taken off, so a bar among the bytes needs no escape; the
            // size test keeps a single bar from counting as both.
            const auto bytes = unescaped(line.substr(1, line.size() - 2));
            if (!bytes) return std::nullopt;
            recording.steps.back().bytes += *bytes;
        } else {
            return std::nullopt;
        }
    }
    return recording;
}

}  // namespace e2e::session
