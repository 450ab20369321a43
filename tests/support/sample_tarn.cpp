#include "tests/support/sample_tarn.h"

#include <cstdio>

namespace sampletarn {
namespace {

struct Layout {
    std::size_t version_block, version_at, color_block, table_base;
};
constexpr Layout kLayouts[4] = {{78, 504, 79, 70}, {78, 312, 78, 390}, {84, 206, 84, 284},
                                {82, 256, 82, 334}};
constexpr std::size_t kBlock = 512;

}  // namespace

// Colors an editor user might have chosen, unlike the factory defaults so
// that Restore defaults shows a change; Box borders has bit 7 set.
const ColorTable kSampleColors = {0x5F, 0x4F, 0x1E, 0x70, 0x1A, 0x9B, 0x2F,
                                  0x3F, 0x71, 0x1F, 0x4E, 0x08, 0x30};

// Colors sit on every second byte, and build must be 1-4 because it indexes kLayouts unchecked.
// For build 1, element 0 is at 79 * 512 + 70 = 40518 and element 12 at 40542.
std::size_t color_offset(int build, int k) {
    const Layout& l = kLayouts[build - 1];
    return l.color_block * kBlock + l.table_base + 2 * static_cast<std::size_t>(k);
}

std::vector<std::uint8_t> make(const Options& options) {
    // Stamping needs the whole default length, since build 3's last color lands at 43316, so a
    // shorter file is cut only at the end.
    const std::size_t full = kDefaultLength > options.length ? kDefaultLength : options.length;
    std::vector<std::uint8_t> bytes(full);
    // A filler that never spells the version text.
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
        if (b == '2') b = 'x';
    }
    bytes[0] = 'M';
    bytes[1] = 'Z';
    if (options.build >= 1 && options.build <= 4) {
        const Layout& l = kLayouts[options.build - 1];
        const std::size_t at = l.version_block * kBlock + l.version_at;
        bytes[at] = '2';
        bytes[at + 1] = '.';
        bytes[at + 2] = '0';
        bytes[at + 3] = '7';
        for (int k = 0; k < 13; ++k) bytes[color_offset(options.build, k)] = options.colors[k];
    }
    bytes.resize(options.length);
    return bytes;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty file has no bytes to give fwrite, whose pointer may not be null.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace sampletarn
