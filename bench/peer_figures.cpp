// Huemark beside dialog --menu, whiptail --menu and a minimal ncursesw
// program (minimal_menu.c), under the same pseudo-terminal driver: what a
// whole run costs on a CPU (launch, the first screen with its zoom, 20 bar
// moves, the way out), what each key costs, the bytes of a move and the
// peak memory; then the same runs under callgrind, whose instruction
// counts do not vary with the machine's load.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/figures.h"
#include "tests/support/screens.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using e2e::Key;
using e2e::PtyRun;

// The 20 key presses: down to the last of the fifteen rows, then up again,
// so that every press moves the bar in every program (dialog and whiptail
// do not wrap round, Huemark does).
constexpr int kDowns = 14, kUps = 6, kMoves = kDowns + kUps;
// The rows every program lists, as Huemark's main menu has them.
const char* const kRowNames[15] = {
    "Blocked text",   "Error messages", "Text area",  "Status line",         "Cursor line",
    "*Messages",      "*Hi-lighted items", "EOF marker", "*Help screen",    "Box borders",
    "Pop-up windows", "Menu items",     "Selected menu items", "Restore defaults", "Exit/save changes",
};

// What a program is in the comparison.
enum class Role {
    Huemark,        // held to the targets
    HuemarkPrompt,  // the same left through the save prompt: printed
    Peer,           // dialog, whiptail: the CPU per whole run to stay within
    Floor,          // the minimal program: the CPU per key to stay within
    Shown,          // the same in the eight colors' pairs: printed
};

// The way out, a key that leaves without choosing or saving: Esc for the
// others, Ctrl-C for Huemark, whose main menu has no Esc; and Huemark's
// own Exit/save changes, End, Enter, N at the save prompt, as a second run.
enum class WayOut { Esc, CtrlC, SavePromptN };

struct Peer {
    std::string name;
    std::string program;  // a path
    std::vector<std::string> args;
    Role role;
    WayOut way_out;
};

struct PeerSamples {
    std::vector<double> run_ms, key_us, move_bytes, hwm_kb;
    int failed = 0;
};

// Output has stopped once nothing has come for this long; under callgrind, which runs the
// program some fifty times slower, for longer.
constexpr milliseconds kQuiet{60};
constexpr milliseconds kQuietUnderCallgrind{400};
constexpr milliseconds kCallgrindDeadline{60000};

// dialog and whiptail take their menu as tag, item pairs: the tags are the rows' numbers.
std::vector<std::string> menu_args(const char* option) {
    std::vector<std::string> args = {option, "Color configuration for Tarn", "24", "80", "15"};
    for (int i = 0; i < 15; ++i) {
        args.push_back(std::to_string(i + 1));
        args.push_back(kRowNames[i]);
    }
    return args;
}

std::vector<Peer> peers(const Options& options) {
    const std::string huemark = options.program.empty() ? e2e::huemark_path() : options.program;
    std::vector<Peer> all = {
        {"Huemark", huemark, {}, Role::Huemark, WayOut::CtrlC},
        {"Huemark out through the save prompt", huemark, {}, Role::HuemarkPrompt, WayOut::SavePromptN},
    };
    if (const std::string dialog = e2e::on_path("dialog"); !dialog.empty())
        all.push_back({"dialog --menu", dialog, menu_args("--menu"), Role::Peer, WayOut::Esc});
    if (const std::string whiptail = e2e::on_path("whiptail"); !whiptail.empty())
        all.push_back({"whiptail --menu", whiptail, menu_args("--menu"), Role::Peer, WayOut::Esc});
    all.push_back({"minimal ncursesw program", HUEMARK_MINIMAL_MENU, {}, Role::Floor, WayOut::Esc});
    all.push_back({"minimal ncursesw program, eight colors", HUEMARK_MINIMAL_MENU, {"8"}, Role::Shown, WayOut::Esc});
    return all;
}

bool is_huemark(const Peer& peer) { return peer.role == Role::Huemark || peer.role == Role::HuemarkPrompt; }

double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::optional<double> schedstat_ns(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) return ns;
    return std::nullopt;
}

