// Writes the seed inputs of the file fuzzing into a folder:
//   make_fuzz_seeds DIR
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/fuzz/seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    int n = 0;
    for (const auto& seed : filecheck::seed_inputs()) {
        char name[32];
        // The slash that joins the name to DIR is part of it. The number is padded to two digits,
        // not cut: the first seed is seed-00, and a hundred and first would be seed-100.
        std::snprintf(name, sizeof name, "/seed-%02d", n++);
        const std::string path = std::string(argv[1]) + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The outcome is held, not acted on yet, so that a file written short is still closed
        // below. fclose is tested too, as buffered bytes may fail to reach the disk only then.
        const bool written = f != nullptr && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
        if (f == nullptr || std::fclose(f) != 0 || !written) {
            std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
