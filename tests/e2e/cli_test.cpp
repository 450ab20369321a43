#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <utility>

#include "tests/support/disk_images.h"
#include "tests/support/processes.h"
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
    const auto here = scratch::read_file(run.path("TARN.EXE"));
    const auto there = scratch::read_file(run.path("games/OTHER.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    // The path's end beside the main menu's keys, at the right end of the line.
    const std::string hint = "Enter choose - End, Enter: exit/save";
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
    EXPECT_EQ(scratch::read_file(run.path("TARN.EXE")), here);
    EXPECT_NE(scratch::read_file(run.path("games/OTHER.EXE")), there);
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
    const auto from_bytes = scratch::read_file(from.path("TARN.EXE"));
    const auto into_bytes = scratch::read_file(into.path("TARN.EXE"));
    for (int k : {0, 1, 2, 3, 4, 5, 7, 9, 10, 11})
        EXPECT_EQ(into_bytes[sampletarn::color_offset(4, k)], from_bytes[sampletarn::color_offset(1, k)])
            << "element " << k;
}

TEST(CommandLine, ABuiltInThemeByNameIsAppliedThenUndoneWithNoTerminal) {
    PtyRun folder;  // its XDG folders are inside it
    const auto original = scratch::read_file(folder.path("TARN.EXE"));
    const PlainRun applied = run_without_terminal(folder.dir(), with_args({"--apply", "blue-screen"}));
    EXPECT_EQ(applied.exit.code, 0) << applied.output;
    EXPECT_EQ(applied.output, "");
    EXPECT_NE(scratch::read_file(folder.path("TARN.EXE")), original);
    struct stat st {};
    ASSERT_EQ(::stat(folder.path(".state/huemark/history").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const PlainRun history = run_without_terminal(folder.dir(), with_args({"--history"}));
    EXPECT_EQ(history.exit.code, 0) << history.output;
    EXPECT_NE(history.output.find("  save\n    Blocked text: White on Magenta -> Blue on Light Gray\n"), std::string::npos)
        << history.output;
    const PlainRun undone = run_without_terminal(folder.dir(), with_args({"--undo"}));
    EXPECT_EQ(undone.exit.code, 0) << undone.output;
    EXPECT_EQ(scratch::read_file(folder.path("TARN.EXE")), original);
    const PlainRun again = run_without_terminal(folder.dir(), with_args({"--undo"}));
    EXPECT_EQ(again.exit.code, 1);
    EXPECT_EQ(again.output,
              "huemark: " + std::filesystem::canonical(folder.path("TARN.EXE")).string() + ": nothing to undo\n");
}

// The headers of --history's entries, newest first, without their times.
std::vector<std::string> history_headers(const std::string& listing) {
    std::vector<std::string> headers;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ') headers.push_back(line.substr(line.find("  ") + 2));
    return headers;
}

TEST(CommandLine, AnApplyThatFailsIsListedAsNotWrittenAndUndoTakesBackTheSaveBeforeIt) {
    PtyRun folder;
    const auto original = scratch::read_file(folder.path("TARN.EXE"));
    const PlainRun first = run_without_terminal(folder.dir(), with_args({"--apply", "blue-screen"}));
    ASSERT_EQ(first.exit.code, 0) << first.output;
    const auto after_first = scratch::read_file(folder.path("TARN.EXE"));
    // A file-size limit below the color block: the history is written, the block is not.
    RunOptions limited = with_args({"--apply", "paper"});
    limited.file_size_limit = 16 * 1024;
    const PlainRun failed = run_without_terminal(folder.dir(), limited);
    EXPECT_EQ(failed.exit.code, 1) << failed.output;
    EXPECT_NE(failed.output.find("file too large"), std::string::npos) << failed.output;
    EXPECT_EQ(scratch::read_file(folder.path("TARN.EXE")), after_first);

    const PlainRun history = run_without_terminal(folder.dir(), with_args({"--history"}));
    EXPECT_EQ(history.exit.code, 0) << history.output;
    EXPECT_EQ(history_headers(history.output),
              (std::vector<std::string>{"save, not written (the save failed)", "save"}))
        << history.output;
    const PlainRun undone = run_without_terminal(folder.dir(), with_args({"--undo"}));
    EXPECT_EQ(undone.exit.code, 0) << undone.output;
    EXPECT_EQ(undone.output, "");
    EXPECT_EQ(scratch::read_file(folder.path("TARN.EXE")), original) << "the save that stood is taken back";
}

TEST(CommandLine, TheHistoryIsWrittenAndSyncedBeforeTheColorBlockIsWritten) {
    // Else a power cut could leave the save standing with no entry to undo it by.
    const std::string strace = on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    PtyRun folder;
    RunOptions probe = with_args({"-o", "/dev/null", "/bin/true"});
    probe.program = strace;
    if (const PlainRun p = run_without_terminal(folder.dir(), probe); p.exit.code != 0)
        GTEST_SKIP() << "strace cannot trace here: " << p.output;

    const auto original = scratch::read_file(folder.path("TARN.EXE"));
    RunOptions traced = with_args({"-f", "-qq", "-y", "-o", "trace.log", "-e",
                                   "trace=write,writev,pwrite64,pwritev,pwritev2,fsync,fdatasync,sync_file_range",
                                   huemark_path(), "--apply", "blue-screen"});
    traced.program = strace;
    // LeakSanitizer, in the sanitizer builds, cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    traced.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
    const PlainRun applied = run_without_terminal(folder.dir(), traced);
    ASSERT_EQ(applied.exit.code, 0) << applied.output;
    ASSERT_NE(scratch::read_file(folder.path("TARN.EXE")), original);

    // Each call as "CALL FILE", in order.
    std::vector<std::pair<std::string, std::string>> calls;
    std::ifstream log(folder.path("trace.log"));
    const std::regex call(R"(^\d+ +(\w+)\(\d+<([^>]*)>)");
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (std::regex_search(line, m, call)) calls.emplace_back(m[1].str(), m[2].str());
    }
    const auto ends_in = [](const std::string& file, const std::string& tail) {
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
    };
    const auto is_write = [](const std::string& c) { return c.rfind("write", 0) == 0 || c.rfind("pwrite", 0) == 0; };
    const auto is_sync = [](const std::string& c) { return c == "fsync" || c == "fdatasync" || c == "sync_file_range"; };
    std::size_t block = calls.size();
    for (std::size_t i = 0; i < calls.size() && block == calls.size(); ++i)
        if (is_write(calls[i].first) && ends_in(calls[i].second, "/TARN.EXE")) block = i;
    ASSERT_LT(block, calls.size()) << "no write of TARN.EXE traced";
    // The history's last write before the block's, then a sync of it.
    std::size_t written = calls.size(), synced = calls.size();
    for (std::size_t i = 0; i < block; ++i) {
        if (!ends_in(calls[i].second, "/huemark/history")) continue;
        if (is_write(calls[i].first)) written = i, synced = calls.size();
        else if (is_sync(calls[i].first) && written < i) synced = i;
    }
    EXPECT_LT(written, block) << "the history is not written before the block";
    EXPECT_LT(synced, block) << "the history is not synced between its last write and the block's";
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

// Whether strace can run a program here, and stop it at a call of ours.
bool strace_works() {
    return processes::run_shell("strace -o /dev/null -e inject=write:signal=KILL:when=1000 true").status == 0;
}

// A save killed (or the power cut) at any write or sync of its own: the file
// holds the old colors or the new, and every save that reached it can be
// undone, one --undo at a time, back to the start. An entry whose write
// never came once blocked every later undo ("changed since that save").
TEST(History, ASaveKilledAtAnyOfItsWritesBlocksNoUndo) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace programs here";
    for (const char* call : {"write", "fsync"}) {
        for (int when = 1;; ++when) {
            const std::string what = std::string(call) + " #" + std::to_string(when);
            PtyRun folder;
            { std::ofstream(folder.path("a.theme")) << "Text area = Yellow on Red\n"; }
            { std::ofstream(folder.path("b.theme")) << "Status line = White on Blue\n"; }
            const auto original = scratch::read_file(folder.path("TARN.EXE"));
            const PlainRun a = run_without_terminal(folder.dir(), with_args({"--apply", "a.theme"}));
            ASSERT_EQ(a.exit.code, 0) << a.output;
            const auto after_a = scratch::read_file(folder.path("TARN.EXE"));
            RunOptions killed = with_args({"-o", "/dev/null", "-e",
                                           std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(when),
                                           huemark_path(), "--apply", "b.theme"});
            killed.program = "/usr/bin/strace";
            killed.env = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under a tracer
            const PlainRun b = run_without_terminal(folder.dir(), killed);
            if (b.exit.exited && b.exit.code == 0) {
                EXPECT_GE(when, 3) << call << ": fewer calls than a save makes";
                break;  // past the save's last such call
            }
            ASSERT_FALSE(b.exit.exited) << what << ": " << b.output;
            const auto after_b = scratch::read_file(folder.path("TARN.EXE"));
            auto b_written = after_a;
            b_written[sampletarn::color_offset(1, 3)] = 0x1F;  // the sample is build 1; Status line White on Blue
            EXPECT_TRUE(after_b == after_a || after_b == b_written) << what << ": half a save";
            // Back one save at a time until nothing is left to undo.
            int undos = 0;
            for (;; ++undos) {
                ASSERT_LE(undos, 2) << what << ": more undos than saves";
                const PlainRun u = run_without_terminal(folder.dir(), with_args({"--undo"}));
                if (u.output.find("nothing to undo") != std::string::npos) break;
                ASSERT_EQ(u.exit.code, 0) << what << ": " << u.output;
                if (undos == 0 && after_b != after_a) {
                    EXPECT_TRUE(scratch::read_file(folder.path("TARN.EXE")) == after_a) << what << ": b not taken back first";
                }
            }
            EXPECT_TRUE(scratch::read_file(folder.path("TARN.EXE")) == original) << what << ": not back to the start";
            EXPECT_EQ(undos, after_b == after_a ? 1 : 2) << what;
        }
    }
}

// The run under strace, with its strace options; on the screen it answers Y
// at the save prompt. How it ended.
Exit run_traced(const std::string& dir, const RunOptions& run, std::vector<std::string> strace, bool screen) {
    RunOptions traced = run;
    traced.program = "/usr/bin/strace";
    traced.args = std::move(strace);
    traced.args.push_back(run.program);
    traced.args.insert(traced.args.end(), run.args.begin(), run.args.end());
    traced.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run under a tracer
    if (!screen) return run_without_terminal(dir, traced).exit;
    PtyRun pty(traced);
    pty.start();
    EXPECT_TRUE(wait_main_screen(pty)) << pty.screen_text();
    const auto ended = answer_save_prompt(pty, "y");
    EXPECT_TRUE(ended.has_value()) << pty.screen_text();
    return ended.value_or(Exit{});
}

// How many times the run calls `call`, traced without a fault.
int calls_made(const std::string& dir, const RunOptions& run, const char* call, bool screen) {
    run_traced(dir, run, {"-o", "count.log", "-e", std::string("trace=") + call}, screen);
    std::ifstream log(dir + "/count.log");
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.rfind(std::string(call) + "(", 0) == 0;
    return n;
}

// Whether the history's latest entry has its "done" record.
bool latest_entry_done(const std::string& history) {
    std::ifstream in(history);
    std::string id;
    bool done = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("save ", 0) == 0) id = line.substr(5), done = false;
        if (!id.empty() && line == "done " + id) done = true;
    }
    return done;
}

