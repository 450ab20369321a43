// The image library on its own, below the file layer: the reader's refusals
// word a system error as every other message does (files::system_reason).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "images/image_reader.h"

namespace {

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