std::optional<double> hwm_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
    return std::nullopt;
}

// The first screen is complete: the last row shows (Huemark: the whole main screen).
bool first_screen(PtyRun& run, const Peer& peer, milliseconds deadline) {
    // wait_main_screen waits kDeadline at most; under callgrind start-up may take longer.
    if (is_huemark(peer)) return run.wait_until([&] { return e2e::wait_main_screen(run); }, deadline);
    return run.wait_until([&] { return e2e::shows(run, kRowNames[14]); }, deadline);
}

bool settle(PtyRun& run, milliseconds quiet, milliseconds deadline, std::size_t after_bytes = 0) {
    return run.wait_until([&] {
        return run.output_bytes() > after_bytes && Clock::now() - run.last_output_at() >= quiet;
    }, deadline);
}

struct OneRun {
    double run_ms = 0, hwm_kb = 0;
    std::vector<double> key_us, move_bytes;  // each press's
};

// One whole run of a peer with `moves` bar moves; rusage gives the CPU of the whole of it.
std::optional<OneRun> whole_run(const Peer& peer, const std::string& folder, int moves, milliseconds quiet,
                                milliseconds deadline, const std::vector<std::string>& wrapper = {}) {
    e2e::RunOptions options;
    options.folder = folder;
    options.program = wrapper.empty() ? peer.program : wrapper.front();
    options.args.assign(wrapper.empty() ? wrapper.begin() : wrapper.begin() + 1, wrapper.end());
    if (!wrapper.empty()) options.args.push_back(peer.program);
    options.args.insert(options.args.end(), peer.args.begin(), peer.args.end());
    OneRun r;
    const double cpu_before = children_cpu_ms();
    {
        PtyRun run(options);
        run.start();
        if (!first_screen(run, peer, deadline) || !settle(run, quiet, deadline)) return std::nullopt;
        for (int i = 0; i < moves; ++i) {
            const std::size_t before = run.output_bytes();
            const auto cpu_from = schedstat_ns(run.pid());
            run.press(i % kMoves < kDowns ? Key::Down : Key::Up);
            if (!settle(run, quiet, deadline, before)) return std::nullopt;
            const auto cpu_to = schedstat_ns(run.pid());
            if (cpu_from && cpu_to) r.key_us.push_back((*cpu_to - *cpu_from) / 1e3);
            r.move_bytes.push_back(static_cast<double>(run.output_bytes() - before));
        }
        r.hwm_kb = hwm_kb(run.pid()).value_or(0);
        if (peer.way_out == WayOut::SavePromptN) {
            if (!e2e::open_save_prompt(run)) return std::nullopt;
            run.send("n");
        } else if (peer.way_out == WayOut::CtrlC) {
            run.send("\x03");
        } else {
            run.press(Key::Escape);
        }
        const auto exit = run.wait_exit(deadline);
        if (!exit || !exit->exited) return std::nullopt;
    }  // reaped: its times are in the children's
    r.run_ms = children_cpu_ms() - cpu_before;
    return r;
}

// Instructions of a run under callgrind: the "totals:" line of its output.
std::optional<double> instructions(const Peer& peer, const std::string& folder, const std::string& valgrind,
                                   int moves) {
    const std::string out = folder + "/callgrind.out";
    std::filesystem::remove(out);
    if (!whole_run(peer, folder, moves, kQuietUnderCallgrind, kCallgrindDeadline,
                   {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out}))
        return std::nullopt;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("totals:", 0) == 0) return std::stod(line.substr(7));
    return std::nullopt;
}

double median_of(const std::vector<double>& samples) { return summarize(samples).median; }

}  // namespace