// A signal that comes once the block is being written waits until the save
// is done: the block synced (an image's flushed and its qemu-nbd ended) and
// its "done" record in the history; the run then ends as a save does, with
// status 0. It once ended of the signal (143, 130, 129: "nothing was
// saved") with the new colors in the file and the entry "perhaps not
// written". A signal before the first byte still ends an --apply with
// nothing saved. Each case injects the signal at every call from the
// first, then from the second on, and so on: how often qemu-nbd's end is
// waited for depends on how soon it ends, so a count of the calls in one
// run is not the count of the next.
TEST(History, ASignalDuringASaveWaitsForTheSaveAndItsRecordThenTheRunEndsAsSaved) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace programs here";
    struct Case {
        bool screen;  // Y on the screen, else --apply
        bool qcow2;   // TARN.EXE in a qcow2 floppy, else the file itself
        const char* call;
        int sig;
    } cases[] = {
        {false, false, "fsync", SIGTERM},   {false, false, "fsync", SIGINT},  {false, false, "fsync", SIGHUP},
        {true, false, "fsync", SIGTERM},    {true, false, "fsync", SIGINT},   {true, false, "fsync", SIGHUP},
        {false, true, "shutdown", SIGTERM},  // the disconnect, after the flush
        {false, true, "wait4", SIGTERM},    {false, true, "wait4", SIGINT},   {false, true, "wait4", SIGHUP},
        {true, true, "wait4", SIGTERM},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.screen ? "Y on the screen" : "--apply") + (c.qcow2 ? " in a qcow2" : "") +
                                 ", " + strsignal(c.sig) + " at " + c.call;
        const std::string target = c.qcow2 ? "d.img" : "TARN.EXE";
        // A fresh folder: TARN.EXE, or the image, and the theme the save writes.
        const auto run_in = [&](PtyRun& folder) {
            { std::ofstream(folder.path("t.theme")) << "Text area = White on Red\n"; }
            if (c.qcow2) {
                EXPECT_EQ(diskimages::make(folder.dir(), diskimages::kinds()[diskimages::kFloppy], 1), "");
                EXPECT_EQ(diskimages::to_format(folder.dir(), "qcow2"), "");
            }
            RunOptions huemark = with_args(c.screen ? std::vector<std::string>{"--theme", "t.theme", target}
                                                    : std::vector<std::string>{"--apply", "t.theme", target});
            huemark.folder = folder.dir();
            huemark.write_tarn = false;
            return huemark;
        };
        int calls = 0;
        {
            PtyRun folder;
            calls = calls_made(folder.dir(), run_in(folder), c.call, c.screen);
        }
        ASSERT_GT(calls, 0) << what;
        bool held = false;  // a signal that came once the block was written
        for (int when = 1; when <= calls; ++when) {
            const std::string at = what + " #" + std::to_string(when);
            PtyRun folder;
            const RunOptions huemark = run_in(folder);
            const Exit exit = run_traced(folder.dir(), huemark,
                                         {"-o", "/dev/null", "-e", std::string("trace=") + c.call, "-e",
                                          std::string("inject=") + c.call + ":signal=" + std::to_string(c.sig) +
                                              ":when=" + std::to_string(when) + "+"},
                                         c.screen);
            const PlainRun printed = run_without_terminal(folder.dir(), with_args({"--print", target}));
            const bool saved = printed.output.find("\nText area = White on Red\n") != std::string::npos;
            const bool done = latest_entry_done(folder.path(".state/huemark/history"));
            const bool died = exit.signaled ? exit.signal == c.sig : exit.code == 128 + c.sig;
            if (saved) {
                held = true;
                EXPECT_TRUE(exit.exited && exit.code == 0) << at << ": saved, but status " << exit.code << " signal "
                                                           << exit.signal;
                EXPECT_TRUE(done) << at << ": saved, but the history does not say so";
            } else {
                EXPECT_TRUE(died) << at << ": not saved, yet status " << exit.code << " signal " << exit.signal;
                EXPECT_FALSE(done) << at << ": not saved, yet the history says it was";
                EXPECT_FALSE(c.screen) << at << ": Y was answered and the save was not made";
            }
        }
        EXPECT_TRUE(held) << what << ": no signal came after the block was written";
    }
}

