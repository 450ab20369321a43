// Unbounded key fuzzing from the command line:
//   key_fuzz [--seed N] [--keys COUNT]
// Prints one summary line; exits 1 on the first failed check, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tests/fuzz/key_fuzz.h"

namespace {

int usage() {
    std::fputs("usage: key_fuzz [--seed N] [--keys COUNT]\n", stderr);
    return 2;
}

bool parse_number(const char* text, unsigned long long& value) {
    if (*text == '\0' || *text == '-') return false;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long seed = 1;
    unsigned long long keys = 100000;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        unsigned long long* target = nullptr;
        if (std::strcmp(argv[i], "--seed") == 0) target = &seed;
        else if (std::strcmp(argv[i], "--keys") == 0) target = &keys;
        if (target == nullptr || !parse_number(argv[i + 1], *target)) return usage();
    }
    if (keys > static_cast<unsigned long long>(std::numeric_limits<long>::max())) return usage();
    const keyfuzz::Summary summary = keyfuzz::fuzz(seed, static_cast<long>(keys));
    std::printf("%s\n", keyfuzz::describe(summary).c_str());
    return summary.failure ? 1 : 0;
}
