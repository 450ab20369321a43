// Writes a synthetic TARN.EXE for the demo and the tests.
//   make_sample_tarn --build N [--colors HEX*13] [--length BYTES] --out PATH
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/sample_tarn.h"

namespace {

// Turns the command line into a sampletarn::Options, has sampletarn::make build the file's
// contents from it and write_file put them at the --out path. Options not given keep their
// defaults, and a repeated option overrides the earlier one. Bad arguments end the run with status
// 2 before anything is written, a failed write with 1.
constexpr const char* kUsage =
    "usage: make_sample_tarn --build 1-5 [--colors 26 hex digits] [--length BYTES] --out PATH\n"
    "Writes a synthetic TARN.EXE for the demo and the tests.\n"
    "  --build N       where the version text and the colors go: builds 1-4; 5 writes a file of no known build\n"
    "  --colors HEX    the thirteen color bytes of the table, as 26 hex digits\n"
    "  --length BYTES  the file's length (by default long enough for every build's blocks)\n"
    "  --out PATH      the file to write\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Stores the bytes as it goes, so on false the entries before the bad pair have already changed;
// main then stops, and the half-filled table goes unused.
bool parse_colors(const char* text, sampletarn::ColorTable& colors) {
    if (std::strlen(text) != 26) return false;
    for (int k = 0; k < 13; ++k) {
        char pair[3] = {text[2 * k], text[2 * k + 1], '\0'};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        // strtoul stops at the first character that is no hex digit: for "4G" end is pair + 1, and
        // the pair is refused instead of read as 4.
        if (end != pair + 2) return false;
        colors[k] = static_cast<std::uint8_t>(value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sampletarn::Options options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0;
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--build") {
            options.build = static_cast<int>(std::strtol(value, &end, 10));
            if (*end != '\0' || options.build < 1 || options.build > 5) return usage();
        } else if (arg == "--length") {
            options.length = std::strtoul(value, &end, 10);
            if (*end != '\0') return usage();
        } else if (arg == "--colors") {
            if (!parse_colors(value, options.colors)) return usage();
        } else if (arg == "--out") {
            out = value;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    if (!sampletarn::write_file(out, sampletarn::make(options))) {
        std::fprintf(stderr, "make_sample_tarn: %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
