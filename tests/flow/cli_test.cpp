// The command line, whole: the options, PATH, themes in and out, and the
// reasons a file cannot be opened; the screen runs in-process on a script.
#include "flow/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "themes/builtin.h"
#include "themes/history.h"
#include "themes/theme.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/version.h"
#include "tests/support/cli_run.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;
using flow::CommandLine;

using cli_run::CliRun;

// How often the last run asked for the screen.
int screens_taken = 0;

// Blocked text's foreground to Blue, then save.
const std::vector<KeyEvent> kBlueAndSave = concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kExitYes});

// The sample file's items, by colorblock::color_items index.
const themes::ItemAttrs kSampleAttrs = {kBlocked, kError, kText,     kStatus,   kCursor,
                                          kBox,     kPopup, kMenuItem, kSelected, kEof};

const char* const kUnknownBuildRefusal = "TARN.EXE not saved: the build of Tarn was not recognized\n";

class Cli : public WholeRun {
protected:
    // The program from its command line, with standard error caught and
    // standard input fed from `input`; the screen, if it comes up, reads keys.
    CliRun cli(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = kExitNo,
               const std::string& input = "") {
        const CliRun r = cli_run::run_cli(args, keys, {input, stdout_full_, stdin_fd});
        screens_taken = r.screens;
        return r;
    }
    // The next run in the same folder, the program's globals afresh.
    CliRun next(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = kExitNo) {
        flow::reset_all();
        colorblock::search_dir = dir_.c_str();
        return cli(args, keys);
    }
    int stdin_fd = -1;  // when set, standard input for cli() in place of `input`
    bool stdout_full_ = false;  // standard output is /dev/full for the run

