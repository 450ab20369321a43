// Whole-program key fuzzing: runs the program in-process on generated
// TARN.EXE files with keys from a seeded generator, and checks the kit, the
// color items and the file after every key and at the end of every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keyfuzz {

struct Failure {
    long run;                // from 0
    std::uint64_t run_seed;  // the generator seed of that run
    long key;                // keys handed in before the failed check, all runs together
    std::string what;
};

struct Summary {
    std::uint64_t seed = 0;
    long runs = 0;
    long keys = 0;  // key events handed in, all runs together
    long saves = 0;     // runs ended by Y that wrote the block
    long refusals = 0;  // runs ended by Y that were refused
    long declined = 0;  // runs ended by N
    long breaks = 0;    // runs ended by a break or the end of input
    std::optional<Failure> failure;
};

// Runs whole programs until about `keys` keys have been handed in, or until
// the first failed check. Uses a scratch folder of its own.
Summary fuzz(std::uint64_t seed, long keys);

// One line: the figures, and the failure if there was one.
std::string describe(const Summary& summary);

}  // namespace keyfuzz
