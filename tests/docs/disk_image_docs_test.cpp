// The disk image forms as the help, the README, the manual page and the
// completion give them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "flow/cli.h"
#include "tests/support/disk_images.h"

namespace {

std::string source(const std::string& relative) {
    std::ifstream in(std::string(HUEMARK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DiskImageDocs, TheFormsAndTheKindsOfImageAreDescribed) {
    const std::string readme = source("README.md"), man = source("huemark.1");
    EXPECT_NE(readme.find("\n## TARN.EXE in a disk image\n"), std::string::npos);
    EXPECT_NE(man.find("\n.SH \"DISK IMAGES\"\n"), std::string::npos);
    for (const char* told : {"IMAGE::PATH", "IMAGE::N:PATH", "fixed VHD", "qemu-img convert -O raw", "IMGMOUNT",
                             "86Box", "QEMU", "DOS date", "the image is in use by another program",
                             "no TARN.EXE in this image", "the image is damaged"})
        EXPECT_NE(readme.find(told), std::string::npos) << "README.md does not tell of " << told;
    for (const char* told : {"fdisk \\-l", "qemu\\-img convert \\-O raw", "DOS\ndate", "fixed VHD", "MZ"})
        EXPECT_NE(man.find(told), std::string::npos) << "huemark.1 does not tell of " << told;
    EXPECT_NE(std::string(flow::kHelp).find("IMAGE::PATH or IMAGE::N:PATH"), std::string::npos);
}

TEST(DiskImageDocs, CompletionListsWhatIsInsideAnImage) {
    char pattern[] = "/tmp/huemark-completion-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(diskimages::make(dir, diskimages::kinds()[diskimages::kFloppy], 1), "");
    struct Case {
        const char* typed;
        const char* completions;
    } cases[] = {
        {"d.img::/TA", "d.img::/TARN/\n"},
        {"d.img::/TARN/BIN/t", "d.img::/TARN/BIN/TARN.EXE\n"},
        {"d.img::/NONE", ""},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("source '") + HUEMARK_SOURCE_DIR + "/completion/huemark'; COMP_WORDS=(huemark '" +
                                   c.typed + "'); COMP_CWORD=1; _huemark; printf '%s\\n' \"${COMPREPLY[@]}\" > out.txt";
        ASSERT_EQ(diskimages::sh(dir, "bash -c \"$(cat <<'END'\n" + script + "\nEND\n)\""), "") << c.typed;
        std::ifstream out(dir + "/out.txt");
        std::string got(std::istreambuf_iterator<char>(out), {});
        if (got == "\n") got.clear();
        EXPECT_EQ(got, c.completions) << c.typed;
    }
    diskimages::sh(dir, "rm -rf " + dir);
}

}  // namespace
