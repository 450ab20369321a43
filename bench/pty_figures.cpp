// Figures from whole runs of the built program on a pseudo-terminal
// (TERM=xterm-256color, 80x25, a generated sample TARN.EXE), read back
// through libvterm.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benches.h"
#include "bench/figures.h"
#include "bench/min_stream.h"
#include "tests/support/screens.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using e2e::Key;
using e2e::PtyRun;

// Output counts as finished once the program has written nothing for this long.
constexpr milliseconds kQuiet{60};

// Where each run's program comes from; the second is the package's program,
// the same objects linked with the shared C++ runtime.
e2e::RunOptions run_options;
e2e::RunOptions packaged_options;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool quiet(const PtyRun& run) { return Clock::now() - run.last_output_at() >= kQuiet; }

// Until done() holds and then the output has stopped.
template <typename Done>
bool wait_settled(PtyRun& run, Done done) {
    return run.wait_until([&] { return done() && quiet(run); });
}

bool wait_screen(PtyRun& run, const Screen& wanted) {
    return run.wait_until([&] { return same_screen(capture(run), wanted); });
}

// vterm row and column (from 0) of the attribute menu's first line, and of the colour list's.
bool attribute_menu_up(const PtyRun& run) { return run.text_at(5, 12, 12) == " Foreground "; }
bool color_list_bar_on(const PtyRun& run, int pc_row) {
    const e2e::Cell c = run.cell(pc_row - 1, 13);
    return c.bg.indexed && c.bg.index == e2e::kBarColor;
}
bool color_list_up(const PtyRun& run) {
    return run.text_at(5, 13, 13) == " Black       " && color_list_bar_on(run, 6);
}

// Time the process has been on a CPU, in nanoseconds.
std::optional<double> cpu_ns(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) return ns;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");  // clock ticks: coarser
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "Name:  value" line of /proc/PID/status, as a number.
std::optional<double> status_value(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return std::nullopt;
}

bool leave(PtyRun& run) {
    run.press(Key::End);
    run.press(Key::Enter);
    if (!run.wait_until([&] { return e2e::shows(run, e2e::kSavePrompt); })) return false;
    run.send("n");
    const auto exit = run.wait_exit();
    return exit && exit->exited && exit->code == 0;
}

struct Samples {
    std::vector<double> startup_ms, startup_bytes;
    std::vector<double> first_move_bytes, move_bytes, list_move_bytes;
    std::vector<double> esc_ms;
    std::vector<double> hwm_kb, rss_anon_kb, rss_file_kb;
    std::size_t first_move_min = 0, move_min = 0, list_move_min = 0;
    int first_move_cells = 0, move_cells = 0, list_move_cells = 0;
    std::string move_stream, move_min_stream, list_move_stream, list_move_min_stream;
};

// One move: the bytes the program writes for it, and the shortest stream for the same change.
template <typename Done>
bool measure_move(PtyRun& run, Key key, Done done, std::vector<double>& bytes, std::size_t& minimum,
                  int& cells, std::string* stream, std::string* min_stream) {
    const Screen before = capture(run);
    const std::size_t start = run.output_bytes();
    std::string tap;
    run.tap_output(&tap);
    run.press(key);
    const bool ok = wait_settled(run, done);
    run.tap_output(nullptr);
    if (!ok) return false;
    const Screen after = capture(run);
    bytes.push_back(static_cast<double>(run.output_bytes() - start));
    const std::string shortest = minimal_stream(before, after);
    minimum = shortest.size();
    cells = changed_cells(before, after);
    if (stream) *stream = tap;
    if (min_stream) *min_stream = shortest;
    return true;
}

// The complete main screen, as a first run settles on it.
std::optional<Screen> reference_main_screen() {
    PtyRun run(run_options);
    run.start();
    if (!e2e::wait_main_screen(run) || !run.wait_until([&] { return quiet(run); })) return std::nullopt;
    const Screen screen = capture(run);
    // The preview's frame closes on PC row 21, and the bar lights the first row.
    if (run.text_at(20, 32, 1) != "\u2558" || !e2e::bar_on(run, e2e::kBlockedRow)) return std::nullopt;
    leave(run);
    return screen;
}

