// The seeds of the file fuzzing, made from the generated sample files: for
// the libFuzzer target to start from, and for the test that runs its checks.
#pragma once

#include <cstdint>
#include <vector>

namespace filecheck {

// Inputs to start fuzzing from: each build whole and cut short at telling
// places, with and without faults.
std::vector<std::vector<std::uint8_t>> seed_inputs();

}  // namespace filecheck
