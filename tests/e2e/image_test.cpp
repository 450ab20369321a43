#include <gtest/gtest.h>

#include "tests/support/disk_images.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

TEST(DiskImage, AColorSavedOnScreenIsInTheImageAsMtoolsReadsIt) {
    RunOptions options;
    options.write_tarn = false;
    options.args = {"d.img"};
    PtyRun run(options);
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(run.dir(), floppy, 1), "");
    const auto before = bytes_of(run.path("d.img"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_NE(run.row_text(23).find(".../TARN/BIN/TARN.EXE"), std::string::npos) << run.screen_text();

    // Blocked text foreground to Blue, kept; the attribute menu closed.
    run.press(Key::Enter);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 13, 13) == " Black       "; })) << run.screen_text();
    run.press(Key::Down);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 12, 12) == " Foreground "; })) << run.screen_text();
    run.press(Key::Escape);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 12, 12) != " Foreground "; }));
    const auto exit = answer_save_prompt(run, "y");
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_EQ(exit->code, 0);

    auto expected = sampletarn::make(sampletarn::Options{1});
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(run.dir(), floppy, "/TARN/BIN/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::fsck(run.dir(), floppy), "");
    EXPECT_EQ(diskimages::one_block_changed(before, bytes_of(run.path("d.img"))), "");
}

}  // namespace
}  // namespace e2e