bool one_run(const e2e::RunOptions& options, const Screen& reference, Samples& s, bool keep_streams) {
    PtyRun run(options);
    const Clock::time_point launched = Clock::now();
    run.start();
    if (!wait_screen(run, reference)) return false;
    s.startup_ms.push_back(ms_between(launched, run.last_output_at()));
    s.startup_bytes.push_back(static_cast<double>(run.output_bytes()));
    if (!run.wait_until([&] { return quiet(run); })) return false;

    // The first move leaves a bar 21 cells wide; later ones move 23 cells.
    if (!measure_move(run, Key::Down, [&] { return e2e::bar_on(run, 4); }, s.first_move_bytes,
                      s.first_move_min, s.first_move_cells, nullptr, nullptr))
        return false;
    if (!measure_move(run, Key::Down, [&] { return e2e::bar_on(run, 5); }, s.move_bytes, s.move_min,
                      s.move_cells, keep_streams ? &s.move_stream : nullptr,
                      keep_streams ? &s.move_min_stream : nullptr))
        return false;

    // A bare Esc closing the attribute menu opened on the first row.
    run.press(Key::Home);
    if (!wait_settled(run, [&] { return e2e::bar_on(run, e2e::kBlockedRow); })) return false;
    const Screen menu_closed = capture(run);
    run.press(Key::Enter);
    if (!wait_settled(run, [&] { return attribute_menu_up(run); })) return false;
    const Clock::time_point esc_sent = Clock::now();
    run.press(Key::Escape);
    if (!wait_screen(run, menu_closed)) return false;
    s.esc_ms.push_back(ms_between(esc_sent, run.last_output_at()));
    if (!run.wait_until([&] { return quiet(run); })) return false;

    // Text area: attribute menu, foreground list, one move.
    run.press(Key::Down, 2);
    if (!wait_settled(run, [&] { return e2e::bar_on(run, 5); })) return false;
    run.press(Key::Enter);
    if (!wait_settled(run, [&] { return attribute_menu_up(run); })) return false;
    run.press(Key::Enter);
    if (!wait_settled(run, [&] { return color_list_up(run); })) return false;
    if (!measure_move(run, Key::Down, [&] { return color_list_bar_on(run, 7); }, s.list_move_bytes,
                      s.list_move_min, s.list_move_cells, keep_streams ? &s.list_move_stream : nullptr,
                      keep_streams ? &s.list_move_min_stream : nullptr))
        return false;

    if (const auto hwm = status_value(run.pid(), "VmHWM")) s.hwm_kb.push_back(*hwm);
    // What the resident pages are: the program's own, or mapped from files
    // (the program and the shared libraries, shared with other processes).
    if (const auto anon = status_value(run.pid(), "RssAnon")) s.rss_anon_kb.push_back(*anon);
    if (const auto file = status_value(run.pid(), "RssFile")) s.rss_file_kb.push_back(*file);
    // Each Esc must be taken on its own: two sent at once read as Alt-Esc.
    run.press(Key::Escape);  // the list, the colour put back
    if (!wait_settled(run, [&] { return attribute_menu_up(run); })) return false;
    run.press(Key::Escape);  // the attribute menu
    if (!wait_settled(run, [&] { return !attribute_menu_up(run); })) return false;
    return leave(run);
}

struct Idle {
    std::vector<double> cpu_percent, wakeups_per_s;
};

// All runs wait in the main menu at once; each is measured on its own.
Idle idle_runs(int count, double seconds) {
    Idle idle;
    std::vector<std::unique_ptr<PtyRun>> runs;
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<PtyRun>(run_options));
        runs.back()->start();
    }
    std::vector<PtyRun*> ready;
    for (auto& run : runs)
        if (e2e::wait_main_screen(*run) && run->wait_until([&] { return quiet(*run); })) ready.push_back(run.get());
    // Let every run reach its key wait before the clock starts.
    std::this_thread::sleep_for(milliseconds(300));
    for (PtyRun* run : ready) run->wait_until([&] { return quiet(*run); });
    std::vector<std::optional<double>> cpu0, wake0;
    for (PtyRun* run : ready) {
        cpu0.push_back(cpu_ns(run->pid()));
        wake0.push_back(status_value(run->pid(), "voluntary_ctxt_switches"));
    }
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed_s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const auto cpu1 = cpu_ns(ready[i]->pid());
        const auto wake1 = status_value(ready[i]->pid(), "voluntary_ctxt_switches");
        if (cpu0[i] && cpu1) idle.cpu_percent.push_back((*cpu1 - *cpu0[i]) / (elapsed_s * 1e9) * 100);
        if (wake0[i] && wake1) idle.wakeups_per_s.push_back((*wake1 - *wake0[i]) / elapsed_s);
    }
    for (PtyRun* run : ready) leave(*run);
    return idle;
}

std::string ratio_note(const std::vector<double>& measured, std::size_t minimum, int cells) {
    char text[160];
    std::snprintf(text, sizeof text, "(%d cells; shortest stream %zu bytes, ratio %.2f)", cells, minimum,
                  summarize(measured).median / static_cast<double>(minimum));
    return text;
}

}  // namespace