int peer_figures(const Options& options) {
    const std::vector<Peer> all = peers(options);
    // One folder with one sample TARN.EXE; the others ignore it.
    const PtyRun folder_keeper{};
    const std::string folder = folder_keeper.dir();
    std::vector<PeerSamples> samples(all.size());
    // In turn, so that each meets the same load.
    for (int i = 0; i < options.runs; ++i)
        for (std::size_t p = 0; p < all.size(); ++p) {
            const auto r = whole_run(all[p], folder, kMoves, kQuiet, e2e::kDeadline);
            if (!r) {
                ++samples[p].failed;
                continue;
            }
            samples[p].run_ms.push_back(r->run_ms);
            samples[p].key_us.insert(samples[p].key_us.end(), r->key_us.begin(), r->key_us.end());
            samples[p].hwm_kb.push_back(r->hwm_kb);
            samples[p].move_bytes.insert(samples[p].move_bytes.end(), r->move_bytes.begin(), r->move_bytes.end());
        }

    std::printf("-- side by side on one pseudo-terminal (80x25, TERM=xterm-256color): a whole run is launch, the "
                "first screen, %d Down and %d Up, the way out; %d runs each, in turn\n",
                kDowns, kUps, options.runs);
    int missed = 0;
    auto count = [&](bool met) { missed += met ? 0 : 1; };
    // Huemark's CPU per whole run against the best of dialog's and whiptail's; per key against the minimal program's.
    double best_peer_run = -1, floor_key = -1;
    std::string best_peer_names;
    for (std::size_t p = 0; p < all.size(); ++p) {
        if (all[p].role == Role::Floor && !samples[p].key_us.empty()) floor_key = median_of(samples[p].key_us);
        if (all[p].role != Role::Peer || samples[p].run_ms.empty()) continue;
        const double m = median_of(samples[p].run_ms);
        best_peer_run = best_peer_run < 0 ? m : std::min(best_peer_run, m);
        best_peer_names += (best_peer_names.empty() ? "" : " and ") + all[p].name.substr(0, all[p].name.find(' ')) + "'s";
    }
    for (std::size_t p = 0; p < all.size(); ++p) {
        const std::string of = ", " + all[p].name;
        const bool held = all[p].role == Role::Huemark;
        std::optional<Target> run_target, key_target;
        if (held && best_peer_run >= 0) {
            char text[96];
            std::snprintf(text, sizeof text, "<= %s, %.2f ms", best_peer_names.c_str(), best_peer_run);
            run_target = Target{best_peer_run, text};
        }
        if (held && floor_key >= 0) {
            char text[96];
            std::snprintf(text, sizeof text, "<= the minimal program's, %.1f us", floor_key);
            key_target = Target{floor_key, text};
        }
        const bool run_met = print_figure("CPU per whole run" + of, samples[p].run_ms, "ms", 2, run_target);
        const bool key_met = print_figure("CPU per key" + of, samples[p].key_us, "us", 1, key_target);
        if (held) {
            count(run_met);
            count(key_met);
        }
        print_figure("bytes per move" + of, samples[p].move_bytes, "bytes", 0, std::nullopt);
        std::vector<double> mb;
        for (const double kb : samples[p].hwm_kb) mb.push_back(kb / 1024);
        print_figure("peak resident memory (VmHWM)" + of, mb, "MB", 2, std::nullopt);
        if (samples[p].failed > 0)
            std::printf("(%d of %d runs of %s did not get through)\n", samples[p].failed, options.runs,
                        all[p].name.c_str());
    }
    if (best_peer_names.find(" and ") == std::string::npos)
        std::printf("(dialog or whiptail is not installed: apt-get install dialog whiptail)\n");

    const std::string valgrind = e2e::on_path("valgrind");
    if (valgrind.empty()) {
        std::printf("-- instructions under callgrind: valgrind is not installed (apt-get install valgrind)\n");
        return missed;
    }
    std::printf("-- instructions under callgrind, one run each: the whole run, and per key "
                "(the run with %d moves less the run with none, over %d)\n", kMoves, kMoves);
    for (const Peer& peer : all) {
        const auto with_moves = instructions(peer, folder, valgrind, kMoves);
        const auto without = instructions(peer, folder, valgrind, 0);
        if (!with_moves || !without) {
            std::printf("instructions, %s: the run under callgrind did not get through\n", peer.name.c_str());
            continue;
        }
        std::printf("instructions per whole run, %s: %.0f; per key: %.0f\n", peer.name.c_str(), *with_moves,
                    (*with_moves - *without) / kMoves);
    }
    std::fflush(stdout);
    return missed;
}

}  // namespace bench
