/*
 * Checks the bytes sampletarn::make generates for four builds: where the version text and the
 * color table lie, and that chosen colors, length and filler come out as asked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sample_tarn.h"

namespace {

// Where each build keeps "2.07", from the start of the file.
constexpr std::size_t kVersionOffsets[4] = {78 * 512 + 504, 78 * 512 + 312, 84 * 512 + 206,
                                            82 * 512 + 256};

// Steps one byte at a time, so a match at any alignment counts. The i + 4 bound keeps memcmp
// inside the vector and gives 0 for fewer than four bytes.
int count_version_texts(const std::vector<std::uint8_t>& bytes) {
    int found = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        found += std::memcmp(&bytes[i], "2.07", 4) == 0;
    return found;
}

TEST(SampleTarn, EachBuildHoldsItsVersionTextAtItsPlaceAndNowhereElse) {
    for (int build = 1; build <= 4; ++build) {
        const auto bytes = sampletarn::make({build});
        EXPECT_EQ(std::memcmp(&bytes[kVersionOffsets[build - 1]], "2.07", 4), 0) << build;
        EXPECT_EQ(count_version_texts(bytes), 1) << build;
        // The color table begins 78 bytes past the version text.
        EXPECT_EQ(sampletarn::color_offset(build, 0) - kVersionOffsets[build - 1], 78u) << build;
    }
    EXPECT_EQ(count_version_texts(sampletarn::make({sampletarn::kUnknownBuild})), 0);
}

TEST(SampleTarn, ColorsLengthAndFillerAreAsChosen) {
    sampletarn::Options options{2};
    for (int k = 0; k < 13; ++k) options.colors[k] = static_cast<std::uint8_t>(0x10 + k);
    options.length = 50000;
    const auto bytes = sampletarn::make(options);
    // Must stop the test on failure, because the loop below indexes the color table, which for
    // build 2 begins at 78 * 512 + 312 + 78 = 40326.
    ASSERT_EQ(bytes.size(), 50000u);
    for (int k = 0; k < 13; ++k) EXPECT_EQ(bytes[sampletarn::color_offset(2, k)], 0x10 + k);
    EXPECT_EQ(bytes, sampletarn::make(options)) << "the filler is deterministic";
    // 1000 bytes end well before the color table, so this image must be a prefix of the longer one
    // although their colors differ.
    const auto truncated = sampletarn::make({2, sampletarn::kSampleColors, 1000});
    EXPECT_TRUE(std::equal(truncated.begin(), truncated.end(), bytes.begin()));
}

}  // namespace
