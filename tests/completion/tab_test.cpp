// Completion as a user meets it: a real interactive bash, zsh and fish on a
// pseudo-terminal, a command line typed with a Tab (two where bash lists),
// and the line the shell leaves, read back from the screen through libvterm.
// Bash splits the line at each character of COMP_WORDBREAKS, ':' and '='
// among them, which a completion given words by hand never meets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/processes.h"
#include "tests/support/loop_device.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch.h"

namespace {

using e2e::PtyRun;
using e2e::RunOptions;

// Long enough for a shell to start under load, a sanitized huemark --ls and
// a qemu-nbd for the qcow2; the tests wait on the screen, never this long
// unless a shell hangs.
constexpr std::chrono::milliseconds kShellDeadline{60000};
const std::string kPrompt = "hm> ";
// Typed after the keys of a case: once it shows before the cursor, the shell
// has handled every key before it.
constexpr char kMarker = '@';

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// The folder the shells complete in: fixture.sh's (names with spaces, a
// floppy image with nested folders, an MBR disk of two FAT partitions), the
// floppy again under names with a space and a ':', and as qcow2; and a home with
// huemark on PATH and one theme of the user's. Made once for all the tests.
class Place {
public:
    static const Place& get() {
        static const Place place;
        return place;
    }
    const std::string& failure() const { return failure_; }
    const std::string& folder() const { return folder_; }
    const std::string& home() const { return home_; }
    std::vector<std::string> env() const {
        return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config", "XDG_DATA_HOME=" + home_ + "/.local/share",
                "XDG_STATE_HOME=" + home_ + "/.local/state", "XDG_CACHE_HOME=" + home_ + "/.cache",
                "PATH=" + home_ + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                "ZDOTDIR=" + home_, "INPUTRC=" + home_ + "/inputrc", "HISTFILE=", "EDITOR=", "VISUAL="};
    }

private:
    Place() {
        for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "sfdisk", "qemu-img", "qemu-nbd"}) {
            if (find_program(tool).empty()) {
                failure_ = std::string(tool) + " is not installed (dosfstools, mtools, fdisk, qemu-utils)";
                return;
            }
        }
        root_ = scratch::make_folder("tab");
        if (root_.empty()) {
            failure_ = "no temporary folder";
            return;
        }
        folder_ = root_ + "/place";
        home_ = root_ + "/home";
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(home_ + "/bin");
        std::filesystem::create_directories(home_ + "/.local/share/huemark/themes");
        std::filesystem::create_symlink(e2e::huemark_path(), home_ + "/bin/huemark");
        write_file(home_ + "/.local/share/huemark/themes/mine.theme", "# mine\n");
        write_file(home_ + "/inputrc", "");
        write_file(root_ + "/sample", "MZ");
        const std::string make = "sh " + shell_quoted(COMPLETION_FIXTURE) + " " + shell_quoted(folder_) + " " +
                                 shell_quoted(root_ + "/sample") + " && cd " + shell_quoted(folder_) +
                                 " && cp img/d.img 'img/My Disk.img' && cp img/d.img img/vm:1.img" +
                                 " && qemu-img convert -f raw -O qcow2 img/d.img img/d.qcow2 >/dev/null 2>&1";
        const processes::Ran made = processes::run_shell(make);
        if (made.status != 0) failure_ = "the fixture could not be made: " + make + "\n" + made.output;
    }
    ~Place() { scratch::remove_folder(root_); }

    std::string failure_;
    std::string root_, folder_, home_;
};

// How each shell is started: no file of the user's or of the system is read
// but the one the test writes, which sets a fixed prompt and loads the
// completion.
enum class Shell { Bash, BashWithBashCompletion, BashWithoutColonBreaks, Zsh, Fish };

const char* name_of(Shell shell) {
    switch (shell) {
        case Shell::Bash: return "bash";
        case Shell::BashWithBashCompletion: return "bash with bash-completion";
        case Shell::BashWithoutColonBreaks: return "bash, ':' taken out of COMP_WORDBREAKS";
        case Shell::Zsh: return "zsh";
        case Shell::Fish: return "fish";
    }
    return "?";
}

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

