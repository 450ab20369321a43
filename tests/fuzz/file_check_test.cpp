// The checks of the file fuzzing, run on its seeds and on files made to
// catch a build test that looks at bytes the file does not hold there.
#include <gtest/gtest.h>

#include <cstring>

#include "colorblock/colorblock.h"
#include "tests/support/fixtures.h"
#include "tests/support/fuzz/file_check.h"
#include "tests/support/fuzz/seeds.h"

namespace {

using filecheck::check_input;

class FileCheck : public fixtures::BlockDir {
protected:
    std::string check(const std::vector<std::uint8_t>& input) {
        testing::internal::CaptureStdout();
        const std::string why = check_input(input.data(), input.size(), dir_, proc_);
        testing::internal::GetCapturedStdout();
        return why;
    }
};

const std::uint8_t kItems[filecheck::kItemBytes] = {0x01, 0x23, 0x45, 0x67, 0x89,
                                                    0xAB, 0xCD, 0xEF, 0xF0, 0x0F};

TEST_F(FileCheck, EverySeedPassesEveryCheck) {
    const auto seeds = filecheck::seed_inputs();
    for (std::size_t n = 0; n < seeds.size(); ++n) EXPECT_EQ(check(seeds[n]), "") << "seed " << n;
}

TEST_F(FileCheck, EachFailedCallOfTheSaveLeavesTheBlockSavedOrPutBack) {
    using namespace filecheck;
    for (int build = 1; build <= sampletarn::kUnknownBuild; ++build)
        for (FaultKind kind : {kSaveSeekFails, kWriteFails, kWriteShort, kLockFails, kSyncFails, kCloseFails})
            for (int nth = 1; nth <= 2; ++nth) {
                const auto input = make_input(kItems, fault_byte(kind, nth), sampletarn::make({build}));
                EXPECT_EQ(check(input), "") << "build " << build << ", fault " << int{kind} << " #" << nth;
            }
}

// A block the file does not hold whole is tested on the bytes it holds
// there, never on what an earlier block left behind.
TEST_F(FileCheck, ABlockCutShortIsNotTakenForABuildByAnotherBlocksBytes) {
    struct Case {
        const char* what;
        std::size_t blocks;   // file length in blocks
        std::size_t tail;     // and bytes past them
        std::size_t version;  // where the version text lies in the file
    } cases[] = {
        {"no block 82, build 4's text in block 78", 80, 0, 78 * 512 + 256},
        {"block 82 cut short, build 4's text in block 78", 82, 100, 78 * 512 + 256},
        {"no block 84, build 3's text in block 82", 83, 0, 82 * 512 + 206},
        {"block 84 cut short, build 3's text in block 82", 84, 200, 82 * 512 + 206},
    };
    for (const Case& c : cases) {
        auto tarn = sampletarn::make({sampletarn::kUnknownBuild, sampletarn::kSampleColors, c.blocks * 512 + c.tail});
        std::memcpy(&tarn[c.version], colorblock::kVersionText, 4);
        EXPECT_EQ(check(filecheck::make_input(kItems, 0, tarn)), "") << c.what;
    }
}

}  // namespace
