// One fuzz input through the file steps and the save, with the checks that
// the libFuzzer target and the tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filecheck {

// An input: the ten item bytes to save (joined, in the order of
// colorblock::color_items), a fault byte, then TARN.EXE itself.
constexpr std::size_t kItemBytes = 10;
constexpr std::size_t kHeaderBytes = kItemBytes + 1;

// The fault byte: bits 0-2 pick a call of the save to fail (or none),
// bits 3-4 which call of that kind, counted from the start of the save.
enum FaultKind : std::uint8_t {
    kNoFault = 0,
    kSaveSeekFails = 1,
    kWriteFails = 2,
    kWriteShort = 3,  // returns fewer bytes, no error
    kLockFails = 4,
    kSyncFails = 5,
    kCloseFails = 6,
};
constexpr std::uint8_t fault_byte(FaultKind kind, int nth) {
    return static_cast<std::uint8_t>(kind | ((nth - 1) & 3) << 3);
}

std::vector<std::uint8_t> make_input(const std::uint8_t (&items)[kItemBytes], std::uint8_t fault,
                                     const std::vector<std::uint8_t>& tarn);

// Writes TARN.EXE into `dir`, runs open, the build test, the color block
// read and split, sets the items, saves and closes. "" when every check
// held, else what failed. Prints the program's messages on standard output.
// Bytes that read as a disk image have their holders looked for through
// `proc`, as colorblock::OpenOptions' look; nullptr looks nowhere.
std::string check_input(const std::uint8_t* data, std::size_t size, const std::string& dir, const char* proc);

}  // namespace filecheck