struct Start {
    std::string skip;                // why the shell cannot run here; empty when it can
    std::string program;
    std::vector<std::string> args;
    std::string first_line;          // typed at the shell's first prompt; empty for none
};

Start start_of(Shell shell, const Place& place) {
    Start start;
    const std::string rc = place.home() + "/rc." + std::to_string(static_cast<int>(shell));
    std::string text;
    if (shell == Shell::Zsh) {
        start.program = find_program("zsh");
        start.args = {"-f", "-i"};
        text = "PS1=" + shell_quoted(kPrompt) + "; RPS1=; bindkey -e\n"
               "fpath=(" + shell_quoted(COMPLETION_DIR) + " $fpath)\n"
               "autoload -Uz compinit && compinit -u -d $ZDOTDIR/.zcompdump\n";
    } else if (shell == Shell::Fish) {
        start.program = find_program("fish");
        text = "function fish_prompt; printf %s " + shell_quoted(kPrompt) + "; end\n"
               "function fish_right_prompt; end\nfunction fish_title; end\n"
               "set -g fish_greeting ''\nset -g fish_autosuggestion_enabled 0\n"
               "source " + shell_quoted(std::string(COMPLETION_DIR) + "/huemark.fish") + "\n";
        start.args = {"--no-config", "--interactive", "--init-command", "source " + shell_quoted(rc)};
    } else {
        start.program = find_program("bash");
        start.args = {"--norc", "--noprofile", "-i"};
        text = "PS1=" + shell_quoted(kPrompt) + "; unset PROMPT_COMMAND; set -o emacs\n";
        if (shell == Shell::BashWithBashCompletion) {
            if (access(kBashCompletion, R_OK) != 0) start.skip = "bash-completion is not installed";
            // Its prompt never shows if the package did not load.
            text += "source " + shell_quoted(kBashCompletion) + "\n"
                    "declare -F _get_comp_words_by_ref >/dev/null || PS1='bash-completion did not load> '\n";
        }
        if (shell == Shell::BashWithoutColonBreaks) text += "COMP_WORDBREAKS=${COMP_WORDBREAKS//:}\n";
        text += "source " + shell_quoted(std::string(COMPLETION_DIR) + "/huemark") + "\n";
    }
    if (start.program.empty()) start.skip = std::string(name_of(shell)) + " is not installed";
    if (shell != Shell::Fish) start.first_line = "source " + shell_quoted(rc) + "\n";
    write_file(rc, text);
    return start;
}

// What the shell left after the keys: the command line up to the cursor,
// and the names it listed, each column's entry apart, sorted and joined by
// '|': above its prompt again (bash), or below the line (zsh).
struct Outcome {
    bool done = false;
    std::string line;
    std::string list;
    std::string screen;
};

// The screen for a failure's message: rows without their trailing blanks,
// none after the last that shows something.
std::string shown(const PtyRun& run) {
    std::string out, blank_rows;
    for (int r = 0; r < run.rows(); ++r) {
        std::string row = run.row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) {
            blank_rows += "\n";
            continue;
        }
        out += blank_rows + row + "\n";
        blank_rows.clear();
    }
    return out;
}

bool at_prompt(const PtyRun& run) {
    const int row = run.cursor_row();
    return run.text_at(row, 0, kPrompt.size()) == kPrompt;
}

std::string listed(const std::vector<std::string>& rows) {
    std::vector<std::string> entries;
    for (const std::string& row : rows) {
        std::size_t at = 0;
        while (at < row.size()) {
            while (at < row.size() && row[at] == ' ') ++at;
            if (at == row.size()) break;
            std::size_t end = row.find("  ", at);
            if (end == std::string::npos) end = row.size();
            std::string entry = row.substr(at, end - at);
            while (!entry.empty() && entry.back() == ' ') entry.pop_back();
            entries.push_back(entry);
            at = end;
        }
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& entry : entries) out += (out.empty() ? "" : "|") + entry;
    return out;
}

