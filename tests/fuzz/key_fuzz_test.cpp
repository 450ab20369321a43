#include <gtest/gtest.h>

#include "tests/fuzz/key_fuzz.h"

namespace {

// About 10^5 keys over a fixed seed: every check after every key, and the
// file at the end of each run.
TEST(KeyFuzz, RandomKeysKeepTheWindowsTheItemsAndTheFileSound) {
    const keyfuzz::Summary summary = keyfuzz::fuzz(20240601, 100000);
    EXPECT_FALSE(summary.failure) << keyfuzz::describe(summary);
    // The seed must reach every ending, or the checks at the end go unused.
    EXPECT_GT(summary.saves, 0) << keyfuzz::describe(summary);
    EXPECT_GT(summary.refusals, 0) << keyfuzz::describe(summary);
    EXPECT_GT(summary.declined, 0) << keyfuzz::describe(summary);
    EXPECT_GT(summary.breaks, 0) << keyfuzz::describe(summary);
    EXPECT_GE(summary.keys, 100000);
}

}  // namespace
