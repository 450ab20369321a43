/*
 * Runs Huemark against a floppy image, d.img, and checks what ends up inside it, both from the
 * screen on a pseudo-terminal and with --apply. Each test makes the image in the run's folder
 * before the program starts, then judges the result from outside, by the file copied out of the
 * image or by comparing the image's bytes with an earlier copy. Where a test also covers qcow2,
 * d.img is converted in place under the same name and turned back to raw before its contents are
 * examined. The diskimages helpers report success as an empty string, hence the many comparisons
 * with "".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/disk_images.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

// The screen on d.img, which the test makes in the run's folder.
RunOptions screen_on_image() {
    RunOptions options;
    options.write_tarn = false;
    options.args = {"d.img"};
    return options;
}

TEST(DiskImage, AColorSavedOnScreenIsInTheImageAsMtoolsReadsIt) {
    PtyRun run(screen_on_image());
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(run.dir(), floppy, 1), "");
    // Read after the image is made and before the program starts, so the comparison at the end
    // shows only what the run wrote.
    const auto before = scratch::read_file(run.path("d.img"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_NE(run.row_text(23).find(".../d.img::/TARN/BIN/TARN.EXE  "), std::string::npos) << run.screen_text();

    ASSERT_TRUE(blue_blocked_text(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "y");
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_EQ(exit->code, 0);

    // Built with the same option, 1, as the image, then changed in one byte: 0x51 is background 5
    // (magenta) and foreground 1 (blue), the blue just chosen. Comparing the whole file also
    // catches a stray write elsewhere.
    auto expected = sampletarn::make(sampletarn::Options{1});
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(run.dir(), floppy, "/TARN/BIN/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::fsck(run.dir(), floppy), "");
    EXPECT_EQ(diskimages::one_block_changed(before, scratch::read_file(run.path("d.img"))), "");
}

TEST(DiskImage, AHuemarkOnTheScreenDoesNotBlockAnotherSaveAndFindsItOnItsOwnSave) {
    // On a raw image and on a qcow2, where the screen's qemu-nbd reads it.
    for (const char* format : {"raw", "qcow2"}) {
        SCOPED_TRACE(format);
        const bool raw = std::string(format) == "raw";
        PtyRun run(screen_on_image());
        const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
        ASSERT_EQ(diskimages::make(run.dir(), floppy, 1), "");
        if (!raw) {
            ASSERT_EQ(diskimages::to_format(run.dir(), format), "");
        }
        std::ofstream(run.path("t.theme")) << "Text area = White on Blue\n";
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
        EXPECT_EQ(run.row_text(23).find("IN USE"), std::string::npos) << run.screen_text();
        // Leaves an unsaved change on the screen before the other run saves, so that the two
        // compete for the same file.
        ASSERT_TRUE(blue_blocked_text(run)) << run.screen_text();

        // The other Huemark's save goes through, the screen open all the while.
        RunOptions apply;
        apply.args = {"--apply", "t.theme", "d.img"};
        const PlainRun other = run_without_terminal(run.dir(), apply);
        EXPECT_EQ(other.exit.code, 0) << other.output;
        EXPECT_EQ(other.output, "");
        // Taken between the two saves: the later comparison with it proves that the refused save
        // left every byte of the image alone, in either format.
        const auto applied = scratch::read_file(run.path("d.img"));

        // This one's save finds the block changed under it and writes nothing.
        const auto exit = answer_save_prompt(run, "y");
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_EQ(exit->code, 1);
        EXPECT_TRUE(shows(run, "TARN.EXE not saved: it was changed on disk since Huemark read it")) << run.screen_text();
        EXPECT_EQ(scratch::read_file(run.path("d.img")), applied);
        // Has to follow the byte comparison above, since it converts d.img again.
        if (!raw) {
            ASSERT_EQ(diskimages::checked_back_to_raw(run.dir(), format), "");
        }
        auto expected = sampletarn::make(sampletarn::Options{1});
        // Only the theme's color is expected: White on Blue is 1 * 16 + 15 = 0x1F. The blue
        // blocked text chosen on the screen must not appear.
        expected[sampletarn::color_offset(1, 2)] = 0x1F;
        EXPECT_EQ(diskimages::copy_out(run.dir(), floppy, "/TARN/BIN/TARN.EXE"), expected);
    }
}

TEST(DiskImage, OfSavesAtOnceNoneIsRefusedAsInUse) {
    // Eight --apply on one image, started at one moment: whichever saves
    // first goes through; a later one finds the block changed, or reads it
    // as it is now and goes through too. None sees an emulator, on a raw
    // image or on a qcow2, where each save has a qemu-nbd of its own.
    for (const char* format : {"raw", "qcow2"}) {
        SCOPED_TRACE(format);
        const bool raw = std::string(format) == "raw";
        RunOptions no_tarn;
        no_tarn.write_tarn = false;
        // Never started; it only provides the folder that the eight runs share.
        PtyRun folder(no_tarn);
        const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
        ASSERT_EQ(diskimages::make(folder.dir(), floppy, 1), "");
        // Read while the image is still raw, because the final comparison is made after the
        // conversion back.
        const auto before = scratch::read_file(folder.path("d.img"));
        if (!raw) {
            ASSERT_EQ(diskimages::to_format(folder.dir(), format), "");
        }
        constexpr int kRuns = 8;
        const char* const colors[] = {"Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "Light Gray", "Black"};
        for (int i = 0; i < kRuns; ++i)
            std::ofstream(folder.path("t" + std::to_string(i) + ".theme")) << "Text area = White on " << colors[i] << "\n";
        // A starting gate. Nothing is ever written to the pipe: each child blocks in read until
        // the last write end closes, then gets 0 for end of file. That is why a child first closes
        // its own copy of go[1]; holding it would keep the gate shut for itself and the others.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> pids;
        const std::string env_state = "XDG_STATE_HOME=" + folder.path(".state");
        const std::string env_data = "XDG_DATA_HOME=" + folder.path(".data");
        const std::string env_path = "PATH=" + std::string(std::getenv("PATH"));
        for (int i = 0; i < kRuns; ++i) {
            const std::string theme = "t" + std::to_string(i) + ".theme";
            const std::string out = folder.path("out" + std::to_string(i));
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                char c;
                // _exit skips the exit handlers and stdio buffers inherited from the test process.
                // Codes 126 and 127 mark a child that never became Huemark, and fail the check for
                // status 1 below.
                if (::read(go[0], &c, 1) < 0) ::_exit(126);
                const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::chdir(folder.dir().c_str()) != 0) ::_exit(126);
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                const char* argv[] = {huemark_path(), "--apply", theme.c_str(), "d.img", nullptr};
                const char* envp[] = {env_state.c_str(), env_data.c_str(), env_path.c_str(), "LANG=C.UTF-8", nullptr};
                ::execve(huemark_path(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
                ::_exit(127);
            }
            ASSERT_GT(pid, 0);
            pids.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);  // all of them go
        int saved = 0;
        for (int i = 0; i < kRuns; ++i) {
            int status = 0;
            // Waits in starting order, whichever ends first; the output is read only after its
            // writer has exited, so it is complete.
            ASSERT_EQ(::waitpid(pids[static_cast<std::size_t>(i)], &status, 0), pids[static_cast<std::size_t>(i)]);
            const std::string said = scratch::read_text(folder.path("out" + std::to_string(i)));
            ASSERT_TRUE(WIFEXITED(status)) << said;
            if (WEXITSTATUS(status) == 0) {
                ++saved;
                EXPECT_EQ(said, "");
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 1) << said;
                // Compares the first line with its newline. With no newline, npos + 1 wraps to 0
                // and the empty string fails the match.
                EXPECT_EQ(said.substr(0, said.find('\n') + 1),
                          "TARN.EXE not saved: it was changed on disk since Huemark read it\n");
            }
        }
        // How many succeed depends on timing, from one to all eight, so only the lower bound is
        // fixed.
        EXPECT_GE(saved, 1);
        if (!raw) {
            ASSERT_EQ(diskimages::checked_back_to_raw(folder.dir(), format), "");
        }
        EXPECT_EQ(diskimages::fsck(folder.dir(), floppy), "");
        // Holds however many saves went through, as every theme sets the same Text area color.
        EXPECT_EQ(diskimages::one_block_changed(before, scratch::read_file(folder.path("d.img"))), "");
    }
}

}  // namespace
}  // namespace e2e