// Starts the shell in the place, types `keys` and the marker, and reads back
// what it did.
Outcome type_in(Shell shell, const Start& start, const std::string& keys) {
    const Place& place = Place::get();
    RunOptions options;
    options.program = start.program;
    options.args = start.args;
    options.write_tarn = false;
    options.folder = place.folder();
    options.term = "xterm";
    options.rows = 40;
    options.cols = 200;  // no line of a case wraps
    options.env = place.env();
    options.env.push_back("COLUMNS=200");
    options.env.push_back("LINES=40");
    PtyRun run(options);
    run.start();
    Outcome outcome;
    if (!start.first_line.empty()) {
        if (!run.wait_until([&] { return run.cursor_row() > 0 || run.cursor_col() > 0; }, kShellDeadline)) {
            outcome.screen = shown(run);
            return outcome;
        }
        run.send(start.first_line);
    }
    const bool ready = run.wait_until([&] {
        return at_prompt(run) && run.cursor_col() == static_cast<int>(kPrompt.size()) &&
               run.text_at(run.cursor_row(), 0, 200).find_first_not_of(' ', kPrompt.size()) == std::string::npos;
    }, kShellDeadline);
    if (!ready) {
        outcome.screen = shown(run);
        return outcome;
    }
    const int first_row = run.cursor_row();
    run.send(keys + kMarker);
    outcome.done = run.wait_until([&] {
        return at_prompt(run) && run.cursor_col() > static_cast<int>(kPrompt.size()) &&
               run.cell(run.cursor_row(), run.cursor_col() - 1).text == std::string(1, kMarker);
    }, kShellDeadline);
    outcome.screen = shown(run);
    if (!outcome.done) return outcome;
    const int row = run.cursor_row();
    const int start_col = static_cast<int>(kPrompt.size());
    outcome.line = run.text_at(row, start_col, static_cast<std::size_t>(run.cursor_col() - 1 - start_col));
    std::vector<std::string> rows;
    const bool below = shell == Shell::Zsh;
    const int from = below ? row + 1 : first_row + 1;
    const int to = below ? run.rows() : row;
    for (int r = from; r < to; ++r) rows.push_back(run.row_text(r));
    outcome.list = listed(rows);
    return outcome;
}

// A line as typed, '\t' for each Tab, and the line the shell leaves; where
// a shell leaves another, as it quotes a word it puts in whole again.
struct Differs {
    Shell shell;
    const char* line;
};
struct LineCase {
    const char* typed;
    const char* line;
    std::vector<Differs> differs = {};
};

