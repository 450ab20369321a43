// Synthetic TARN.EXE files: a deterministic filler with the version text
// and the color table of one build at their places. Our own files, for the
// demo and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sampletarn {

constexpr int kUnknownBuild = 5;
constexpr std::size_t kDefaultLength = 88 * 512;

// The thirteen color bytes in table order (Blocked text first, Help screen last).
using ColorTable = std::array<std::uint8_t, 13>;
extern const ColorTable kSampleColors;

struct Options {
    int build = 1;  // 1-4, or 5 for none
    ColorTable colors = kSampleColors;
    std::size_t length = kDefaultLength;
};

std::vector<std::uint8_t> make(const Options& options);
// Byte offset of table element k (0-12) for a build, from the start of the file.
std::size_t color_offset(int build, int k);
// Writes the file; false with errno set when it cannot.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace sampletarn
