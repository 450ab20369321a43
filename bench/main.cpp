// huemark_bench: prints the program's figures against their targets.
//   huemark_bench [--runs N] [--idle-seconds S] [--key-runs N] [--program PATH]
//                 [--packaged-program PATH] [--dump]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/benches.h"

int main(int argc, char** argv) {
    bench::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value) {
            options.runs = std::atoi(argv[++i]);
        } else if (arg == "--idle-seconds" && has_value) {
            options.idle_seconds = std::atof(argv[++i]);
        } else if (arg == "--key-runs" && has_value) {
            options.key_runs = std::atoi(argv[++i]);
        } else if (arg == "--program" && has_value) {
            options.program = argv[++i];
        } else if (arg == "--packaged-program" && has_value) {
            options.packaged_program = argv[++i];
        } else if (arg == "--dump") {
            options.dump = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--idle-seconds S] [--key-runs N] [--program PATH]"
                         " [--packaged-program PATH] [--dump]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.runs < 1 || options.key_runs < 1 || options.idle_seconds <= 0) {
        std::fprintf(stderr, "runs, key runs and idle seconds must be positive\n");
        return 2;
    }
    const int missed =
        bench::pty_figures(options) + bench::in_process_figures(options) + bench::image_figures(options) +
        bench::qemu_figures(options);
    std::printf("%s\n", missed == 0 ? "all targets met" : "some targets missed (see MISSED above)");
    return 0;  // figures, not a verdict: missing a target is not a failure of the run
}