const LineCase kLines[] = {
    // A disk image, IMAGE::, and the folders and files inside it.
    {"huemark img/d.img::\t", "huemark img/d.img::/TARN/"},
    {"huemark --ls img/d.img::\t", "huemark --ls img/d.img::/TARN/"},
    {"huemark img/d.img::/ta\t", "huemark img/d.img::/TARN/"},
    {"huemark --ls img/d.img::/tarn/\t", "huemark --ls img/d.img::/tarn/BIN/"},
    // Typed on after a completed folder: no space comes between.
    {"huemark img/d.img::/TA\tB\t", "huemark img/d.img::/TARN/BIN/"},
    {"huemark --print img/d.img::/tarn/bin/t\t", "huemark --print img/d.img::/tarn/bin/TARN.EXE "},
    {"huemark img/d.img::/NONE/\t", "huemark img/d.img::/NONE/"},
    {"huemark nothere.img::/TA\t", "huemark nothere.img::/TA"},
    {"huemark --ls im\t", "huemark --ls img/"},
    // IMAGE::N: on a disk of two partitions, and names with spaces there.
    {"huemark img/m.img::2\t", "huemark img/m.img::2:/"},
    {"huemark img/m.img::1:/\t", "huemark img/m.img::1:/DOS/"},
    {"huemark img/m.img::/\t", "huemark img/m.img::/"},  // the top of which partition?
    {"huemark img/m.img::2:/\t", "huemark img/m.img::2:/Tarn\\ Files/"},
    {"huemark img/m.img::2:/T\tM\t", "huemark img/m.img::2:/Tarn\\ Files/My\\ Theme.theme "},
    {"huemark --ls img/m.img::2:/tarn\\ files/my\t", "huemark --ls img/m.img::2:/tarn\\ files/My\\ Theme.theme "},
    {"huemark --ls 'img/m.img::2:/Tarn Files/M\t", "huemark --ls 'img/m.img::2:/Tarn Files/My Theme.theme' "},
    {"huemark --print img/m.img::2:'/Tarn Files/M\t", "huemark --print img/m.img::2:'/Tarn Files/My Theme.theme' ",
     {{Shell::Zsh, "huemark --print img/m.img::2:/Tarn\\ Files/My\\ Theme.theme "}}},
    {"huemark img/m.img::2:\"/Tarn Files/t\t", "huemark img/m.img::2:\"/Tarn Files/TARN.EXE\" ",
     {{Shell::Zsh, "huemark img/m.img::2:/Tarn\\ Files/TARN.EXE "},
      {Shell::Fish, "huemark img/m.img::2:/Tarn\\ Files/TARN.EXE "}}},
    // An image whose name holds a space, or ':'.
    {"huemark img/My\\ Disk.img::\t", "huemark img/My\\ Disk.img::/TARN/"},
    {"huemark img/vm:1.img::/TARN/\t", "huemark img/vm:1.img::/TARN/BIN/"},
    {"huemark \"img/My Disk.img\"::/TARN/\t", "huemark \"img/My Disk.img\"::/TARN/BIN/",
     {{Shell::BashWithoutColonBreaks, "huemark img/My\\ Disk.img::/TARN/BIN/"},
      {Shell::Zsh, "huemark \"img/My Disk.img::/TARN/BIN/"}}},
    // Names with spaces outside an image, after a word with ':' in it.
    {"huemark --apply My\\ Themes/blue\\ se\t", "huemark --apply My\\ Themes/blue\\ sea.theme "},
    {"huemark --picture at-12:30.svg My\\ Ta\t", "huemark --picture at-12:30.svg My\\ Tarn/"},
    // Option values: theme names, the color options' words, the = form.
    {"huemark --theme blue-\t", "huemark --theme blue-screen "},
    {"huemark --theme=blue-\t", "huemark --theme=blue-screen "},
    {"huemark --theme mi\t", "huemark --theme mine "},
    {"huemark --print --save-as mi\t", "huemark --print --save-as mine "},
    {"huemark --colors d\t", "huemark --colors direct "},
    {"huemark --colors=d\t", "huemark --colors=direct "},
    {"huemark --palette mda-a\t", "huemark --palette mda-amber "},
    {"huemark --simulate deuteranop\t", "huemark --simulate deuteranopia "},
    {"huemark --bit7 br\t", "huemark --bit7 bright "},
    {"huemark --check --format ts\t", "huemark --check --format tsv "},
    {"huemark --ls img/d.img::/TARN/ --pa\t", "huemark --ls img/d.img::/TARN/ --palette ",
     {{Shell::Zsh, "huemark --ls img/d.img::/TARN/ --palette="}}},
    // A QEMU image, read through huemark --ls as the others.
    {"huemark --ls img/d.qcow2::\t", "huemark --ls img/d.qcow2::/TARN/"},
    {"huemark img/d.qcow2::/TARN/\t", "huemark img/d.qcow2::/TARN/BIN/"},
};

const char* wanted(const LineCase& c, Shell shell) {
    for (const Differs& other : c.differs)
        if (other.shell == shell) return other.line;
    return c.line;
}

void check_lines(Shell shell) {
    const Place& place = Place::get();
    if (!place.failure().empty()) GTEST_SKIP() << place.failure();
    const Start start = start_of(shell, place);
    if (!start.skip.empty()) GTEST_SKIP() << start.skip;
    for (const LineCase& c : kLines) {
        const Outcome got = type_in(shell, start, c.typed);
        ASSERT_TRUE(got.done) << name_of(shell) << ": " << c.typed << "\n" << got.screen;
        EXPECT_EQ(got.line, wanted(c, shell)) << name_of(shell) << ", typed: " << c.typed << "\n" << got.screen;
    }
}

// Where the shell lists: a line as it is after the first Tab, and the names
// listed at the next Tab (bash's second, zsh's first), as the shell shows
// them (zsh with its backslashes). Fish's list closes as the marker is
// typed; its offers are checked in its own engine by check_fish.sh.
struct ListCase {
    const char* typed;
    const char* list;
    const char* zsh = nullptr;  // where zsh shows them otherwise
};