    std::string write_text(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read_text(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string canonical(const std::string& name) const {
        return std::filesystem::canonical(path(name)).string();
    }
    // The original bytes with the given attributes at the ten items.
    std::vector<std::uint8_t> with_items(std::vector<std::uint8_t> bytes, const themes::ItemAttrs& attrs,
                                         int build) {
        for (int i = 0; i < 10; ++i) bytes[sampletarn::color_offset(build, colorblock::color_items[i].element)] = attrs[i];
        return bytes;
    }
};

// The command line after "huemark".
CommandLine parsed(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"huemark"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return flow::parse_command_line(static_cast<int>(words.size()), argv.data());
}

// The shell completions offer an option's words from the program's refusal
// of an empty one: each word of the option's own table, in its order.
TEST(CommandLine, AnEmptyValueIsRefusedWithEveryWordTheOptionTakes) {
    auto words = [](const std::string_view* names, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(names[i]);
        return out;
    };
    const struct {
        const char* option;
        std::string error;
    } cases[] = {
        {"--colors", "--colors: '' is not " + words(screenkit::kColorDepthNames, std::size(screenkit::kColorDepthNames))},
        {"--palette", "--palette: '' is not " + words(screenkit::kPaletteNames, std::size(screenkit::kPaletteNames)) +
                          ", nor a FILE"},
        {"--bit7", "--bit7: '' is not blink or bright"},
        {"--simulate", "--simulate: '' is not " +
                           words(screenkit::kVisionNames + 1, std::size(screenkit::kVisionNames) - 1) +
                           " (a -omaly may add :SEVERITY)"},
        {"--format", "--format: '' is not text or tsv"},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parsed({c.option, ""});
        EXPECT_EQ(cl.mode, CommandLine::Usage) << c.option;
        EXPECT_EQ(cl.error, c.error) << c.option;
    }
}

TEST(CommandLine, EachOptionAndEachUsageError) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Mode mode;
        std::string theme, path, error;
    } cases[] = {
        {{}, CommandLine::Screen, "", "", ""},
        {{"games/tarn"}, CommandLine::Screen, "", "games/tarn", ""},
        {{"-"}, CommandLine::Screen, "", "-", ""},
        {{"--", "--print"}, CommandLine::Screen, "", "--print", ""},
        {{"--theme", "mine.theme"}, CommandLine::Screen, "mine.theme", "", ""},
        {{"--theme=mine.theme", "TARN.EXE"}, CommandLine::Screen, "mine.theme", "TARN.EXE", ""},
        {{"TARN.EXE", "--theme", "-"}, CommandLine::Screen, "-", "TARN.EXE", ""},
        {{"--print"}, CommandLine::Print, "", "", ""},
        {{"games", "--pr"}, CommandLine::Print, "", "games", ""},
        {{"--apply", "mine.theme", "games"}, CommandLine::Apply, "mine.theme", "games", ""},
        {{"--apply", "-"}, CommandLine::Apply, "-", "", ""},
        {{"-h"}, CommandLine::Help, "", "", ""},
        {{"--help", "a", "b"}, CommandLine::Help, "", "", ""},
        {{"-V"}, CommandLine::Version, "", "", ""},
        {{"--version"}, CommandLine::Version, "", "", ""},
        {{"-hV"}, CommandLine::Help, "", "", ""},
        {{"--bogus"}, CommandLine::Usage, "", "", "unknown option '--bogus'"},
        {{"--bogus=1"}, CommandLine::Usage, "", "", "unknown option '--bogus'"},
        {{"-x"}, CommandLine::Usage, "", "", "unknown option '-x'"},
        {{"-hx"}, CommandLine::Usage, "", "", "unknown option '-x'"},
        {{"--help", "-t"}, CommandLine::Usage, "", "", "unknown option '-t'"},
        {{"--theme"}, CommandLine::Usage, "", "", "option '--theme' needs an argument"},
        {{"games", "--apply"}, CommandLine::Usage, "", "", "option '--apply' needs an argument"},
        {{"--print=yes"}, CommandLine::Usage, "", "", "option '--print' takes no argument"},
        {{"--version=2"}, CommandLine::Usage, "", "", "option '--version' takes no argument"},
        {{"a", "b"}, CommandLine::Usage, "", "", "one PATH at most, not 'a' and 'b'"},
        {{"--print", "a", "b", "c"}, CommandLine::Usage, "", "", "one PATH at most, not 'a' and 'b'"},
        {{"a\x7F", "\x1b[2Jb"}, CommandLine::Usage, "", "", "one PATH at most, not 'a?' and '?[2Jb'"},
        {{""}, CommandLine::Usage, "", "", "PATH is empty"},
        {{"--print", "--apply", "t"}, CommandLine::Usage, "", "", "--print and --apply cannot be used together"},
        {{"--apply", "t", "--print"}, CommandLine::Usage, "", "", "--apply and --print cannot be used together"},
        {{"--theme", "t", "--print"}, CommandLine::Usage, "", "", "--theme and --print cannot be used together"},
        {{"--theme", "t", "--apply", "u"}, CommandLine::Usage, "", "", "--theme and --apply cannot be used together"},
        {{"--print", "--print"}, CommandLine::Usage, "", "", "--print is given twice"},
        {{"--theme", "t", "--theme", "u"}, CommandLine::Usage, "", "", "--theme is given twice"},
        {{"--check"}, CommandLine::Check, "", "", ""},
        {{"--check", "--theme", "t", "games"}, CommandLine::Check, "t", "games", ""},
        {{"--theme", "t", "--picture", "a.svg"}, CommandLine::Picture, "t", "", ""},
        {{"--picture", "-"}, CommandLine::Picture, "", "", ""},
        {{"--picture", "A.HTML"}, CommandLine::Picture, "", "", ""},
        {{"--picture", "a.htm"}, CommandLine::Picture, "", "", ""},
        {{"--check", "--print"}, CommandLine::Usage, "", "", "--check and --print cannot be used together"},
        {{"--apply", "t", "--picture", "a.svg"}, CommandLine::Usage, "", "", "--apply and --picture cannot be used together"},
        {{"--check", "--picture", "a.svg"}, CommandLine::Usage, "", "", "--check and --picture cannot be used together"},
        {{"--check", "--check"}, CommandLine::Usage, "", "", "--check is given twice"},
        {{"--picture", "a.png"}, CommandLine::Usage, "", "", "--picture: 'a.png' does not end in .svg or .html, and is not -"},
        {{"--picture", "svg"}, CommandLine::Usage, "", "", "--picture: 'svg' does not end in .svg or .html, and is not -"},
        {{"--picture", "d.svg/x"}, CommandLine::Usage, "", "", "--picture: 'd.svg/x' does not end in .svg or .html, and is not -"},
        {{"--picture"}, CommandLine::Usage, "", "", "option '--picture' needs an argument"},
        {{"--check=1"}, CommandLine::Usage, "", "", "option '--check' takes no argument"},
        {{"--colors", "bogus"}, CommandLine::Usage, "", "", "--colors: 'bogus' is not auto, direct, 256, 16, 8 or mono"},
        {{"--colors", "256", "--colors", "16"}, CommandLine::Usage, "", "", "--colors is given twice"},
        {{"--bit7", "on"}, CommandLine::Usage, "", "", "--bit7: 'on' is not blink or bright"},
        {{"--simulate", "normal"}, CommandLine::Usage, "", "",
         "--simulate: 'normal' is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or achromatopsia (a -omaly may add :SEVERITY)"},
        {{"--simulate", "Protanopia"}, CommandLine::Usage, "", "",
         "--simulate: 'Protanopia' is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or achromatopsia (a -omaly may add :SEVERITY)"},
        {{"--palette", ""}, CommandLine::Usage, "", "", "--palette: '' is not vga, no-brown, amber, green, white, mda, mda-amber or mda-white, nor a FILE"},
        {{"--palette", "a", "--palette", "b"}, CommandLine::Usage, "", "", "--palette is given twice"},
        {{"--ls", "d.img::/TARN"}, CommandLine::ListImage, "", "", ""},
        {{"--ls=d.img"}, CommandLine::ListImage, "", "", ""},
        {{"--ls"}, CommandLine::Usage, "", "", "option '--ls' needs an argument"},
        {{"--ls", "d.img", "x"}, CommandLine::Usage, "", "", "--ls takes no PATH: give the folder as IMAGE::DIR"},
        {{"--ls", "d.img", "--print"}, CommandLine::Usage, "", "", "--ls and --print cannot be used together"},
        {{"--theme", "t", "--ls", "d.img"}, CommandLine::Usage, "", "", "--theme and --ls cannot be used together"},
        {{"--ls", "a", "--ls", "b"}, CommandLine::Usage, "", "", "--ls is given twice"},
        {{"--list-themes", "--ls", "d.img"}, CommandLine::Usage, "", "", "--list-themes and --ls cannot be used together"},
        {{"--simulate", "protanopia:0.5"}, CommandLine::Usage, "", "",
         "--simulate: 'protanopia:0.5' has no severity: only protanomaly, deuteranomaly and tritanomaly take one"},
        {{"--simulate", "deuteranomaly:1.1"}, CommandLine::Usage, "", "",
         "--simulate: 'deuteranomaly:1.1' has a severity that is not 0.1 to 1.0"},
        {{"--format", "tsv"}, CommandLine::Usage, "", "", "--format needs --check"},
        {{"--check", "--format", "csv"}, CommandLine::Usage, "", "", "--format: 'csv' is not text or tsv"},
        {{"--palette", "-", "--check", "--theme", "-"}, CommandLine::Usage, "", "",
         "the theme and the palette cannot both be read from standard input"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        const CommandLine cl = parsed(c.args);
        EXPECT_EQ(cl.mode, c.mode) << shown;
        EXPECT_EQ(cl.theme, c.theme) << shown;
        EXPECT_EQ(cl.has_theme, !c.theme.empty()) << shown;
        EXPECT_EQ(cl.path, c.path) << shown;
        EXPECT_EQ(cl.error, c.error) << shown;
    }
}

TEST_F(Cli, HelpAndVersionGoToStandardOutputAndOpenNothing) {
    std::filesystem::remove(path("TARN.EXE"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, flow::kHelp},
        {{"-h", "no/such/folder"}, flow::kHelp},
        {{"--version"}, std::string("huemark ") + flow::kVersion + "\n"},
        {{"-V"}, std::string("huemark ") + flow::kVersion + "\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        std::filesystem::remove(path("TARN.EXE"));
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(screens_taken, 0) << c.args[0];
    }
    EXPECT_EQ(std::string(flow::kVersion), HUEMARK_PROJECT_VERSION);
    EXPECT_EQ(std::string(flow::kHelp).rfind(flow::kUsage, 0), 0u) << "the help begins with the usage line";
}

TEST_F(Cli, OutputThatCannotBeWrittenEndsWithStatusOneAndSaysWhy) {
    // A theme cut short by a full disk must not pass for one saved whole.
    stdout_full_ = true;
    for (const char* option : {"--print", "--help", "--version"}) {
        rerun_setup();
        const CliRun r = cli({option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "huemark: standard output: no space left on device\n") << option;
        EXPECT_EQ(tarn_bytes(), original_) << option;
    }
}

TEST_F(Cli, AUsageErrorPrintsItAndTheUsageLineWithStatusTwoAndOpensNothing) {
    const std::string theme = write_text("good.theme", "Text area = White on Blue\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--theme"}, {"a", "b"}, {"--print", "--apply", theme}, {"--apply", theme, "--bogus"},
    };
    for (const auto& args : cases) {
        rerun_setup();
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        ASSERT_EQ(r.err.rfind("huemark: ", 0), 0u) << r.err;
        const std::size_t end = r.err.find('\n');
        EXPECT_EQ(r.err.substr(end + 1), flow::kUsage) << args[0];
        EXPECT_EQ(screens_taken, 0) << args[0];
        EXPECT_EQ(tarn_bytes(), original_) << args[0];
    }
}

TEST_F(Cli, PathNamesTheFileOrTheFolderThatIsEdited) {
    // The current folder holds a TARN.EXE too: only the one named may change.
    std::filesystem::create_directories(path("other"));
    std::filesystem::create_directories(path("folder"));
    std::filesystem::create_directories(path("empty"));
    struct Case {
        const char* what;
        std::string arg;        // PATH, relative to the test's folder; "" for none
        std::string edited;     // the file that must change; "" for none
        int status;
        std::string out, err;
    } cases[] = {
        {"no PATH: the current folder", "", "TARN.EXE", 0, "", ""},
        {"the file itself, under another name", "other/MYTARN.BIN", "other/MYTARN.BIN", 0, "", ""},
        {"a folder, searched as the current folder is", "folder", "folder/tarn.exe", 0, "", ""},
        {"a folder written with a slash", "folder/", "folder/tarn.exe", 0, "", ""},
        {"a missing file", "other/NOPE.EXE", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("other/NOPE.EXE") + ": no such file\n"},
        {"a folder without TARN.EXE", "empty", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("empty") + ": no file named TARN.EXE in this folder, in any spelling\n"},
        {"a folder without TARN.EXE, written with a slash", "empty/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("empty") + "/: no file named TARN.EXE in this folder, in any spelling\n"},
        {"a file written with a slash", "other/MYTARN.BIN/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("other/MYTARN.BIN") + "/: not a directory\n"},
        {"a folder whose tarn.exe is a folder", "dirtarn", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("dirtarn") + "/tarn.exe: a directory, not a file\n"},
        {"a folder whose Tarn.Exe is a FIFO", "fifotarn/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("fifotarn") + "/Tarn.Exe: a FIFO, not a file\n"},
    };
    std::filesystem::create_directories(path("dirtarn/tarn.exe"));
    std::filesystem::create_directories(path("fifotarn"));
    ASSERT_EQ(::mkfifo(path("fifotarn/Tarn.Exe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        rerun_setup();
        const auto other = write_tarn({2}, "other/MYTARN.BIN");
        const auto folder = write_tarn({3}, "folder/tarn.exe");
        const std::vector<std::string> args = c.arg.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{path(c.arg)};
        const CliRun r = cli(args, kBlueAndSave);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        const struct {
            std::string name;
            std::vector<std::uint8_t> bytes;
            int build;
        } files[] = {{"TARN.EXE", original_, 1}, {"other/MYTARN.BIN", other, 2}, {"folder/tarn.exe", folder, 3}};
        for (const auto& f : files) {
            auto expected = f.bytes;
            if (f.name == c.edited) expected[sampletarn::color_offset(f.build, 0)] = 0x51;  // Blue on Magenta
            EXPECT_EQ(tarn_bytes(f.name), expected) << c.what << ": " << f.name;
        }
        if (c.status != 0) {
            EXPECT_TRUE(r.reads.empty()) << c.what << ": nothing is drawn";
            continue;
        }
        ASSERT_FALSE(r.reads.empty()) << c.what;
        const std::string notice = flow::notice_line(canonical(c.edited));
        EXPECT_EQ(text_at(r.reads[0], 24, 2, static_cast<int>(notice.size())), notice) << c.what;
    }
}

TEST_F(Cli, AFailedOpenSaysWhy) {
    std::filesystem::create_directories(path("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string target;
        bool refuse_access;  // the open fails as on a file one may not write
        std::string reason;
    } cases[] = {
        {"missing", path("NOPE.EXE"), false, "no such file"},
        {"under a file, not a folder", path("TARN.EXE") + "/x", false, "not a directory"},
        {"in a folder that is not there", path("nowhere/TARN.EXE"), false, "no such file"},
        {"a FIFO", path("fifo"), false, "not a regular file"},
        {"a device", "/dev/null", false, "not a regular file"},
        {"not allowed", path("TARN.EXE"), true, "permission denied"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"screen", "--print", "--apply"}) {
            rerun_setup();
            const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
            if (c.refuse_access)
                colorblock::file_ops.open = [](const char*) {
                    errno = EACCES;
                    return -1;
                };
            std::vector<std::string> args = {c.target};
            if (std::string(mode) == "--print") args.insert(args.begin(), "--print");
            if (std::string(mode) == "--apply") args.insert(args.begin(), {"--apply", theme});
            const CliRun r = cli(args);
            colorblock::file_ops = colorblock::real_file_ops;
            const std::string why = "huemark: " + c.target + ": " + c.reason + "\n";
            EXPECT_EQ(r.status, 1) << c.what << ", " << mode;
            if (std::string(mode) == "screen") {
                EXPECT_EQ(r.out, "cannot open TARN.EXE file\n") << c.what;
                EXPECT_EQ(r.err, why) << c.what;
            } else {
                // Standard output is the theme's alone.
                EXPECT_EQ(r.out, "") << c.what << ", " << mode;
                EXPECT_EQ(r.err, "cannot open TARN.EXE file\n" + why) << c.what << ", " << mode;
            }
            EXPECT_TRUE(r.reads.empty()) << c.what << ", " << mode;
            EXPECT_EQ(tarn_bytes(), original_) << c.what << ", " << mode;
        }
    }
    EXPECT_EQ(flow::open_failure_reason(path("folder"), EISDIR), "is a directory");
    // A folder's name and the file's are joined with one slash.
    rerun_setup();
    write_tarn({3}, "folder/tarn.exe");
    colorblock::file_ops.open = [](const char*) {
        errno = EACCES;
        return -1;
    };
    const CliRun r = cli({path("folder/")});
    colorblock::file_ops = colorblock::real_file_ops;
    EXPECT_EQ(r.err, "huemark: " + path("folder/tarn.exe") + ": permission denied\n");
    // And the root folder is named as "/", not "//tarn.exe".
    rerun_setup();
    if (!std::filesystem::exists("/tarn.exe") && !std::filesystem::exists("/TARN.EXE")) {
        EXPECT_EQ(cli({"/"}).err, "huemark: /: no file named TARN.EXE in this folder, in any spelling\n");
    }
    EXPECT_EQ(flow::open_failure_reason(path("TARN.EXE"), EROFS), "read-only file system");
}

TEST_F(Cli, PrintOnEachBuildAndRefusedOnAnUnknownOne) {
    const char* labels[] = {"R1 standard build", "R1 extended build", "R1a standard build",
                            "R1a extended build"};
    for (int build = 1; build <= 5; ++build) {
        options_.build = build;
        rerun_setup();
        const CliRun r = cli({"--print"});
        EXPECT_EQ(screens_taken, 0);
        EXPECT_EQ(tarn_bytes(), original_) << "build " << build;
        if (build == sampletarn::kUnknownBuild) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // Nothing was being saved: the line names the file, not a save.
            EXPECT_EQ(r.err, "huemark: " + path("TARN.EXE") + ": the build of Tarn was not recognized\n");
            continue;
        }
        EXPECT_EQ(r.status, 0) << "build " << build;
        EXPECT_EQ(r.err, "") << "build " << build;
        EXPECT_EQ(r.out, "# Huemark theme of " + canonical("TARN.EXE") + "\n# Tarn " + labels[build - 1] +
                             "\n" + themes::format_theme(kSampleAttrs, flow::menu_item_order()))
            << "build " << build;
    }
}

TEST_F(Cli, ApplyOnEachBuildWritesTheNamedItemsAndIsRefusedOnAnUnknownOne) {
    const std::string theme = write_text("mine.theme",
                                         "# two items; the rest keep the file's colors\n"
                                         "Blocked text = Black on Red blink\n"
                                         "status LINE = 0x07\n");
    for (int build = 1; build <= 5; ++build) {
        options_.build = build;
        rerun_setup();
        const CliRun r = cli({"--apply", theme});
        EXPECT_EQ(screens_taken, 0);
        EXPECT_EQ(r.out, "") << "build " << build;
        if (build == sampletarn::kUnknownBuild) {
            EXPECT_EQ(r.status, 1);
            // No build can be written: where the colors are, but no command that would fail again.
            EXPECT_EQ(fixtures::mask_kept(r.err), kUnknownBuildRefusal + std::string(fixtures::kKeptOnlyLine));
            EXPECT_EQ(tarn_bytes(), original_);
            continue;
        }
        EXPECT_EQ(r.status, 0) << "build " << build;
        EXPECT_EQ(r.err, "") << "build " << build;
        themes::ItemAttrs attrs = kSampleAttrs;
        attrs[0] = 0xC0;
        attrs[3] = 0x07;
        EXPECT_EQ(tarn_bytes(), with_items(original_, attrs, build)) << "build " << build;
    }
}

TEST_F(Cli, PrintAndApplyAreRefusedWhenTheColorBlockWasNotReadWhole) {
    // Build 2 keeps its version text and its colors in block 78: cut in its
    // middle, the build test and the color block each read it short.
    options_ = {2, sampletarn::kSampleColors, 78 * 512 + 400};
    const std::string eof = "eof reached\neof reached\n";
    for (const char* mode : {"--print", "--apply"}) {
        rerun_setup();
        const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
        const bool print = std::string(mode) == "--print";
        const CliRun r = print ? cli({mode, path("TARN.EXE")}) : cli({mode, theme, path("TARN.EXE")});
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.out, "") << mode;
        const std::string kept = print ? "" : fixtures::kKeptOnlyLine;
        EXPECT_EQ(fixtures::mask_kept(r.err),
                  eof + (print ? "huemark: " + path("TARN.EXE") + ": its color block could not be read whole\n"
                               : "TARN.EXE not saved: its color block could not be read whole\n" + kept))
            << mode;
        EXPECT_EQ(tarn_bytes(), original_) << mode;
    }
}

// Where --apply's file changes between its read and its write: just before
// the save takes the lock.
std::string file_to_change;
long change_at = 0;
const char* change_to = "";
int lock_after_changing(int fd) {
    std::FILE* f = std::fopen(file_to_change.c_str(), "r+b");
    if (f != nullptr) {
        std::fseek(f, change_at, SEEK_SET);
        std::fputs(change_to, f);
        std::fclose(f);
    }
    return colorblock::real_file_ops.lock(fd);
}

TEST_F(Cli, ApplyRefusesAFileWhoseBuildTestBytesChangedAfterItWasRead) {
    const std::string theme = write_text("t.theme", "Blocked text = 0x07\n");
    struct Case {
        const char* what;
        long at;
        const char* bytes;
        bool refused;
    } cases[] = {
        {"the version text made 3.00", 78 * 512 + 504, "3.00", true},
        {"a byte of the version block", 78 * 512 + 100, "x", true},
        {"a byte of no block that was read", 60 * 512, "x", false},
    };
    for (const Case& c : cases) {
        rerun_setup();
        file_to_change = path("TARN.EXE");
        change_at = c.at;
        change_to = c.bytes;
        colorblock::file_ops.lock = lock_after_changing;
        const CliRun r = cli({"--apply", theme});
        colorblock::file_ops = colorblock::real_file_ops;
        auto expected = original_;
        std::memcpy(&expected[static_cast<std::size_t>(c.at)], c.bytes, std::strlen(c.bytes));
        if (!c.refused) expected[sampletarn::color_offset(1, 0)] = 0x07;
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(fixtures::mask_kept(r.err),
                  c.refused ? "TARN.EXE not saved: it was changed on disk since Huemark read it\n" +
                                  fixtures::kept_line(canonical("TARN.EXE"))
                            : "")
            << c.what;
        EXPECT_TRUE(tarn_bytes() == expected) << c.what << ": TARN.EXE is not as the change left it";
    }
}

// The access each read of TARN.EXE was made with.
std::vector<int> read_access;
ssize_t noting_read(int fd, void* to, std::size_t bytes) {
    read_access.push_back(::fcntl(fd, F_GETFL) & O_ACCMODE);
    return colorblock::real_file_ops.read(fd, to, bytes);
}

TEST_F(Cli, PrintOnlyReadsTheFileSoAReadOnlyOneWillDo) {
    const std::string theme = write_text("t.theme", "Blocked text = 0x07\n");
    struct Case {
        std::vector<std::string> args;
        int access;
    } cases[] = {
        {{"--print"}, O_RDONLY},
        {{"--apply", theme}, O_RDWR},
        {{}, O_RDWR},
    };
    for (const Case& c : cases) {
        rerun_setup();
        ASSERT_EQ(::chmod(path("TARN.EXE").c_str(), 0444), 0);
        const bool root_writes_anyway = ::access(path("TARN.EXE").c_str(), W_OK) == 0;
        read_access.clear();
        colorblock::file_ops.read = noting_read;
        const CliRun r = cli(c.args);
        colorblock::file_ops = colorblock::real_file_ops;
        const std::string what = c.args.empty() ? "the screen" : c.args[0];
        if (c.access == O_RDONLY || root_writes_anyway) {
            EXPECT_FALSE(read_access.empty()) << what;
            for (int access : read_access) EXPECT_EQ(access, c.access) << what;
        } else {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find("huemark: " + path("TARN.EXE") + ": permission denied\n"), std::string::npos) << what;
        }
        if (c.access == O_RDONLY) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("# Huemark theme of ", 0), 0u) << r.out;
            EXPECT_TRUE(tarn_bytes() == original_);
        }
        ::chmod(path("TARN.EXE").c_str(), 0644);  // for the next case's file
    }
}

TEST_F(Cli, EveryValueOfEveryItemByteSurvivesPrintThenApply) {
    for (int value = 0; value < 256; ++value) {
        themes::ItemAttrs attrs{};
        for (int i = 0; i < 10; ++i) attrs[i] = static_cast<std::uint8_t>(value + 37 * i);
        options_.build = 1 + value % 4;
        rerun_setup();
        sampletarn::write_file(path("from.exe"), with_items(original_, attrs, options_.build));
        const CliRun printed = cli({"--print", path("from.exe")});
        ASSERT_EQ(printed.status, 0) << printed.err;

        // Into a file of another build, through standard input.
        options_.build = 1 + (value + 1) % 4;
        rerun_setup();
        const CliRun applied = cli({"--apply", "-"}, {}, printed.out);
        ASSERT_EQ(applied.status, 0) << applied.err;
        ASSERT_EQ(tarn_bytes(), with_items(original_, attrs, options_.build)) << "value " << value;
    }
}

TEST_F(Cli, ABadThemeIsReportedLineByLineAndNothingIsWrittenOrStarted) {
    const std::string bad = write_text("bad.theme",
                                       "Text area = White on Blue\n"
                                       "Window = White on Blue\n"
                                       "\n"
                                       "Text area = Black on Yellow\n");
    const std::string errors = "huemark: " + bad + ":2: unknown item \"Window\"\n" + "huemark: " + bad +
                               ":4: \"Text area\" is named twice (first on line 1)\n";
    for (const char* mode : {"--apply", "--theme"}) {
        rerun_setup();
        const CliRun r = cli({mode, bad});
        EXPECT_EQ(r.status, 2) << mode;
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_EQ(r.err, errors) << mode;
        EXPECT_EQ(screens_taken, 0) << mode;
        EXPECT_TRUE(r.reads.empty()) << mode;
        EXPECT_EQ(tarn_bytes(), original_) << mode;
    }
    // From standard input, the name is "-".
    rerun_setup();
    const CliRun r = cli({"--apply", "-"}, {}, "Text area = Pink on Blue\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "huemark: -:1: unknown color \"Pink\"\n");
    EXPECT_EQ(tarn_bytes(), original_);
    // A number past any integer, from a file or standard input: FILE:LINE, status 2.
    const std::string huge = "# big\nStatus line = 0x123456789\n";
    const std::string file = write_text("huge.theme", huge);
    for (const std::string& from : {file, std::string("-")}) {
        rerun_setup();
        const CliRun over = cli({"--apply", from}, {}, from == "-" ? huge : "");
        EXPECT_EQ(over.status, 2) << from;
        EXPECT_EQ(over.err, "huemark: " + from + ":2: \"0x123456789\" is not an attribute byte (0x00 to 0xFF)\n") << from;
        EXPECT_EQ(tarn_bytes(), original_) << from;
    }
}

TEST_F(Cli, AThemeThatCannotBeReadIsAnErrorBeforeAnythingIsOpened) {
    std::filesystem::create_directories(path("folder"));
    const std::string big = write_text("big.theme", std::string(flow::kThemeLimit + 1, '\n'));
    const std::string just = write_text("just.theme", std::string(flow::kThemeLimit, '\n'));
    struct Case {
        std::string theme;
        int status;
        std::string err;
    } cases[] = {
        {path("nope.theme"), 2, "huemark: " + path("nope.theme") + ": no such file\n"},
        {path("folder"), 2, "huemark: " + path("folder") + ": is a directory\n"},
        {big, 2, "huemark: " + big + ": too long for a theme (more than 64 KiB)\n"},
        {just, 0, ""},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--apply", "--theme"}) {
            rerun_setup();
            const CliRun r = cli({mode, c.theme});
            EXPECT_EQ(r.status, c.status) << c.theme << ", " << mode;
            // A theme of blank lines changes no color: --apply writes nothing.
            const bool applied = c.status == 0 && std::string(mode) == "--apply";
            EXPECT_EQ(r.err, c.err + (applied ? "huemark: no color changed; nothing written\n" : "")) << c.theme << ", " << mode;
            EXPECT_EQ(screens_taken, c.status == 0 && std::string(mode) == "--theme" ? 1 : 0);
            EXPECT_EQ(tarn_bytes(), original_) << c.theme << ", " << mode;
        }
    }
}

// The state letter of a thread of this process ('R' running, 'S' asleep...).
char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// As from a pipe whose reader was made non-blocking (by a shell, or by
// the program before us): the theme arrives only once we wait for it.
TEST_F(Cli, AThemeFromANonBlockingStandardInputIsWaitedFor) {
    const std::string text = "Blocked text = 0x07\n";
    for (const char* mode : {"--apply", "--theme"}) {
        rerun_setup();
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        stdin_fd = ends[0];
        const pid_t reader = static_cast<pid_t>(::syscall(SYS_gettid));
        std::atomic<bool> finished{false};
        // The writer is late: it writes once the reader has gone to sleep
        // waiting for it (a reader that gives up never does, and gets nothing).
        std::thread writer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!finished && thread_state(reader) != 'S' && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (!finished) {
                EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
            }
            ::close(ends[1]);
        });
        const std::vector<KeyEvent> keys = std::string(mode) == "--theme" ? kExitYes : kExitNo;
        const CliRun r = cli({mode, "-"}, keys);
        finished = true;
        writer.join();
        stdin_fd = -1;
        ::close(ends[0]);
        EXPECT_EQ(r.err, "") << mode;
        EXPECT_EQ(r.status, 0) << mode;
        auto expected = original_;
        expected[sampletarn::color_offset(1, 0)] = 0x07;
        EXPECT_TRUE(tarn_bytes() == expected) << mode << ": the theme was not written";
    }
}

