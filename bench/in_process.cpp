// Keys per second through the whole program in-process: the menus, the
// windows and the file, on a console that draws nothing and hands in a
// fixed script of keys.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/figures.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "screenkit/screenkit.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scripted_console.h"

namespace bench {
namespace {

using screenkit::KeyEvent;
using scripted::byte, scripted::kDown, scripted::kEnd, scripted::kEnter, scripted::kEsc, scripted::kHome,
    scripted::kUp;

void add(std::vector<KeyEvent>& keys, KeyEvent key, int times = 1) {
    for (int i = 0; i < times; ++i) keys.push_back(key);
}

// Bar moves, every kind of chooser opened, moved in and left, then Exit and N.
std::vector<KeyEvent> key_script() {
    std::vector<KeyEvent> keys;
    add(keys, kDown, 16);  // round the main menu, wrapping
    add(keys, kUp, 16);
    add(keys, kHome);
    add(keys, kDown, 2);  // Text area
    add(keys, kEnter);    // attribute menu
    add(keys, kEnter);    // foreground list
    add(keys, kDown, 15);
    add(keys, kUp, 15);
    add(keys, kEsc);
    add(keys, kDown);
    add(keys, kEnter);    // background list
    add(keys, kDown, 7);
    add(keys, kUp, 7);
    add(keys, kEnter);    // taken
    add(keys, kEsc);      // attribute menu closed
    add(keys, kHome);
    add(keys, kDown);     // Error messages: its sample overlay
    add(keys, kEnter);
    add(keys, kEnter);
    add(keys, kDown, 5);
    add(keys, kEsc);
    add(keys, kEsc);
    add(keys, kDown, 9);  // Box borders
    add(keys, kEnter);
    add(keys, kEnter);
    add(keys, kDown, 6);
    add(keys, kEsc);
    add(keys, kEsc);
    add(keys, kDown);     // Popup windows
    add(keys, kEnter);
    add(keys, kDown);
    add(keys, kEnter);
    add(keys, kDown, 4);
    add(keys, kEnter);
    add(keys, kEsc);
    add(keys, kEnd);      // Exit/save changes
    add(keys, kEnter);
    add(keys, byte('N'));
    return keys;
}

}  // namespace

int in_process_figures(const Options& options) {
    char pattern[] = "/tmp/huemark-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("cannot make a folder for the in-process runs\n");
        return 1;
    }
    const std::string dir = pattern;
    if (!sampletarn::write_file(dir + "/TARN.EXE", sampletarn::make({}))) {
        std::printf("cannot write the sample TARN.EXE\n");
        return 1;
    }
    scripted::Console console(key_script());
    const std::vector<KeyEvent>& keys = console.keys;
    flow::Request request;
    request.where.path = dir;  // TARN.EXE found there
    std::vector<double> rates;
    int bad_runs = 0;
    const int rounds = options.runs;  // each round: key_runs runs, one sample
    for (int round = 0; round < rounds; ++round) {
        std::size_t keys_read = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < options.key_runs; ++i) {
            flow::reset_all();
            console.rewind();
            if (flow::huemark_main(console.kit(), request) != 0 || console.keys_given() != keys.size()) ++bad_runs;
            keys_read += console.keys_given();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rates.push_back(static_cast<double>(keys_read) / seconds);
    }
    flow::reset_all();
    std::filesystem::remove_all(dir);

    std::printf("-- in-process, no terminal: %d runs of a %zu-key script, %d times\n", options.key_runs,
                keys.size(), rounds);
    print_figure("keys through the whole program", rates, "keys/s", 0, std::nullopt);
    if (bad_runs > 0) std::printf("(%d runs did not end at N with status 0)\n", bad_runs);
    return bad_runs > 0 ? 1 : 0;
}

}  // namespace bench