// The history a link to a file that never ends: refused at once, where
// --history and --undo once read on for ever.
TEST(History, AHistoryThatIsALinkToAnEndlessFileIsRefusedAtOnce) {
    for (const char* mode : {"--history", "--undo"}) {
        PtyRun folder;
        std::filesystem::create_directories(folder.path(".state/huemark"));
        ::chmod(folder.path(".state").c_str(), 0700);
        ::chmod(folder.path(".state/huemark").c_str(), 0700);
        std::filesystem::create_symlink("/dev/zero", folder.path(".state/huemark/history"));
        const std::string digest = file_digest(folder.path("TARN.EXE"));
        RunOptions options = with_args({mode});
#if !defined(__SANITIZE_ADDRESS__)  // which cannot run under an address-space limit
        options.address_space_limit = 512LL * 1024 * 1024;  // a read without end runs out, at once
#endif
        const PlainRun run = run_without_terminal(folder.dir(), options);
        EXPECT_TRUE(run.exit.exited) << mode << ": signal " << run.exit.signal;
        EXPECT_EQ(run.exit.code, 1) << mode;
        EXPECT_EQ(run.output, "huemark: the history cannot be read: " + folder.path(".state/huemark/history") +
                                  ": refused: a symbolic link\n")
            << mode;
        EXPECT_EQ(file_digest(folder.path("TARN.EXE")), digest) << mode;
    }
}

