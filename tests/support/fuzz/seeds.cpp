#include "tests/support/fuzz/seeds.h"

#include <cstring>

#include "colorblock/colorblock.h"
#include "tests/support/fuzz/file_check.h"
#include "tests/support/sample_tarn.h"

namespace filecheck {

std::vector<std::vector<std::uint8_t>> seed_inputs() {
    const std::uint8_t items[kItemBytes] = {0x1E, 0x4E, 0x0F, 0x3E, 0x0A, 0x9F, 0x1F, 0x1F, 0x4E, 0x77};
    const std::uint8_t other[kItemBytes] = {0x00, 0xFF, 0x70, 0x07, 0x80, 0x08, 0xF0, 0x0F, 0x11, 0xEE};
    std::vector<std::vector<std::uint8_t>> seeds;
    auto sample = [](int build, std::size_t length = sampletarn::kDefaultLength) {
        sampletarn::Options options;
        options.build = build;
        options.length = length;
        return sampletarn::make(options);
    };
    for (int build = 1; build <= sampletarn::kUnknownBuild; ++build)
        seeds.push_back(make_input(build % 2 == 0 ? items : other, fault_byte(kNoFault, 1), sample(build)));
    // Files that end inside the color block, inside the table, just past the
    // version text and before the version block.
    for (int build = 1; build <= 4; ++build) {
        const colorblock::Build& b = colorblock::builds[build - 1];
        const std::size_t color = std::size_t{b.color_block} * colorblock::kBlockBytes;
        const std::size_t version = std::size_t{b.version_block} * colorblock::kBlockBytes + b.version_at;
        for (std::size_t length : {color + b.table_base + 26, color + b.table_base + 9, version + 4,
                                   std::size_t{78} * colorblock::kBlockBytes})
            seeds.push_back(make_input(items, fault_byte(kNoFault, 1), sample(build, length)));
    }
    for (std::size_t length : {0, 511, 512}) seeds.push_back(make_input(items, 0, sample(1, length)));
    // The version text where build 4 keeps it, but in block 78 of a file with no block 82.
    auto decoy = sample(sampletarn::kUnknownBuild, 80 * std::size_t{colorblock::kBlockBytes});
    std::memcpy(&decoy[78 * colorblock::kBlockBytes + 256], colorblock::kVersionText, 4);
    seeds.push_back(make_input(items, 0, decoy));
    // Each kind of failed call in the save.
    for (FaultKind kind : {kSaveSeekFails, kWriteFails, kWriteShort, kLockFails, kSyncFails, kCloseFails})
        seeds.push_back(make_input(other, fault_byte(kind, 1), sample(1 + kind % 4)));
    return seeds;
}

}  // namespace filecheck