TEST_F(Cli, TheScreenStartsFromTheThemeAndWritesItOnlyOnY) {
    const std::string theme = write_text("mine.theme", "Text area = White on Blue\nBox borders = Yellow on Red\n");
    for (char answer : {'n', 'y'}) {
        rerun_setup();
        const CliRun r = cli({"--theme", theme}, {kEnd, kEnter, byte(static_cast<std::uint8_t>(answer))});
        ASSERT_EQ(r.status, 0) << answer;
        ASSERT_FALSE(r.reads.empty());
        EXPECT_EQ(screens_taken, 1);
        const Snapshot& s = r.reads[0];
        EXPECT_EQ(attr_at(s, 4, 34), 0x1F) << "the text area in the theme's colors";
        EXPECT_EQ(attr_at(s, 2, 33), 0x4E) << "the frame in the theme's colors";
        EXPECT_EQ(attr_at(s, 3, 34), kStatus) << "an item the theme does not name keeps the file's";
        themes::ItemAttrs attrs = kSampleAttrs;
        attrs[2] = 0x1F;
        attrs[5] = 0x4E;
        EXPECT_EQ(tarn_bytes(), answer == 'y' ? with_items(original_, attrs, 1) : original_) << answer;
    }
}

TEST(CommandLine, TheColorOptionsAreReadWithEveryMode) {
    struct Case {
        std::vector<std::string> args;
        screenkit::ColorDepth colors;
        std::string palette;
        screenkit::Bit7 bit7;
        screenkit::Simulation vision;
    } const cases[] = {
        {{}, screenkit::ColorDepth::Auto, "", screenkit::Bit7::Blink, screenkit::Vision::Normal},
        {{"--colors", "direct", "--palette", "amber"}, screenkit::ColorDepth::Direct, "amber",
         screenkit::Bit7::Blink, screenkit::Vision::Normal},
        {{"--colors=mono", "--bit7=bright", "--print"}, screenkit::ColorDepth::Mono, "", screenkit::Bit7::Bright,
         screenkit::Vision::Normal},
        {{"--check", "--colors", "8", "--simulate", "tritanopia", "--palette", "my.pal"}, screenkit::ColorDepth::Eight,
         "my.pal", screenkit::Bit7::Blink, screenkit::Vision::Tritanopia},
        {{"--colors", "256", "--simulate", "deuteranopia"}, screenkit::ColorDepth::Xterm256, "",
         screenkit::Bit7::Blink, screenkit::Vision::Deuteranopia},
        {{"--colors", "16", "--simulate", "protanopia", "--bit7", "blink"}, screenkit::ColorDepth::Sixteen, "",
         screenkit::Bit7::Blink, screenkit::Vision::Protanopia},
        {{"--simulate", "deuteranomaly", "--palette", "mda"}, screenkit::ColorDepth::Auto, "mda",
         screenkit::Bit7::Blink, {screenkit::Vision::Deuteranomaly, 0.6}},
        {{"--simulate=tritanomaly:0.3"}, screenkit::ColorDepth::Auto, "", screenkit::Bit7::Blink,
         {screenkit::Vision::Tritanomaly, 0.3}},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parsed(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0] + "...";
        EXPECT_NE(cl.mode, CommandLine::Usage) << shown << ": " << cl.error;
        EXPECT_EQ(cl.colors, c.colors) << shown;
        EXPECT_EQ(cl.palette, c.palette) << shown;
        EXPECT_EQ(cl.bit7, c.bit7) << shown;
        EXPECT_EQ(cl.vision, c.vision) << shown;
    }
}