int pty_figures(const Options& options) {
    if (!options.program.empty()) run_options.program = options.program;
    // Every run works in one folder with one TARN.EXE: the notice line names
    // the file, and each run's main screen is matched cell for cell against
    // the first.
    const PtyRun folder_keeper(run_options);
    run_options.folder = folder_keeper.dir();
    const auto reference = reference_main_screen();
    if (!reference) {
        std::printf("the main screen never came up complete; no terminal figures\n");
        return 1;
    }
    packaged_options.folder = run_options.folder;
    packaged_options.program =
        options.packaged_program.empty() ? std::string(HUEMARK_PACKAGED_PROGRAM) : options.packaged_program;
    Samples s, packaged;
    int failed_runs = 0, packaged_failed = 0;
    // The package's program runs in turn with the other, so that both meet the same load.
    for (int i = 0; i < options.runs; ++i) {
        if (!one_run(run_options, *reference, s, i == 0)) ++failed_runs;
        if (!one_run(packaged_options, *reference, packaged, false)) ++packaged_failed;
    }
    const Idle idle = idle_runs(options.runs, options.idle_seconds);

    int missed = 0;
    auto count = [&](bool met) { missed += met ? 0 : 1; };
    std::printf("-- %s on a pseudo-terminal: TERM=xterm-256color, 80x25, %d runs each\n",
                run_options.program.c_str(), options.runs);
    count(print_figure("main menu bar move", s.move_bytes, "bytes", 0, Target{130, "<= 130 bytes, 1.3 x shortest"},
                       ratio_note(s.move_bytes, s.move_min, s.move_cells)));
    std::printf("  shortest: %s\n  written:  %s\n", printable(s.move_min_stream).c_str(),
                printable(s.move_stream).c_str());
    print_figure("main menu first bar move (from the 21-cell first bar)", s.first_move_bytes, "bytes", 0,
                 std::nullopt, ratio_note(s.first_move_bytes, s.first_move_min, s.first_move_cells));
    print_figure("text area foreground list move", s.list_move_bytes, "bytes", 0, std::nullopt,
                 ratio_note(s.list_move_bytes, s.list_move_min, s.list_move_cells));
    print_figure("first complete main screen, output", s.startup_bytes, "bytes", 0, std::nullopt);
    count(print_figure("first complete main screen, time from launch", s.startup_ms, "ms", 1,
                       Target{150, "<= 150 ms"}));
    count(print_figure("bare Esc to attribute menu closed", s.esc_ms, "ms", 1, Target{50, "<= 50 ms"}));
    char idle_name[96];
    std::snprintf(idle_name, sizeof idle_name, "CPU while the main menu waits %g s", options.idle_seconds);
    count(print_figure(idle_name, idle.cpu_percent, "% of a core", 3, Target{0.1, "<= 0.1%"}));
    count(print_figure("wake-ups while the main menu waits", idle.wakeups_per_s, "per s", 1, Target{0, "0"}));
    std::vector<double> hwm_mb;
    for (const double kb : s.hwm_kb) hwm_mb.push_back(kb / 1024);
    count(print_figure("peak resident memory (VmHWM)", hwm_mb, "MB", 2, Target{3, "<= 3 MB"}));
    if (failed_runs > 0) std::printf("(%d of %d runs did not get through)\n", failed_runs, options.runs);
    // No target: the package links the C++ runtime as Debian does, whatever it costs.
    std::printf("-- the C++ runtime: linked in (%s) and shared (%s, the package's), %d runs each, in turn\n",
                run_options.program.c_str(), packaged_options.program.c_str(), options.runs);
    for (const auto& [name, samples] : {std::pair<const char*, const Samples*>{"linked in", &s},
                                        std::pair<const char*, const Samples*>{"shared", &packaged}}) {
        const std::string suffix = std::string(" (C++ runtime ") + name + ")";
        print_figure("first complete main screen, time from launch" + suffix, samples->startup_ms, "ms", 1,
                     std::nullopt);
        std::vector<double> mb, anon_mb, file_mb;
        for (const double kb : samples->hwm_kb) mb.push_back(kb / 1024);
        for (const double kb : samples->rss_anon_kb) anon_mb.push_back(kb / 1024);
        for (const double kb : samples->rss_file_kb) file_mb.push_back(kb / 1024);
        char note[96];
        std::snprintf(note, sizeof note, "(resident then: %.2f MB its own, %.2f MB mapped from files)",
                      summarize(anon_mb).median, summarize(file_mb).median);
        print_figure("peak resident memory (VmHWM)" + suffix, mb, "MB", 2, std::nullopt, note);
    }
    if (packaged_failed > 0)
        std::printf("(%d of %d runs of the package's program did not get through)\n", packaged_failed,
                    options.runs);
    if (options.dump) {
        std::printf("text area foreground list move, as written:\n  %s\n", printable(s.list_move_stream).c_str());
        std::printf("text area foreground list move, shortest:\n  %s\n", printable(s.list_move_min_stream).c_str());
    }
    return missed + (failed_runs > 0 || packaged_failed > 0 ? 1 : 0);
}

}  // namespace bench
