// The disk image forms as the help, the README and the manual page give
// them (the completion's are in tests/completion).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "flow/cli.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing page fails the searches
// below instead of stopping the test. Binary mode leaves line ends as stored, which the searches
// for "\n" depend on.
std::string source(const std::string& relative) {
    std::ifstream in(std::string(HUEMARK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DiskImageDocs, TheFormsAndTheKindsOfImageAreDescribed) {
    const std::string readme = source("README.md"), man = source("huemark.1.in");
    // The newlines on both sides demand a whole line, so a mention in running text or a longer
    // heading does not count.
    EXPECT_NE(readme.find("\n## TARN.EXE in a disk image\n"), std::string::npos);
    EXPECT_NE(man.find("\n.SH \"DISK IMAGES\"\n"), std::string::npos);
    for (const char* told : {"IMAGE::PATH", "IMAGE::N:PATH", "fixed VHD", "IMGMOUNT",
                             "86Box", "QEMU", "DOS date", "the image is in use by PROGRAM (pid N)",
                             "no TARN.EXE in this image", "the image is damaged", "qcow2", "dynamic VHD", "VDI",
                             "VirtualBox", "DOSBox-X", "the image is in use by QEMU", "qemu-utils libnbd0"})
        EXPECT_NE(readme.find(told), std::string::npos) << "README.md does not tell of " << told;
    // The page is searched as raw source, escapes included. "DOS\ndate" matches only while the
    // line breaks between those two words, so refilling that paragraph fails the test.
    for (const char* told : {"fdisk \\-l", "DOS\ndate", "fixed VHD", "MZ", "qcow2", "backing file", "VMDK", "VDI",
                             "VHDX", "QED", "Parallels", "86Box", "DOSBox-X", "VirtualBox", "force\\-share",
                             "the image is in use by QEMU", "install qemu\\-utils and libnbd0"})
        EXPECT_NE(man.find(told), std::string::npos) << "huemark.1.in does not tell of " << told;
    EXPECT_NE(std::string(flow::kHelp).find("IMAGE::PATH or IMAGE::N:PATH"), std::string::npos);
}

}  // namespace