TEST_F(Cli, CheckPrintsEachItemsColorsAndContrastAndOnlyReadsTheFile) {
    const CliRun r = cli({"--check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screens_taken, 0);
    // The sample's items, in menu order, on the VGA palette.
    EXPECT_EQ(r.out,
              "Blocked text         White on Magenta                      6.4:1  ok          Lc  -84.5\n"
              "Error messages       White on Red                          7.8:1  ok          Lc  -89.2\n"
              "Text area            Yellow on Blue                       12.5:1  ok          Lc  -95.5\n"
              "Status line          Black on Light Gray                   9.0:1  ok          Lc   58.1\n"
              "Cursor line          Light Green on Blue                  10.0:1  ok          Lc  -80.6\n"
              "EOF line/indicator   Dark Gray on Black                    2.8:1  poor        Lc  -16.1\n"
              "                     try Light Gray on Black (9.0:1)\n"
              "Box borders          Light Cyan on Blue, blinking         10.8:1  ok          Lc  -85.8\n"
              "Popup windows        White on Cyan                         2.9:1  poor        Lc  -59.5\n"
              "                     try Black on Cyan (7.3:1)\n"
              "Menu items           White on Blue                        13.3:1  ok          Lc -100.3\n"
              "Selected menu items  Yellow on Red                         7.3:1  ok          Lc  -84.4\n"
              "\n"
              "WCAG 2 contrast ratio: ok from 4.5:1, low from 3:1, poor from 1.5:1, unreadable below.\n"
              "Lc: APCA-W3 0.0.98G-4g lightness contrast, advice only (not a standard yet): |Lc| 75 body text, "
              "60 other text, 45 large text.\n");
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, CheckWeighsTheThemesColorsOnThePaletteAndBit7Mode) {
    // Tarn's factory EOF line, Light Gray on Light Gray, is shown, not refused.
    const std::string theme = write_text("t.theme",
                                         "Text area = Brown on Brown\n"
                                         "EOF line/indicator = Light Gray on Light Gray\n"
                                         "Status line = Light Blue on Blue\n"
                                         "Cursor line = Brown on Black\n"
                                         "Box borders = Light Gray on Blue blink\n");
    const CliRun r = cli({"--check", "--theme", theme});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line up to its verdict; the APCA figure is weighed in the colors tests.
    auto line_of = [](const std::string& out, const std::string& item) {
        const std::size_t at = out.find(item);
        if (at == std::string::npos) return std::string();
        const std::string line = out.substr(at, out.find('\n', at) - at);
        const std::size_t lc = line.find("  Lc ");
        return lc == std::string::npos ? line : line.substr(0, line.find_last_not_of(' ', lc) + 1);
    };
    EXPECT_EQ(line_of(r.out, "Text area"), "Text area            Brown on Brown                        1.0:1  unreadable");
    EXPECT_EQ(line_of(r.out, "EOF line"), "EOF line/indicator   Light Gray on Light Gray              1.0:1  unreadable");
    EXPECT_EQ(line_of(r.out, "Status line"), "Status line          Light Blue on Blue                    2.6:1  poor");
    EXPECT_EQ(line_of(r.out, "Cursor line"), "Cursor line          Brown on Black                        4.0:1  low");
    EXPECT_EQ(line_of(r.out, "Box borders"), "Box borders          Light Gray on Blue, blinking          5.7:1  ok");
    EXPECT_EQ(tarn_bytes(), original_) << "the theme is only weighed";

    // Bit 7 as a bright background: Light Gray on Light Blue, (0.402 + 0.05) / (0.156 + 0.05).
    rerun_setup();
    const CliRun bright = cli({"--check", "--theme", theme, "--bit7", "bright"});
    EXPECT_EQ(line_of(bright.out, "Box borders"), "Box borders          Light Gray on Light Blue              2.2:1  poor");
    // On the amber monitor Yellow on Blue still reads, less well.
    rerun_setup();
    const CliRun amber = cli({"--check", "--palette", "amber"});
    EXPECT_EQ(line_of(amber.out, "Text area"), "Text area            Yellow on Blue                        8.3:1  ok");
}

TEST_F(Cli, APaletteFileIsReadAndItsErrorsEndTheRunWithStatusTwo) {
    // Every color black but white: White on Blue turns White on black, 21:1.
    std::string colors = "# mine\ncolors = ";
    for (int i = 0; i < 15; ++i) colors += "(0,0,0) ";
    colors += "#FFFFFF\n";
    const std::string good = write_text("good.conf", "[ttf]\n" + colors);
    const CliRun r = cli({"--check", "--palette", good});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Menu items           White on Blue                        21.0:1  ok"), std::string::npos)
        << r.out;

    // A whole emulator configuration, longer than a theme may be, is read for its one line.
    const std::string big = write_text("big.conf", "[sdl]\n" + std::string(100 * 1024, '#').replace(50 * 1024, 1, "\n") +
                                                       "\n[ttf]\n" + colors);
    rerun_setup();
    const CliRun from_big = cli({"--check", "--palette", big});
    EXPECT_EQ(from_big.status, 0) << from_big.err;
    EXPECT_EQ(from_big.out, r.out);
    // From standard input, as "-".
    rerun_setup();
    const CliRun from_stdin = cli({"--check", "--palette", "-"}, {}, colors);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, r.out);

    const std::string huge = write_text("huge.conf", std::string(flow::kPaletteLimit + 1, '\n'));
    const std::string bad = write_text("bad.conf", "#000000\n#0000AA\n(1,2,300)\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"--check", "--palette", bad}, "huemark: " + bad + ":3: '(1,2,300)': each of r, g and b is 0-255\n"},
        {{"--palette", bad}, "huemark: " + bad + ":3: '(1,2,300)': each of r, g and b is 0-255\n"},
        {{"--picture", "-", "--palette", path("none")},
         "huemark: " + path("none") + ": no such file (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)\n"},
        {{"--print", "--palette", "VGA"}, "huemark: VGA: no such file (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)\n"},
        {{"--check", "--palette", huge},
         "huemark: " + huge + ": too long for a palette (more than 1024 KiB)\n"},
        {{"--check", "--palette", path("")}, "huemark: " + path("") + ": is a directory\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun e = cli(c.args);
        EXPECT_EQ(e.status, 2) << c.args[0];
        EXPECT_EQ(e.err, c.err) << c.args[0];
        EXPECT_EQ(e.out, "") << c.args[0];
        EXPECT_EQ(screens_taken, 0) << c.args[0];
        EXPECT_EQ(tarn_bytes(), original_) << c.args[0];
    }
}

TEST_F(Cli, PictureDrawsTheStartUpScreenWithoutTheTerminalAndOnlyReadsTheFile) {
    const CliRun svg = cli({"--picture", path("shot.svg")});
    EXPECT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out, "");
    EXPECT_EQ(screens_taken, 0);
    const std::string text = read_text(path("shot.svg"));
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("Blocked text"), std::string::npos) << "the main menu is drawn";
    EXPECT_NE(text.find("fill=\"#0000AA\""), std::string::npos);
    EXPECT_EQ(tarn_bytes(), original_);

    // As text on standard output: the first row is the base screen, black on cyan.
    rerun_setup();
    const CliRun sgr = cli({"--picture", "-", "--palette", "green"});
    EXPECT_EQ(sgr.status, 0) << sgr.err;
    EXPECT_EQ(sgr.out.substr(0, sgr.out.find('\n') + 1),
              "\x1b[0;38;2;0;0;0;48;2;26;153;26m" + std::string(80, ' ') + "\x1b[0m\n");
    EXPECT_EQ(std::count(sgr.out.begin(), sgr.out.end(), '\n'), 25);

    // A theme's colors are drawn, and not written.
    rerun_setup();
    const std::string theme = write_text("t.theme", "Text area = Brown on Brown\n");
    const CliRun themed = cli({"--picture", path("t.html"), "--theme", theme});
    EXPECT_EQ(themed.status, 0) << themed.err;
    const std::string html = read_text(path("t.html"));
    EXPECT_NE(html.find("color:#AA5500;background:#AA5500"), std::string::npos);
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, APictureIsNeverWrittenOverTheTarnExeBeingRead) {
    std::filesystem::create_symlink(path("TARN.EXE"), path("shot.svg"));
    std::filesystem::create_hard_link(path("TARN.EXE"), path("hard.html"));
    write_tarn({1}, "tarn.svg");
    const struct {
        const char* what;
        std::string picture, tarn;
    } cases[] = {
        {"a symbolic link", path("shot.svg"), ""},
        {"a hard link", path("hard.html"), ""},
        {"its own name", path("tarn.svg"), path("tarn.svg")},
    };
    for (const auto& c : cases) {
        rerun_setup();
        std::vector<std::string> args = {"--picture", c.picture};
        if (!c.tarn.empty()) args.push_back(c.tarn);
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "huemark: " + c.picture + ": is the TARN.EXE being read; a picture goes to a file of its own\n")
            << c.what;
        EXPECT_EQ(tarn_bytes(), original_) << c.what;
        EXPECT_EQ(tarn_bytes("tarn.svg"), original_) << c.what;
    }

    rerun_setup();
    const CliRun nowhere = cli({"--picture", path("no/such/dir/a.svg")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "huemark: " + path("no/such/dir/a.svg") + ": no such file\n");
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, ANameWithANewlineStaysInItsCommentLine) {
    // Else --print could write a line of its own into the theme from a file's name.
    const std::string name = "odd\nBlocked text = Black on Black";
    write_tarn({1}, name);
    const CliRun printed = cli({"--print", path(name)});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string first_line = printed.out.substr(0, printed.out.find('\n'));
    EXPECT_EQ(first_line, "# Huemark theme of " + std::filesystem::canonical(dir_).string() +
                              "/odd?Blocked text = Black on Black");
    themes::Theme theme{};
    ASSERT_TRUE(themes::parse_theme(printed.out, theme).empty());
    EXPECT_EQ(theme[0], kBlocked);
}

