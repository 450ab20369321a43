// huemark_bench: prints the program's figures against their targets.
//   huemark_bench [--runs N] [--idle-seconds S] [--key-runs N] [--program PATH]
//                 [--packaged-program PATH] [--dump] [--only PART]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/benches.h"

// Turns the command line into one Options value, then calls the chosen figure functions in table
// order, handing each the same options. Their return values are summed, and the closing line
// depends on whether that sum is zero. Bad arguments or an unknown part name end the program with
// status 2.
int main(int argc, char** argv) {
    bench::Options options;
    std::string only;  // one part of the benchmark; "" for all
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value, such as a bare --runs, matches no branch that
        // needs one and so ends in the usage text.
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
        } else if (arg == "--only" && has_value) {
            only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--idle-seconds S] [--key-runs N] [--program PATH]"
                         " [--packaged-program PATH] [--dump] [--only terminal|in-process|image|qcow2|peers]\n",
                         argv[0]);
            return 2;
        }
    }
    // atoi and atof give 0 for text such as "abc", so --runs abc is turned away here along with
    // zero and negative numbers.
    if (options.runs < 1 || options.key_runs < 1 || options.idle_seconds <= 0) {
        std::fprintf(stderr, "runs, key runs and idle seconds must be positive\n");
        return 2;
    }
    const struct {
        const char* name;
        int (*figures)(const bench::Options&);
    } parts[] = {{"terminal", bench::pty_figures},  {"in-process", bench::in_process_figures},
                 {"image", bench::image_figures},   {"qcow2", bench::qemu_figures},
                 {"peers", bench::peer_figures}};
    int missed = 0;
    // Starts true when no part was named; otherwise only a matching table entry sets it, so a
    // mistyped name is not reported as all targets met.
    bool known = only.empty();
    for (const auto& part : parts)
        if (only.empty() || only == part.name) {
            missed += part.figures(options);
            known = true;
        }
    if (!known) {
        std::fprintf(stderr, "no part of the benchmark is called %s\n", only.c_str());
        return 2;
    }
    std::printf("%s\n", missed == 0 ? "all targets met" : "some targets missed (see MISSED above)");
    return 0;  // figures, not a verdict: missing a target is not a failure of the run
}