const ListCase kLists[] = {
    {"huemark img/m.img::", "1:/|2:/"},
    {"huemark --ls img/m.img::2:/Tarn\\ Files/", "My Theme.theme|TARN.EXE", "My\\ Theme.theme|TARN.EXE"},
    {"huemark My\\ T", "My Tarn/|My Themes/", "My\\ Tarn/|My\\ Themes/"},
    {"huemark --colors ", "16|256|8|auto|direct|mono"},
    {"huemark --colors=", "16|256|8|auto|direct|mono"},
    {"huemark --simulate protano", "protanomaly|protanopia"},
    {"huemark --palette mda", "mda|mda-amber|mda-white"},
};

void check_lists(Shell shell) {
    const Place& place = Place::get();
    if (!place.failure().empty()) GTEST_SKIP() << place.failure();
    const Start start = start_of(shell, place);
    if (!start.skip.empty()) GTEST_SKIP() << start.skip;
    const bool zsh = shell == Shell::Zsh;
    for (const ListCase& c : kLists) {
        const Outcome got = type_in(shell, start, std::string(c.typed) + (zsh ? "\t" : "\t\t"));
        ASSERT_TRUE(got.done) << name_of(shell) << ": " << c.typed << "\n" << got.screen;
        EXPECT_EQ(got.list, zsh && c.zsh ? c.zsh : c.list)
            << name_of(shell) << ", typed: " << c.typed << "\n" << got.screen;
        EXPECT_EQ(got.line, c.typed) << name_of(shell) << "\n" << got.screen;
    }
}

// IMAGE:: after a block device: the card itself, here a read-only loop
// device over the floppy image.
void check_device(Shell shell) {
    const Place& place = Place::get();
    if (!place.failure().empty()) GTEST_SKIP() << place.failure();
    const Start start = start_of(shell, place);
    if (!start.skip.empty()) GTEST_SKIP() << start.skip;
    if (const std::string why = diskimages::loop_devices_unavailable(); !why.empty()) GTEST_SKIP() << why;
    diskimages::LoopDevice loop(place.folder() + "/img/d.img", "-r");
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const std::string device = loop.path();
    for (const auto& [typed, line] : {std::pair{"huemark " + device + "::\t", "huemark " + device + "::/TARN/"},
                                      std::pair{"huemark --ls " + device + "::/tarn/\t",
                                                "huemark --ls " + device + "::/tarn/BIN/"}}) {
        const Outcome got = type_in(shell, start, typed);
        ASSERT_TRUE(got.done) << name_of(shell) << ": " << typed << "\n" << got.screen;
        EXPECT_EQ(got.line, line) << name_of(shell) << "\n" << got.screen;
    }
}

TEST(TabInBash, CompletesImagesFoldersNamesWithSpacesAndOptionValues) { check_lines(Shell::Bash); }
TEST(TabInBash, CompletesInsideABlockDevice) { check_device(Shell::Bash); }
TEST(TabInZsh, CompletesInsideABlockDevice) { check_device(Shell::Zsh); }
TEST(TabInFish, CompletesInsideABlockDevice) { check_device(Shell::Fish); }
TEST(TabInBash, WithBashCompletionLoadedCompletesTheSame) { check_lines(Shell::BashWithBashCompletion); }
TEST(TabInBash, WithColonTakenOutOfTheWordBreaksCompletesTheSame) { check_lines(Shell::BashWithoutColonBreaks); }
TEST(TabInBash, TwoTabsListTheNamesInsideAnImageAndTheOptionsWords) { check_lists(Shell::Bash); }
TEST(TabInBash, TwoTabsListTheSameWithBashCompletionLoaded) { check_lists(Shell::BashWithBashCompletion); }
TEST(TabInZsh, CompletesImagesFoldersNamesWithSpacesAndOptionValues) { check_lines(Shell::Zsh); }
TEST(TabInZsh, ATabListsTheNamesInsideAnImageAndTheOptionsWords) { check_lists(Shell::Zsh); }
TEST(TabInFish, CompletesImagesFoldersNamesWithSpacesAndOptionValues) { check_lines(Shell::Fish); }

}  // namespace
