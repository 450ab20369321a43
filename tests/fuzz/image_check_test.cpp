// The image fuzzer's checks on the seeds the real tools make, and on each
// of them with each byte of its boot sector's parameters or its partition
// table overwritten, one at a time: never a crash, never a stray write.
#include "tests/support/fuzz/image_check.h"

#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ImageCheck : public scratch::Folder {
protected:
    // A memory file system when there is one: every save is synced.
    ImageCheck() : scratch::Folder("imagecheck", scratch::Where::Memory) {}
    void SetUp() override {
        scratch::Folder::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const std::string make = std::string(HUEMARK_IMAGE_SEEDS) + " " + HUEMARK_SAMPLE_TARN + " " + dir_ + "/seeds";
        const processes::Ran made = processes::run_shell(make);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // As in the fuzzer: no other program has these images, so none is looked for.
    static constexpr const char* kNoLook = nullptr;
};

TEST_F(ImageCheck, SeedsAndEveryStructureByteOverwrittenHoldTheChecks) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/seeds")) {
        const std::vector<std::uint8_t> seed = scratch::read_file(entry.path());
        ASSERT_GT(seed.size(), 1024u) << entry.path();
        ++seeds;
        EXPECT_EQ(imagecheck::check_image(seed.data(), seed.size(), dir_, kNoLook), "") << entry.path();
        // The boot sector's parameters, or the partition table, and the signature.
        std::vector<std::size_t> places;
        for (std::size_t at = 0; at < 64; ++at) places.push_back(at);
        for (std::size_t at = 446; at < 512; ++at) places.push_back(at);
        testing::internal::CaptureStdout();
        for (const std::size_t at : places) {
            for (const int value : {0x00, 0xFF}) {
                std::vector<std::uint8_t> input = seed;
                if (input[1 + at] == value) continue;
                input[1 + at] = static_cast<std::uint8_t>(value);
                const std::string why = imagecheck::check_image(input.data(), input.size(), dir_, kNoLook);
                EXPECT_EQ(why, "") << entry.path() << ": byte " << at << " set to " << value;
            }
        }
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(seeds, 4);
}

}  // namespace
