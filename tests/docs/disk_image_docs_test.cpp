// The disk image forms as the help, the README and the manual page give
// them (the completion's are in tests/completion).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "flow/cli.h"
#include "tests/support/scratch.h"

namespace {

// Gives a document's text as it stands in the source tree, with no escapes undone. Both tests
// search it by plain, case-sensitive substring, so a phrase sought in huemark.1.in has to be
// spelled with that page's own escapes and line breaks.
std::string source(const std::string& relative) {
    return scratch::read_text(std::string(HUEMARK_SOURCE_DIR) + "/" + relative);
}

TEST(DiskImageDocs, TheFormsAndTheKindsOfImageAreDescribed) {
    const std::string readme = source("README.md"), man = source("huemark.1.in");
    // The newline on each side makes the heading a whole line; the same words inside a sentence or
    // a longer heading do not count.
    EXPECT_NE(readme.find("\n## TARN.EXE in a disk image\n"), std::string::npos);
    EXPECT_NE(man.find("\n.SH \"DISK IMAGES\"\n"), std::string::npos);
    for (const char* told : {"IMAGE::PATH", "IMAGE::N:PATH", "fixed VHD", "IMGMOUNT",
                             "86Box", "QEMU", "DOS date", "the image is in use by PROGRAM (pid N)",
                             "no TARN.EXE in this image", "the image is damaged", "qcow2", "dynamic VHD", "VDI",
                             "VirtualBox", "DOSBox-X", "the image is in use by QEMU", "qemu-utils libnbd0"})
        EXPECT_NE(readme.find(told), std::string::npos) << "README.md does not tell of " << told;
    // "DOS\ndate" holds the line break of the page's source, so refilling that paragraph fails the
    // test though the words are unchanged.
    for (const char* told : {"fdisk \\-l", "DOS\ndate", "fixed VHD", "MZ", "qcow2", "backing file", "VMDK", "VDI",
                             "VHDX", "QED", "Parallels", "86Box", "DOSBox-X", "VirtualBox", "force\\-share",
                             "the image is in use by QEMU", "install qemu\\-utils and libnbd0"})
        EXPECT_NE(man.find(told), std::string::npos) << "huemark.1.in does not tell of " << told;
    EXPECT_NE(std::string(flow::kHelp).find("IMAGE::PATH or IMAGE::N:PATH"), std::string::npos);
    // The warning of a read beside an image's holder, which the save's refusals do not cover.
    const std::string stale = "the image is in use by PROGRAM (pid N); what was read may be stale";
    EXPECT_NE(source("docs/messages.md").find(stale), std::string::npos) << "docs/messages.md does not list it";
    // The page sets the placeholders apart from quoted pieces of text, so the plain sentence in
    // `stale` would not match here.
    EXPECT_NE(man.find(R"(": the image is in use by " PROGRAM " (pid " N "); what was read may be stale")"), std::string::npos)
        << "huemark.1.in does not list it";
}

// The phrases are typed out here, not taken from a table, so a rewording has to be made here too.
// Those ending in a colon and a space stop where the reason would follow.
TEST(DiskImageDocs, TheRefusalsOfAQemuImagesChainAndOfItsQemuNbdAreListed) {
    const std::string messages = source("docs/messages.md"), man = source("huemark.1.in");
    // Each as nbd/ words it; the manual page escapes its hyphens.
    for (std::string said : {"which is not a local file; Huemark follows only local files", "which is not a regular file",
                             "which cannot be opened: ", "which leads back into its own chain",
                             "image, a format Huemark does not read", "its chain of backing files is longer than 16",
                             "Huemark reads only images that hold their own data", "which is not in its own folder",
                             "which is a file of its chain already", "which is a descriptor of its own",
                             "libnbd cannot be loaded: ", "qemu-nbd stopped answering"}) {
        // This search needs the plain hyphens, so it comes before the loop that changes `said`.
        EXPECT_NE(messages.find(said), std::string::npos) << "docs/messages.md does not tell of " << said;
        // Stepping by 2 passes the backslash and the hyphen it pushed along: in "qemu-nbd" the
        // hyphen moves from 4 to 5 and the search resumes at 6. A step of 1 would find the same
        // hyphen forever.
        for (std::size_t at = 0; (at = said.find('-', at)) != std::string::npos; at += 2) said.insert(at, "\\");
        EXPECT_NE(man.find(said), std::string::npos) << "huemark.1.in does not tell of " << said;
    }
}

}  // namespace
