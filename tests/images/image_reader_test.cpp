// The image library on its own, below the file layer: the reader's refusals
// word a system error as every other message does (files::system_reason),
// and a search through many folders reads the disk in runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "images/image_reader.h"

namespace {

using images::kExactReads;
using images::kRunBytes;
using images::kRunsKept;
using images::Reader;
using images::Refused;
using images::ReadRun;

TEST(Reader, AReadThatFailsRefusesTheImageWithTheSystemsReason) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    images::Reader reader;
    reader.fd = ends[0];  // no pread on a pipe
    reader.disk_bytes = 4096;
    std::uint8_t bytes[16];
    std::string reason;
    try {
        reader.read(0, bytes, sizeof bytes);
    } catch (const images::Refused& refused) {
        reason = refused.reason;
    }
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(reason, "it could not be read: illegal seek");
    EXPECT_EQ(reader.bytes_read, 0u);
}

// Read syscalls of this process so far, as the kernel counts them, less
// those of the look itself.
long reads_made() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}
long reads_since(long before) {
    static const long look = [] {
        const long first = reads_made();
        return reads_made() - first;
    }();
    return reads_made() - before - look;
}

class RunsOfAFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/huemark-reader-XXXXXX";
        fd_ = ::mkstemp(pattern);
        ASSERT_GE(fd_, 0);
        path_ = pattern;
        bytes_.resize(3 * kRunBytes + 1000);
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        ASSERT_EQ(::write(fd_, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
        reader_.fd = fd_;
        reader_.disk_bytes = bytes_.size();
    }
    void TearDown() override {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // Reads n bytes at `at` through the reader and checks them against the file's.
    void expect_read(std::uint64_t at, std::size_t n) {
        std::vector<std::uint8_t> got(n);
        reader_.read(at, got.data(), n);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes_.begin() + static_cast<long>(at))) << "at " << at;
    }
    int fd_ = -1;
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    Reader reader_;
};

// A search through many folders reads each run of the disk once, and keeps
// few of them: the reads of a few folders read what they ask for alone.
// Each structure of a tree once cost a read of its own, a round trip to
// qemu-nbd apiece (2 s for 20,500 folders, where a raw image took 20 ms).
TEST_F(RunsOfAFile, PastItsExactReadsAReaderReadsInRunsAndKeepsFewOfThem) {
    ASSERT_GE(reads_since(0), 0) << "no /proc/self/io";
    const long before = reads_made();
    for (std::uint64_t i = 0; i < kExactReads; ++i) expect_read(i * 512, 512);
    EXPECT_EQ(reads_since(before), static_cast<long>(kExactReads)) << "a read each, no more";
    EXPECT_TRUE(reader_.runs.empty());
    const long exact = reads_made();
    for (std::uint64_t at = kRunBytes; at < 2 * kRunBytes; at += 512) expect_read(at + 7, 500);
    EXPECT_EQ(reads_since(exact), 1) << "one run read for all of them";
    // Across the end of a run, and at the end of the disk, which cuts its last run short.
    expect_read(2 * kRunBytes - 100, 200);
    expect_read(bytes_.size() - 10, 10);
    expect_read(0, 1);
    EXPECT_LE(reader_.runs.size(), kRunsKept);
    for (const ReadRun& run : reader_.runs) EXPECT_LE(run.bytes.size(), kRunBytes);
    // More than a run asks for itself alone.
    const long alone = reads_made();
    expect_read(100, kRunBytes + 1);
    EXPECT_EQ(reads_since(alone), 1);
    // The bytes counted are those asked for, as a search's limit reckons them.
    const std::uint64_t asked = kExactReads * 512 + (kRunBytes / 512) * 500 + 200 + 10 + 1 + kRunBytes + 1;
    EXPECT_EQ(reader_.bytes_read, asked);
}

TEST_F(RunsOfAFile, ARunThatCannotBeReadLeavesTheReadToItself) {
    // The disk said to be longer than the file: the run that reaches past the
    // file's end cannot be read whole, the bytes asked for can.
    reader_.disk_bytes = bytes_.size() + 10 * kRunBytes;
    for (std::uint64_t i = 0; i < kExactReads; ++i) expect_read(i, 1);
    expect_read(3 * kRunBytes + 100, 800);
    std::uint8_t past[16];
    std::string reason;
    try {
        reader_.read(bytes_.size() + 100, past, sizeof past);
    } catch (const Refused& refused) {
        reason = refused.reason;
    }
    EXPECT_EQ(reason, "it could not be read: input/output error");
}

}  // namespace
