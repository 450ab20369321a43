// The image library on its own, below the file layer: the reader's refusals
// word a system error as every other message does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "images/image_reader.h"

namespace {

using colorblock::image::system_reason;

TEST(SystemReason, DropsTheCapitalOfAWordButNotOfAnAbbreviation) {
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "no space left on device"},
        {EIO, "input/output error"},
        {EDOTDOT, "RFS specific error"},  // an abbreviation keeps its capitals
    };
    for (const Case& c : cases) EXPECT_EQ(system_reason(c.error), c.text) << c.error;
}

TEST(Reader, AReadThatFailsRefusesTheImageWithTheSystemsReason) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    colorblock::image::Reader reader;
    reader.fd = ends[0];  // no pread on a pipe
    reader.disk_bytes = 4096;
    std::uint8_t bytes[16];
    std::string reason;
    try {
        reader.read(0, bytes, sizeof bytes);
    } catch (const colorblock::image::Refused& refused) {
        reason = refused.reason;
    }
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(reason, "it could not be read: illegal seek");
    EXPECT_EQ(reader.bytes_read, 0u);
}

}  // namespace