// The items of a built-in theme, by colorblock::color_items index.
themes::ItemAttrs builtin_attrs(const char* name) {
    themes::Theme theme{};
    EXPECT_TRUE(themes::parse_theme(themes::builtin_text(*themes::find_builtin(name), flow::menu_item_order()), theme).empty());
    themes::ItemAttrs attrs{};
    for (int i = 0; i < 10; ++i) attrs[i] = theme[i].value_or(0);
    return attrs;
}

TEST_F(Cli, AThemeIsTakenByNameFromTheUserThemesThenTheBuiltInOnes) {
    // The fixture points XDG_DATA_HOME at data/ in the test's folder.
    write_text("data/huemark/themes/mine.theme", "Text area = Yellow on Red\n");
    write_text("data/huemark/themes/paper.theme", "Box borders = White on Cyan\n");
    write_text("data/huemark/themes/broken.theme", "Text area = Pink on Red\n");
    themes::ItemAttrs mine = kSampleAttrs, paper = kSampleAttrs;
    mine[colorblock::kTextArea] = 0x4E;
    paper[colorblock::kBoxBorders] = 0x3F;
    struct Case {
        std::string theme;
        int status;
        themes::ItemAttrs attrs;
        std::string err;
    } cases[] = {
        {"mine", 0, mine, ""},
        {"high-contrast", 0, builtin_attrs("high-contrast"), ""},
        {"paper", 0, paper, ""},  // the user's hides the built-in one
        {"factory", 0, themes::factory_attrs(), ""},
        {"nothing", 2, kSampleAttrs, "huemark: nothing: no such theme (see --list-themes)\n"},
        {"broken", 2, kSampleAttrs, "huemark: " + path("data/huemark/themes/broken.theme") + ":1: unknown color \"Pink\"\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun r = cli({"--apply", c.theme, path("TARN.EXE")});
        EXPECT_EQ(r.status, c.status) << c.theme;
        EXPECT_EQ(r.err, c.err) << c.theme;
        EXPECT_EQ(tarn_bytes(), with_items(original_, c.attrs, 1)) << c.theme;
    }
    // The screen takes a name too.
    rerun_setup();
    const CliRun r = next({"--theme", "mine"}, kExitNo);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.reads.empty());
    EXPECT_EQ(attr_at(r.reads[0], 4, 34), 0x4E) << "the text area in the theme's colors";
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, CheckAndPictureTakeAThemeByNameToo) {
    const CliRun checked = next({"--check", "--theme", "high-contrast"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("Text area            White on Black "), std::string::npos) << checked.out;
    for (const char* mode : {"--check", "--picture"}) {
        std::vector<std::string> args = {mode, "--theme", "nothing"};
        if (std::string(mode) == "--picture") args.insert(args.begin() + 1, "-");
        const CliRun missing = next(args);
        EXPECT_EQ(missing.status, 2) << mode;
        EXPECT_EQ(missing.err, "huemark: nothing: no such theme (see --list-themes)\n") << mode;
        EXPECT_EQ(missing.out, "") << mode;
    }
}

TEST_F(Cli, ListThemesNamesTheUserThemesAndTheBuiltInOnes) {
    write_text("data/huemark/themes/mine.theme", "# my evening colors\nText area = Yellow on Red\n");
    write_text("data/huemark/themes/paper.theme", "Box borders = White on Cyan\n");
    const CliRun r = next({"--list-themes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screens_taken, 0);
    std::string want = "mine               yours: my evening colors\n"
                       "paper              yours\n";
    std::vector<std::string> builtin;
    for (const auto& t : themes::builtin_themes()) {
        std::string name = t.name;
        name.resize(18, ' ');
        builtin.push_back(name + " " + t.about + (std::string(t.name) == "paper" ? " (hidden by yours)" : "") + "\n");
    }
    std::sort(builtin.begin(), builtin.end());
    for (const std::string& line : builtin) want += line;
    EXPECT_EQ(r.out, want);
    const CliRun with_path = next({"--list-themes", "TARN.EXE"});
    EXPECT_EQ(with_path.status, 2);
    EXPECT_EQ(with_path.err, "huemark: --list-themes takes no PATH\n" + std::string(flow::kUsage));
}

TEST_F(Cli, AThemeNameOf64IsSavedAndListedAndOneOf65IsNeither) {
    const std::string longest(64, 'n'), over(65, 'o');
    const CliRun saved = next({"--print", "--save-as", longest});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(read_text(path("data/huemark/themes/" + longest + ".theme")), next({"--print"}).out);
    const CliRun refused = next({"--print", "--save-as", over});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "huemark: '" + over +
                               "' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')\n" +
                               flow::kUsage);
    EXPECT_FALSE(std::filesystem::exists(path("data/huemark/themes/" + over + ".theme")));
    // Put there by hand, one of 64 is listed and one of 65 is not.
    const std::string kept(64, 'k');
    write_text("data/huemark/themes/" + kept + ".theme", "# by hand\nText area = Yellow on Red\n");
    write_text("data/huemark/themes/" + over + ".theme", "# by hand\nText area = Yellow on Red\n");
    const std::string listed = next({"--list-themes"}).out;
    EXPECT_EQ(listed.rfind(kept + " yours: by hand\n", 0), 0u) << listed;
    EXPECT_EQ(listed.find(over), std::string::npos) << listed;
}

TEST_F(Cli, PrintSaveAsKeepsTheColorsAsAUserThemeAndReplacesOneOnlyWithForce) {
    const std::string file = path("data/huemark/themes/kept.theme");
    const CliRun first = next({"--print", "--save-as", "kept"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string printed = next({"--print"}).out;
    EXPECT_EQ(read_text(file), printed);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another file's theme under the same name: refused, then forced.
    write_tarn({3}, "other.exe");
    const CliRun again = next({"--print", "--save-as", "kept", path("other.exe")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "huemark: kept: you have a theme of that name (--force replaces it)\n");
    EXPECT_EQ(read_text(file), printed);
    const CliRun forced = next({"--print", "--save-as", "kept", "--force", path("other.exe")});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_text(file), next({"--print", path("other.exe")}).out);

    // And by name it goes back into a file that holds other colors.
    sampletarn::write_file(path("TARN.EXE"), with_items(original_, themes::factory_attrs(), 1));
    const CliRun applied = next({"--apply", "kept"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(tarn_bytes(), original_);

    const struct {
        std::vector<std::string> args;
        std::string error;
    } usage[] = {
        {{"--save-as", "x"}, "--save-as needs --print"},
        {{"--apply", "t", "--save-as", "x"}, "--save-as needs --print"},
        {{"--print", "--force"}, "--force needs --save-as"},
        {{"--print", "--save-as", "a/b"}, "'a/b' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", ".hidden"}, "'.hidden' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", ""}, "'' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", "a", "--save-as", "b"}, "--save-as is given twice"},
        {{"--undo", "--history"}, "--undo and --history cannot be used together"},
    };
    for (const auto& u : usage) {
        const CliRun r = cli(u.args);
        EXPECT_EQ(r.status, 2) << u.error;
        EXPECT_EQ(r.err, "huemark: " + u.error + "\n" + flow::kUsage);
    }
}

// The file's ten items now.
themes::ItemAttrs items_of(const std::vector<std::uint8_t>& bytes, int build = 1) {
    themes::ItemAttrs attrs{};
    for (int i = 0; i < 10; ++i) attrs[i] = bytes[sampletarn::color_offset(build, colorblock::color_items[i].element)];
    return attrs;
}

TEST_F(Cli, EachUndoStepsBackOneSaveUntilThereIsNothingToUndo) {
    const std::string tarn = canonical("TARN.EXE");
    write_text("a.theme", "Text area = Yellow on Red\n");
    write_text("b.theme", "Text area = White on Blue\nBox borders = Black on Cyan\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    const auto after_a = tarn_bytes();
    ASSERT_EQ(next({"--apply", path("b.theme")}).status, 0);
    ASSERT_NE(tarn_bytes(), after_a);

    CliRun r = next({"--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tarn_bytes(), after_a) << "back one save";
    r = next({"--undo", path("TARN.EXE")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tarn_bytes(), original_) << "back to the original";
    r = next({"--undo", dir_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "huemark: " + tarn + ": nothing to undo\n");
    EXPECT_EQ(tarn_bytes(), original_);

    // The history names both saves, newest first, with the undos.
    r = next({"--history"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex time("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    EXPECT_EQ(std::regex_replace(r.out, time, "T"),
              "T  undo of the save of T\n"
              "    Text area: Yellow on Red -> Yellow on Blue\n"
              "T  undo of the save of T\n"
              "    Text area: White on Blue -> Yellow on Red\n"
              "    Box borders: Black on Cyan -> Light Cyan on Blue blink\n"
              "T  save, undone T\n"
              "    Text area: Yellow on Red -> White on Blue\n"
              "    Box borders: Light Cyan on Blue blink -> Black on Cyan\n"
              "T  save, undone T\n"
              "    Text area: Yellow on Blue -> Yellow on Red\n");
}

TEST_F(Cli, AnUndoIsRefusedWhenAnotherProgramChangedTheColorsSince) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    auto bytes = tarn_bytes();
    bytes[sampletarn::color_offset(1, colorblock::color_items[colorblock::kStatusLine].element)] = 0x07;
    sampletarn::write_file(path("TARN.EXE"), bytes);
    const CliRun r = next({"--undo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huemark: " + canonical("TARN.EXE") + ": not undone: it was changed since that save ("),
              std::string::npos)
        << r.err;
    EXPECT_EQ(tarn_bytes(), bytes) << "kept as the other program left it";
}

TEST_F(Cli, TheScreensSaveIsRecordedAndUndoneLikeApply) {
    const CliRun saved = next({}, kBlueAndSave);
    ASSERT_EQ(saved.status, 0) << saved.err << saved.out;
    std::vector<themes::HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), 2u) << "the save, and the record that its block was written";
    EXPECT_EQ(entries[1].kind, themes::HistoryEntry::Done);
    EXPECT_EQ(entries[1].id, entries[0].id);
    EXPECT_EQ(entries[0].file, canonical("TARN.EXE"));
    EXPECT_EQ(entries[0].build, "R1 standard build");
    EXPECT_EQ(entries[0].before, kSampleAttrs);
    EXPECT_EQ(entries[0].after, items_of(tarn_bytes()));
    struct stat st {};
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path("state/huemark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, AHistoryThatCannotBeWrittenLetsTheSaveGoAheadAndSaysSo) {
    std::filesystem::create_directories(path("state/huemark/history"));  // a folder: no file can be opened there
    write_text("a.theme", "Text area = Yellow on Red\n");
    const CliRun r = next({"--apply", path("a.theme")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "huemark: the history could not be written (" + path("state/huemark/history") +
                         ": is a directory); this save cannot be undone\n");
    themes::ItemAttrs want = kSampleAttrs;
    want[colorblock::kTextArea] = 0x4E;
    EXPECT_EQ(tarn_bytes(), with_items(original_, want, 1));
    // The screen's save says it too, once the terminal is back.
    rerun_setup();
    const CliRun screen = next({}, kBlueAndSave);
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.out, "huemark: the history could not be written (" + path("state/huemark/history") +
                              ": is a directory); this save cannot be undone\n");
}

TEST_F(Cli, AGarbledOrCutHistoryNeverBlocksASaveOrItsUndo) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    const std::string garbage = std::string(1, '\0') + "\xff garbage\nsave 1\ntime 2026";
    for (const std::string& junk : {garbage, std::string("save 1\nbefore Te")}) {
        rerun_setup();
        write_text("state/huemark/history", junk);
        const CliRun applied = next({"--apply", path("a.theme")});
        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_EQ(applied.err, "");
        const CliRun undone = next({"--undo"});
        EXPECT_EQ(undone.status, 0) << undone.err;
        EXPECT_EQ(tarn_bytes(), original_);
        std::filesystem::remove_all(path("state"));
    }
}

// Another user who may write in the state folder could plant a link there:
// the history is refused in one line, and the save goes ahead without it.
TEST_F(Cli, AHistoryThatOthersCouldRedirectIsRefusedAndTheSaveStillGoesAhead) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    themes::ItemAttrs want = kSampleAttrs;
    want[colorblock::kTextArea] = 0x4E;
    const std::string folder = path("state/huemark");
    struct Case {
        const char* what;
        void (*plant)(const std::string& folder, const std::string& victim);
        std::string why;
    } cases[] = {
        {"a folder anyone may write in",
         [](const std::string& f, const std::string&) { ASSERT_EQ(::chmod(f.c_str(), 0777), 0); },
         folder + ": refused: others may write in the folder (mode 0777)"},
        {"the history a link to another file",
         [](const std::string& f, const std::string& v) { std::filesystem::create_symlink(v, f + "/history"); },
         folder + "/history: refused: a symbolic link"},
        {"the lock a link to another file",
         [](const std::string& f, const std::string& v) { std::filesystem::create_symlink(v, f + "/history.lock"); },
         folder + "/history.lock: refused: a symbolic link"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        std::filesystem::remove_all(path("state"));
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        const std::string victim = write_text("profile", "export PATH\n");
        c.plant(folder, victim);
        const CliRun r = next({"--apply", path("a.theme")});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "huemark: the history could not be written (" + c.why + "); this save cannot be undone\n")
            << c.what;
        EXPECT_EQ(tarn_bytes(), with_items(original_, want, 1)) << c.what;
        EXPECT_EQ(read_text(victim), "export PATH\n") << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder + "/history") && !std::filesystem::is_symlink(folder + "/history"))
            << c.what << ": a history was written";
    }
    // A refused save keeps its colors in no such folder either, and --save-as writes in none.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    write_text("state/huemark/history", "");
    const CliRun refused = next({"--apply", path("a.theme"), path("a.theme")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Your colors could not be kept: " + folder +
                               ": refused: others may write in the folder (mode 0777)\n"),
              std::string::npos)
        << refused.err;
    std::filesystem::create_directories(path("data/huemark/themes"));
    ASSERT_EQ(::chmod(path("data/huemark/themes").c_str(), 0777), 0);
    const CliRun kept = next({"--print", "--save-as", "mine"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "huemark: mine: not saved: " + path("data/huemark/themes") +
                            ": refused: others may write in the folder (mode 0777)\n");
    EXPECT_FALSE(std::filesystem::exists(path("data/huemark/themes/mine.theme")));
    // Nor is such a history read.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const CliRun undo = next({"--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "huemark: the history cannot be read: " + folder +
                            ": refused: others may write in the folder (mode 0777)\n");
}

// A history entry's fields are the file's say, whoever wrote it: each is
// printed through the filter that names go through.
TEST_F(Cli, NoFieldOfTheHistoryReachesTheTerminalRaw) {
    const std::string raw = "2026\x1B]0;owned\x07\x1B[2J\xC2\x9B" "2J\x9B";
    themes::HistoryEntry e;
    e.id = "1";
    e.time = raw;
    e.file = canonical("TARN.EXE");
    e.build = "R1\x1B[31m";
    e.before = kSampleAttrs;
    e.after = kSampleAttrs;
    e.after[colorblock::kTextArea] = 0x4E;  // what the file does not hold: the undo is refused
    write_text("state/huemark/history", themes::format_entry(e, flow::menu_item_order()));
    ::chmod(path("state").c_str(), 0700);
    ::chmod(path("state/huemark").c_str(), 0700);
    const std::string safe = "2026?]0;owned??[2J?2J?";
    const CliRun listed = next({"--history"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), safe + "  save");
    for (const char* bad : {"\x1B", "\x07", "\xC2\x9B", "\x9B"})
        EXPECT_EQ(listed.out.find(bad), std::string::npos) << listed.out;
    const CliRun undo = next({"--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "huemark: " + canonical("TARN.EXE") + ": not undone: it was changed since that save (" + safe + ")\n");
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, ListThemesShowsNoTerminalControlFromAThemesComment) {
    write_text("data/huemark/themes/evil.theme", "# csi \xC2\x9B" "2J, osc \xC2\x9D" "0;x\xC2\x9C done\nText area = 0x1F\n");
    const CliRun r = next({"--list-themes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "evil               yours: csi ?2J, osc ?0;x? done");
}

// A save that changes no color writes nothing and records nothing; an
// older history's entry that changed none is stepped over by --undo.
TEST_F(Cli, ASaveThatChangesNoColorWritesNothingAndIsNoStepOfUndo) {
    const std::string own = write_text("own.theme", next({"--print"}).out);
    const CliRun applied = next({"--apply", own});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.err, "huemark: no color changed; nothing written\n");
    EXPECT_EQ(tarn_bytes(), original_);
    EXPECT_FALSE(std::filesystem::exists(path("state/huemark/history")));
    // Y in the screen with nothing changed.
    const CliRun screen = next({}, kExitYes);
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.out, "huemark: no color changed; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(path("state/huemark/history")));

    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    const auto after_a = tarn_bytes();
    themes::HistoryEntry same;  // as an older Huemark recorded it
    same.id = "same";
    same.time = "2026-12-24T20:00:00Z";
    same.file = canonical("TARN.EXE");
    same.before = same.after = items_of(after_a);
    std::ofstream(path("state/huemark/history"), std::ios::app) << themes::format_entry(same, flow::menu_item_order());
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_) << "the save of a.theme taken back";
}

// A history as the Huemark before the done records wrote it: entries with
// no pending mark stand unless a failed record follows.
TEST_F(Cli, AnOlderHistoryIsReadAsItWasMeant) {
    const std::string items =
        " = White on Magenta\n@ Error messages = White on Red\n@ Text area = Yellow on Blue\n"
        "@ Status line = Black on Light Gray\n@ Cursor line = Light Green on Blue\n"
        "@ EOF line/indicator = Dark Gray on Black\n@ Box borders = Light Cyan on Blue blink\n"
        "@ Popup windows = White on Cyan\n@ Menu items = White on Blue\n@ Selected menu items = Yellow on Red\n";
    const auto lines = [&](const std::string& word, const char* text_area) {
        std::string out = word + " Blocked text" + std::regex_replace(items, std::regex("@"), word);
        return std::regex_replace(out, std::regex("Text area = Yellow on Blue"), std::string("Text area = ") + text_area);
    };
    const std::string head = "time 2026-12-24T20:00:00Z\nfile " + canonical("TARN.EXE") + "\nbuild R1 standard build\n";
    write_text("state/huemark/history",
               "save 1.1.1\n" + head + lines("before", "Yellow on Blue") + lines("after", "Yellow on Red") + "end\n" +
                   "save 2.2.2\n" + head + lines("before", "Yellow on Red") + lines("after", "White on Red") + "end\n" +
                   "failed 2.2.2\nend\n");
    ::chmod(path("state").c_str(), 0700);
    ::chmod(path("state/huemark").c_str(), 0700);
    themes::ItemAttrs saved = kSampleAttrs;
    saved[colorblock::kTextArea] = 0x4E;  // Yellow on Red: what the first save wrote
    sampletarn::write_file(path("TARN.EXE"), with_items(original_, saved, 1));
    const CliRun listed = next({"--history"});
    EXPECT_EQ(listed.out,
              "2026-12-24T20:00:00Z  save, not written (the save failed)\n"
              "    Text area: Yellow on Red -> White on Red\n"
              "2026-12-24T20:00:00Z  save\n"
              "    Text area: Yellow on Blue -> Yellow on Red\n");
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_);
}

// A save cut short between its entry and its write (killed, a power cut)
// leaves a pending entry with no record after it: it never happened, and
// the saves before it can still be undone.
TEST_F(Cli, ASaveCutShortBeforeItsWriteBlocksNoUndo) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    themes::HistoryEntry cut;
    cut.id = "cut";
    cut.pending = true;
    cut.time = "2026-12-25T20:00:00Z";
    cut.file = canonical("TARN.EXE");
    cut.before = items_of(tarn_bytes());
    cut.after = cut.before;
    cut.after[colorblock::kStatusLine] = 0x07;
    std::ofstream(path("state/huemark/history"), std::ios::app) << themes::format_entry(cut, flow::menu_item_order());
    const CliRun listed = next({"--history"});
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
              "2026-12-25T20:00:00Z  save, perhaps not written (the save was cut short)");
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(Cli, ARefusedSaveInTheScreenKeepsAThemeThatApplyTurnsIntoTheScreensColors) {
    // Another program changes an unavailable item's byte, inside the color
    // block, while the prompt is up: the save is refused.
    const std::vector<KeyEvent> keys = kBlueAndSave;
    const std::size_t messages_at = sampletarn::color_offset(1, 6);
    std::vector<std::uint8_t> changed;
    const Result r = run(keys, [&](std::size_t i) {
        if (i != keys.size() - 1) return;
        changed = tarn_bytes();
        changed[messages_at] ^= 0xFF;
        sampletarn::write_file(path("TARN.EXE"), changed);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tarn_bytes(), changed);
    const std::string refusal = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";
    ASSERT_EQ(r.output.rfind(refusal, 0), 0u) << r.output;
    const std::string lead = "Your colors are kept; to write them later: huemark --apply ";
    ASSERT_EQ(r.output.compare(refusal.size(), lead.size(), lead), 0) << r.output;
    const std::string command = r.output.substr(refusal.size() + lead.size());
    const std::string kept = command.substr(0, command.find(' '));
    EXPECT_EQ(command.substr(kept.size() + 1), canonical("TARN.EXE") + "\n");
    EXPECT_EQ(kept.rfind(path("state/huemark/unsaved/TARN.EXE-"), 0), 0u) << kept;
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    themes::ItemAttrs on_screen = kSampleAttrs;
    on_screen[colorblock::kBlockedText] = 0x51;  // Blue on Magenta
    const CliRun applied = next({"--apply", kept, canonical("TARN.EXE")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(tarn_bytes(), with_items(changed, on_screen, 1));
}

TEST_F(Cli, WhenTheColorsCannotBeKeptTheMessageSaysSo) {
    options_.build = sampletarn::kUnknownBuild;
    rerun_setup();
    write_text("state", "a file where the folder would be\n");
    const CliRun refused = next({}, kBlueAndSave);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, std::string(kUnknownBuildRefusal) + "Your colors could not be kept: " + path("state") +
                               "/huemark: not a directory\n");
}

TEST(ShownName, TerminalControlsAndBytesThatAreNotUtf8ShowAsQuestionMarks) {
    struct Case {
        const char* what;
        std::string name, shown;
    } cases[] = {
        {"plain", "games/TARN.EXE", "games/TARN.EXE"},
        {"C0 controls", std::string("a\x01\t\n\x1B[?1049h\x1F") + '\0' + "z", "a????[?1049h??z"},
        {"space, the first that is not a control", " ~", " ~"},
        {"DEL", "a\x7F", "a?"},
        {"U+0080, the first C1 control", "\xC2\x80", "?"},
        {"U+009B, the one-character CSI", "x\xC2\x9B?25l", "x??25l"},
        {"U+009F, the last C1 control", "\xC2\x9F", "?"},
        {"U+00A0, just past them", "\xC2\xA0", "\xC2\xA0"},
        {"raw C1 bytes", "\x80\x9B\x9F", "???"},
        {"other bytes that begin no character", "\xA0\xC0\xC1\xF5\xFF", "?????"},
        {"UTF-8 letters, some with 0x80-0x9F inside", "jos\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80",
         "jos\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
        {"U+009B written overlong", "\xC1\x9B|\xE0\x82\x9B|\xF0\x80\x82\x9B", "??|???|????"},
        {"a character cut short", "\xE2\x82", "??"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(flow::shown(c.name), c.shown) << c.what;
}

// Each message that names a file passes the name through flow::shown.
TEST_F(Cli, ANameWithTerminalControlsReachesNoMessageRaw) {
    const std::string raw = "nofile\x1B[?1049h\x1B[?25l\xC2\x9B" "8m\x9B";
    const std::string safe = "nofile?[?1049h?[?25l?8m?";
    const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"the screen on a missing file", {path(raw)}, "huemark: " + path(safe) + ": no such file\n"},
        {"--print on a missing file", {"--print", path(raw)},
         "cannot open TARN.EXE file\nhuemark: " + path(safe) + ": no such file\n"},
        {"--apply on a missing file", {"--apply", theme, path(raw)},
         "cannot open TARN.EXE file\nhuemark: " + path(safe) + ": no such file\n"},
        {"a missing theme", {"--theme", path(raw)}, "huemark: " + path(safe) + ": no such file\n"},
        {"two PATHs", {raw, raw}, "huemark: one PATH at most, not '" + safe + "' and '" + safe + "'\n" + flow::kUsage},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_NE(r.status, 0) << c.what;
    }
}

// The parts of a path, split at '/'.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
        parts.push_back(path.substr(from, slash - from));
    parts.push_back(path.substr(from));
    return parts;
}

TEST(NoticeLine, ThePathAndTheKeysThatLeadOutFitIn80Columns) {
    const std::string lead = "Editing ";
    const std::string hint = flow::kKeyHint;
    const std::size_t room = 79 - lead.size() - hint.size() - 2;  // two blanks before the keys
    std::string words;  // a 200-character path of folders of several lengths
    for (int i = 0; words.size() < 190; ++i) words += "/folder" + std::string(static_cast<std::size_t>(i % 7), 'x');
    words = words.substr(0, 191) + "/TARN.EXE";
    ASSERT_EQ(words.size(), 200u);
    const std::string fits = "/" + std::string(room - 1, 'a');
    const std::string over = "/aaaaa/" + std::string(room - 6, 'b');  // one more
    struct Case {
        const char* what;
        std::string path;
        std::string shown;  // "" where it is worked out below: "..." and whole parts
    } const cases[] = {
        {"short", "/home/you/T.EXE", "/home/you/T.EXE"},
        {"just fits beside the keys", fits, fits},
        {"one over: from its next '/'", over, ".../" + std::string(room - 6, 'b')},
        {"the usual", "/home/you/tarn/TARN.EXE", ".../you/tarn/TARN.EXE"},
        {"200 characters", words, ""},
        {"a long folder before the file", "/a/" + std::string(300, 'c') + "/TARN.EXE", ".../TARN.EXE"},
        {"in a disk image", "/home/you/dos/disk.img::/UTIL/TARN/TARN.EXE", ".../UTIL/TARN/TARN.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = flow::notice_line(c.path);
        EXPECT_EQ(line.size(), 79u) << line;
        EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
        ASSERT_GE(line.size(), hint.size());
        EXPECT_EQ(line.substr(line.size() - hint.size()), hint) << "the keys end the line: " << line;
        std::string name = line.substr(lead.size(), line.size() - lead.size() - hint.size());
        ASSERT_GE(name.size(), 2u);
        EXPECT_EQ(name.substr(name.size() - 2), "  ") << line;
        name.erase(name.find_last_not_of(' ') + 1);
        if (!c.shown.empty()) {
            EXPECT_EQ(name, c.shown);
        }
        // The path's end kept; what is left out goes at a '/', so every part shown is whole.
        ASSERT_LE(name.size(), c.path.size());
        if (name != c.path) {
            ASSERT_EQ(name.rfind(".../", 0), 0u) << name;
            const std::string kept = name.substr(3);
            EXPECT_EQ(c.path.substr(c.path.size() - kept.size()), kept);
            EXPECT_EQ(c.path[c.path.size() - kept.size()], '/');
            const std::vector<std::string> all = parts_of(c.path), shown = parts_of(kept);
            for (const std::string& part : shown)
                EXPECT_NE(std::find(all.begin(), all.end(), part), all.end()) << "cut: " << part;
        }
    }
}

TEST(NoticeLine, ANameTooLongForTheKeysOrAWarningKeepsItsEndInTheirPlace) {
    const std::string lead = "Editing ";
    const std::string hint = flow::kKeyHint;
    // A file name longer than the room beside the keys: no keys, the name's end.
    const std::string name = "/" + std::string(100, 'x') + ".EXE";
    const std::string line = flow::notice_line(name);
    EXPECT_EQ(line, lead + "..." + name.substr(name.size() - 68));
    EXPECT_EQ(line.find(hint), std::string::npos);
    // Another program holds the image: its warning ends the line, not the keys.
    const std::string image = "/home/you/disk.img::/TARN.EXE";
    EXPECT_EQ(flow::notice_line(image, true), lead + image + flow::kInUseNotice);
    const std::string long_image = "/" + std::string(60, 'd') + "/disk.img::/TARN.EXE";
    const std::string warned = flow::notice_line(long_image, true);
    EXPECT_EQ(warned.size(), 79u);
    EXPECT_EQ(warned.find(hint), std::string::npos);
    const std::string tail = std::string("/disk.img::/TARN.EXE") + flow::kInUseNotice;
    EXPECT_EQ(warned.substr(warned.size() - tail.size()), tail) << warned;
    EXPECT_EQ(warned.rfind(lead + "...", 0), 0u) << warned;
}

TEST(NoticeLine, NamesShowInTheScreensCodePage) {
    // In the screen's code page: é is 0x82; what it lacks, and broken UTF-8, show as '?'.
    const struct {
        std::string path, shown;
    } cases[] = {{"/h/jos\xC3\xA9/\xE2\x82\xAC/\xFF\x01/T", "/h/jos\x82/?/?" "?/T"},
                 {"/h/\xC2\x9B\x9B\xC1\x9B\x1B[8m", "/h/????" "?[8m"}};
    for (const auto& c : cases) {
        const std::string want = "Editing " + c.shown + "  ";
        EXPECT_EQ(flow::notice_line(c.path).substr(0, want.size()), want);
    }
}

}  // namespace

namespace {

// Fields of a tab-separated line.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == '\t') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

}  // namespace

TEST_F(Cli, CheckWeighsTheSimulatedColorsBesideThePlainOnes) {
    const std::string theme = write_text("t.theme", "Text area = Red on Green\nStatus line = Black on Light Gray\n");
    const CliRun plain = cli({"--check", "--theme", theme});
    rerun_setup();
    const CliRun seen = cli({"--check", "--theme", theme, "--simulate", "deuteranopia"});
    ASSERT_EQ(seen.status, 0) << seen.err;
    const auto line_of = [](const std::string& out, const std::string& item) {
        const std::size_t at = out.find(item);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    // Red on Green: 2.5:1 without the simulation, 2.0:1 as a deuteranope sees it.
    EXPECT_NE(line_of(plain.out, "Text area").find(" 2.5:1  poor"), std::string::npos) << plain.out;
    const std::string red_green = line_of(seen.out, "Text area");
    EXPECT_NE(red_green.find(" 2.5:1 ->  2.0:1  poor"), std::string::npos) << red_green;
    // Greys look the same to every eye: the figures are equal.
    EXPECT_NE(line_of(seen.out, "Status line").find(" 9.0:1 ->  9.0:1  ok"), std::string::npos) << seen.out;
    EXPECT_NE(seen.out.find("As deuteranopia sees it (Vienot 1999)"), std::string::npos);
    EXPECT_EQ(plain.out.find("sees it"), std::string::npos);
}

TEST_F(Cli, CheckAsTabSeparatedValuesHasTheTextFormsFigures) {
    const std::string theme = write_text("t.theme", "Text area = Light Blue on Blue\nBox borders = Brown on Black blink\n");
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, {"--simulate", "protanomaly:0.4"}, {"--palette", "mda", "--bit7", "bright"}}) {
        std::vector<std::string> args = {"--check", "--theme", theme};
        args.insert(args.end(), more.begin(), more.end());
        rerun_setup();
        const CliRun text = cli(args);
        args.insert(args.end(), {"--format", "tsv"});
        rerun_setup();
        const CliRun tsv = cli(args);
        ASSERT_EQ(tsv.status, 0) << tsv.err;
        const auto rows = lines_of(tsv.out);
        ASSERT_EQ(rows.size(), 11u) << tsv.out;
        EXPECT_EQ(rows[0], "item\tforeground\tbackground\tblink\twcag\tapca\tverdict\tsuggestion");
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto f = fields_of(rows[i]);
            ASSERT_EQ(f.size(), 8u) << rows[i];
            // The text form's line of this item carries the same ratio, Lc, verdict and suggestion.
            const std::size_t at = text.out.find(f[0] + " ");
            ASSERT_NE(at, std::string::npos) << f[0];
            const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
            EXPECT_NE(line.find(f[4] + ":1  "), std::string::npos) << line << " / " << rows[i];
            EXPECT_NE(line.find("Lc " + std::string(6 - std::min<std::size_t>(6, f[5].size()), ' ') + f[5]),
                      std::string::npos) << line << " / " << rows[i];
            EXPECT_NE(line.find("  " + f[6] + " "), std::string::npos) << line;
            const std::string after = text.out.substr(at + line.size() + 1);
            if (f[7].empty()) {
                EXPECT_NE(after.rfind("                     try ", 0), 0u) << f[0];
            } else {
                EXPECT_EQ(after.rfind("                     try " + f[7] + " (", 0), 0u) << f[0] << ": " << f[7];
            }
            EXPECT_TRUE(f[3] == "yes" || f[3] == "no") << rows[i];
        }
    }
    EXPECT_EQ(tarn_bytes(), original_);
}