// Runs `command` in `dir` with sh; its standard error's first line, and its status in `status`.
std::string first_error_line(const std::string& dir, const std::string& command, int& status) {
    const processes::Ran ran = processes::run_shell("cd '" + dir + "' && (" + command + ") 2>&1 >/dev/null");
    status = ran.status;
    return ran.output.substr(0, ran.output.find('\n'));
}

TEST(Picture, AFullDiskLeavesTheOldPictureWholeAndAFolderThatMayNotBeWrittenSaysSo) {
    PtyRun run(with_args({}));
    const std::string dir = run.path("");
    const std::string program = huemark_path();
    // A tmpfs of 64 KiB, of which the old picture and a filler leave too little for the new one.
    int status = 0;
    const std::string full = first_error_line(
        dir,
        "unshare -m sh -c 'mkdir -p full && mount -t tmpfs -o size=64k tmpfs full || exit 77; "
        "printf \"<old picture/>\" > full/p.svg; dd if=/dev/zero of=full/filler bs=4k count=100 2>/dev/null; " +
            program + " --picture full/p.svg TARN.EXE; s=$?; cat full/p.svg > kept.svg; ls -a full > listed.txt; "
            "umount full; exit $s'",
        status);
    if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here (unshare -m and mount need root)";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(full, "huemark: full/p.svg: no space left on device");
    EXPECT_EQ(scratch::read_text(dir + "kept.svg"), "<old picture/>");
    EXPECT_EQ(scratch::read_text(dir + "listed.txt"), ".\n..\nfiller\np.svg\n") << "a file left behind";

    // A folder that may not be written to, as a user for whom its modes count.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "TARN.EXE").c_str(), 0644), 0);
    std::filesystem::create_directory(dir + "ro");
    ASSERT_EQ(::chmod((dir + "ro").c_str(), 0555), 0);
    const std::string refused = first_error_line(
        dir, "setpriv --reuid=65534 --regid=65534 --clear-groups " + program + " --picture ro/p.svg TARN.EXE", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(refused, "huemark: ro/p.svg: permission denied");
    EXPECT_FALSE(std::filesystem::exists(dir + "ro/p.svg"));
}

}  // namespace
}  // namespace e2e
