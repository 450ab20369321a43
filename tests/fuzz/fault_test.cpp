// Whole runs with the file calls failing, one point at a time, through the
// file calls the open is given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_console.h"

namespace {

using namespace scripted;

enum class Op { Open, Seek, Read, Write, Lock, Unlock, StatFd, StatPath, Sync, Close };
constexpr int kOpCount = 10;
const char* const kOpNames[kOpCount] = {"open", "seek",    "read",      "write", "lock",
                                        "unlock", "stat fd", "stat path", "sync",  "close"};

// Fail: the call reports an error (a read or write moves nothing).
// Short: a read or write moves half of what was asked and reports no error.
// Onward: that call and every later one of its kind fail.
// End: the call returns 0: a read finds the end of the file, a write moves nothing.
// OtherDevice: a stat of the name finds a file of the same inode number on another device.
// Unlinked: a stat of the open file finds no name left that links to it.
enum class Mode { Fail, Short, Onward, End, OtherDevice, Unlinked };

struct Fault {
    Op op;
    int nth;  // which call of that kind, from 1
    Mode mode = Mode::Fail;
    int error = EIO;
};

struct Write {
    long at;
    std::size_t bytes;
};

// The faults of one run, the calls made so far and where each write went.
struct Injector {
    std::vector<Fault> faults;
    int calls[kOpCount] = {};
    std::vector<Write> writes;
    std::string probe_path;                  // when set, each call notes whether TARN.EXE is locked
    std::vector<std::pair<Op, bool>> locked;  // each call, and whether the lock was held at it

    const Fault* next(Op op) {
        if (!probe_path.empty()) locked.emplace_back(op, held_elsewhere());
        const int n = ++calls[static_cast<int>(op)];
        for (const Fault& f : faults)
            if (f.op == op && (f.nth == n || (f.mode == Mode::Onward && n > f.nth))) {
                errno = f.error;
                return &f;
            }
        return nullptr;
    }

    // Whether another open of the file is kept from the exclusive lock.
    bool held_elsewhere() const {
        const int fd = ::open(probe_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
} injector;

const colorblock::FileOps& real = colorblock::real_file_ops;

int fake_open(const char* path, bool for_update) {
    if (injector.next(Op::Open) != nullptr) return -1;
    return real.open(path, for_update);
}
int fake_seek(int fd, long offset) {
    if (injector.next(Op::Seek) != nullptr) return -1;
    return real.seek(fd, offset);
}
ssize_t fake_read(int fd, void* to, std::size_t bytes) {
    if (const Fault* fault = injector.next(Op::Read)) {
        if (fault->mode == Mode::End) return 0;
        if (fault->mode != Mode::Short) return -1;
        return real.read(fd, to, std::max<std::size_t>(1, bytes / 2));
    }
    return real.read(fd, to, bytes);
}
ssize_t fake_write(int fd, const void* from, std::size_t bytes) {
    const long at = static_cast<long>(::lseek(fd, 0, SEEK_CUR));
    if (const Fault* fault = injector.next(Op::Write)) {
        if (fault->mode == Mode::End) return 0;
        if (fault->mode != Mode::Short) return -1;
        bytes = std::max<std::size_t>(1, bytes / 2);
    }
    injector.writes.push_back(Write{at, bytes});
    return real.write(fd, from, bytes);
}
int fake_lock(int fd) {
    if (injector.next(Op::Lock) != nullptr) return -1;
    return real.lock(fd);
}
int fake_unlock(int fd) {
    if (injector.next(Op::Unlock) != nullptr) return -1;
    return real.unlock(fd);
}
int fake_stat_fd(int fd, struct stat* st) {
    const Fault* fault = injector.next(Op::StatFd);
    if (fault != nullptr && fault->mode != Mode::Unlinked) return -1;
    const int result = real.stat_fd(fd, st);
    if (fault != nullptr) st->st_nlink = 0;
    return result;
}
int fake_stat_path(const char* path, struct stat* st) {
    const Fault* fault = injector.next(Op::StatPath);
    if (fault != nullptr && fault->mode != Mode::OtherDevice) return -1;
    const int result = real.stat_path(path, st);
    if (fault != nullptr) st->st_dev = ~st->st_dev;
    return result;
}
int fake_sync(int fd) {
    if (injector.next(Op::Sync) != nullptr) return -1;
    return real.sync(fd);
}
// The descriptor goes back either way; only the result is a failure.
int fake_close(int fd) {
    const int result = real.close(fd);
    if (injector.next(Op::Close) != nullptr) return -1;
    return result;
}

const colorblock::FileOps kFakeOps = {fake_open, fake_seek,    fake_read,      fake_write, fake_lock,
                                      fake_unlock, fake_stat_fd, fake_stat_path, fake_sync,  fake_close};

// Blocked text foreground to Blue, then Exit and the answer.
std::vector<KeyEvent> change_and_answer(char answer) {
    return {kEnter, kEnter, kDown, kEnter, kEsc, kEnd, kEnter, byte(static_cast<std::uint8_t>(answer))};
}

// The version text at every place a build test looks, in every block but
// the ones the test reads for that place: a read of the wrong block, or
// bytes left over from another block, would then find a build.
void add_decoys(std::vector<std::uint8_t>& bytes) {
    const std::size_t places[4] = {504, 312, 256, 206};
    const std::size_t own_block[4] = {78, 78, 82, 84};
    for (std::size_t block = 0; (block + 1) * 512 <= bytes.size(); ++block)
        for (int p = 0; p < 4; ++p)
            if (block != own_block[p])
                std::memcpy(&bytes[block * 512 + places[p]], colorblock::kVersionText, 4);
}

enum class Left { Unchanged, Saved };

class FileFaults : public fixtures::TarnDir {
protected:
    // A fresh TARN.EXE and program for the next run, with these faults.
    void prepare(int build, bool decoys, std::vector<Fault> faults) {
        flow::reset_all();
        file_ops_ = colorblock::real_file_ops;
        build_ = build;
        original_ = sampletarn::make(sampletarn::Options{build});
        if (decoys) add_decoys(original_);
        ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), original_));
        saved_ = original_;
        if (build != sampletarn::kUnknownBuild) {
            std::uint8_t& blocked = saved_[sampletarn::color_offset(build, 0)];
            blocked = static_cast<std::uint8_t>((blocked & 0xF0) | 0x01);
        }
        injector = Injector{};
        injector.faults = std::move(faults);
        file_ops_ = kFakeOps;
    }

    Result run_with(char answer) { return run(change_and_answer(answer)); }

    // "" when every write fell inside the build's color block.
    std::string stray_write() const {
        if (build_ == sampletarn::kUnknownBuild)
            return injector.writes.empty() ? "" : "a write to a file of no known build";
        const long from = static_cast<long>(colorblock::builds[build_ - 1].color_block) * 512;
        for (const Write& w : injector.writes)
            if (w.at < from || w.at + static_cast<long>(w.bytes) > from + 512)
                return "a write of " + std::to_string(w.bytes) + " bytes at " + std::to_string(w.at);
        return "";
    }

    int build_ = 1;
    std::vector<std::uint8_t> original_, saved_;
};

std::string describe(const std::vector<Fault>& faults) {
    std::string text;
    for (const Fault& f : faults)
        text += std::string(kOpNames[static_cast<int>(f.op)]) + " #" + std::to_string(f.nth) +
                (f.mode == Mode::Short ? " short " : f.mode == Mode::End ? " at the end " : " fails ");
    return text.empty() ? "no fault" : text;
}

const char* const kWriteError = "TARN.EXE not saved: write error: input/output error\n";
const char* const kDamaged = "error writing TARN.EXE, its color block may be damaged: input/output error\n";
const char* const kNotRecognized = "TARN.EXE not saved: the build of Tarn was not recognized\n";
const char* const kNotWhole = "TARN.EXE not saved: its color block could not be read whole\n";
const char* const kGone = "TARN.EXE not saved: it was removed or replaced since Huemark opened it\n";
const char* const kNotPositioned = "  seek error\nTARN.EXE not saved: it could not be positioned at its color block\n";
const char* const kNotPositionedForTheBuild =
    "  seek error\nTARN.EXE not saved: it could not be positioned where its build was recognized\n";

TEST_F(FileFaults, EachFailingCallGivesItsMessageStatusAndFile) {
    struct Case {
        const char* when;
        int build;
        bool decoys;
        std::vector<Fault> faults;
        char answer;
        std::string output;
        int status;
        Left file;
    };
    // Build 3 makes the most calls: it seeks to blocks 78, 82 and 84 for the
    // build test and to 84 for the color block, reading after each; the save
    // seeks to 84 to read the block again (read 5), to 78 and 82 to read what
    // the build test read (reads 6 and 7), then to 84 to write it, and once
    // more to put the old block back when a write fails.
    const Case cases[] = {
        {"open", 3, false, {{Op::Open, 1}}, 'y', "cannot open TARN.EXE file\n", 1, Left::Unchanged},
        {"build-test seek to block 78", 3, false, {{Op::Seek, 1}}, 'y', "  seek error\n", 0, Left::Saved},
        {"build-test seek to block 82", 3, false, {{Op::Seek, 2}}, 'y', "  seek error\n", 0, Left::Saved},
        {"build-test seek to block 84", 3, false, {{Op::Seek, 3}}, 'y', std::string("  seek error\n") + kNotRecognized, 1, Left::Unchanged},
        {"build 1's only build-test seek", 1, false, {{Op::Seek, 1}}, 'y', std::string("  seek error\n") + kNotRecognized, 1, Left::Unchanged},
        {"color-block seek", 3, false, {{Op::Seek, 4}}, 'y', std::string("seek error in TARN.EXE\n") + kNotWhole, 1, Left::Unchanged},
        {"color-block seek, N", 3, false, {{Op::Seek, 4}}, 'n', "seek error in TARN.EXE\n", 0, Left::Unchanged},
        {"save seek to read the block again", 3, false, {{Op::Seek, 5}}, 'y', kNotPositioned, 1, Left::Unchanged},
        {"save seek to read block 78 again", 3, false, {{Op::Seek, 6}}, 'y', kNotPositionedForTheBuild, 1, Left::Unchanged},
        {"save seek to read block 82 again", 3, false, {{Op::Seek, 7}}, 'y', kNotPositionedForTheBuild, 1, Left::Unchanged},
        {"save seek to write the block", 3, false, {{Op::Seek, 8}}, 'y', kNotPositioned, 1, Left::Unchanged},
        {"every seek from the save on", 3, false, {{Op::Seek, 5, Mode::Onward}}, 'y', kNotPositioned, 1, Left::Unchanged},
        {"read of block 78", 3, false, {{Op::Read, 1}}, 'y', "eof reached\n", 0, Left::Saved},
        {"read of block 82", 3, false, {{Op::Read, 2}}, 'y', "eof reached\n", 0, Left::Saved},
        {"read of block 84 for the build test", 3, false, {{Op::Read, 3}}, 'y', std::string("eof reached\n") + kNotRecognized, 1, Left::Unchanged},
        {"read of the color block", 3, false, {{Op::Read, 4}}, 'y', std::string("eof reached\n") + kNotWhole, 1, Left::Unchanged},
        {"read of the color block, N", 3, false, {{Op::Read, 4}}, 'n', "eof reached\n", 0, Left::Unchanged},
        {"short read of block 78", 3, false, {{Op::Read, 1, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"short read of block 82", 3, false, {{Op::Read, 2, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"short read of block 84", 3, false, {{Op::Read, 3, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"short read of the color block", 3, false, {{Op::Read, 4, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"short read of the color block, then a failed read", 3, false, {{Op::Read, 4, Mode::Short}, {Op::Read, 5}}, 'y', std::string("eof reached\n") + kNotWhole, 1, Left::Unchanged},
        {"read of the block again", 3, false, {{Op::Read, 5}}, 'y', "TARN.EXE not saved: read error: input/output error\n", 1, Left::Unchanged},
        {"read of the block again meets the end", 3, false, {{Op::Read, 5, Mode::End}}, 'y', "TARN.EXE not saved: it no longer holds the whole color block\n", 1, Left::Unchanged},
        {"short read of the block again", 3, false, {{Op::Read, 5, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"read of block 82 again", 3, false, {{Op::Read, 7}}, 'y', "TARN.EXE not saved: read error: input/output error\n", 1, Left::Unchanged},
        {"read of block 78 again meets the end", 3, false, {{Op::Read, 6, Mode::End}}, 'y', "TARN.EXE not saved: it was changed on disk since Huemark read it\n", 1, Left::Unchanged},
        {"short read of block 78 again", 3, false, {{Op::Read, 6, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"lock held by another program", 3, false, {{Op::Lock, 1, Mode::Fail, EWOULDBLOCK}}, 'y', "TARN.EXE not saved: another program keeps it locked\n", 1, Left::Unchanged},
        {"lock", 3, false, {{Op::Lock, 1, Mode::Fail, ENOLCK}}, 'y', "TARN.EXE not saved: it could not be locked: no locks available\n", 1, Left::Unchanged},
        {"unlock", 3, false, {{Op::Unlock, 1}}, 'y', "", 0, Left::Saved},
        {"stat of the open file", 3, false, {{Op::StatFd, 1}}, 'y', "TARN.EXE not saved: it could not be examined: input/output error\n", 1, Left::Unchanged},
        {"stat of the name", 3, false, {{Op::StatPath, 1, Mode::Fail, EACCES}}, 'y', "TARN.EXE not saved: it could not be examined: permission denied\n", 1, Left::Unchanged},
        {"the name is gone", 3, false, {{Op::StatPath, 1, Mode::Fail, ENOENT}}, 'y', kGone, 1, Left::Unchanged},
        {"the name's folder was replaced by a file", 3, false, {{Op::StatPath, 1, Mode::Fail, ENOTDIR}}, 'y', kGone, 1, Left::Unchanged},
        {"the name leads to another device's file of the same inode number", 3, false, {{Op::StatPath, 1, Mode::OtherDevice}}, 'y', kGone, 1, Left::Unchanged},
        {"the open file has no name left", 3, false, {{Op::StatFd, 1, Mode::Unlinked}}, 'y', kGone, 1, Left::Unchanged},
        // Nothing of the new block reached the file: nothing to put back.
        {"write", 3, false, {{Op::Write, 1}}, 'y', kWriteError, 1, Left::Unchanged},
        {"write moves nothing", 3, false, {{Op::Write, 1, Mode::End}}, 'y', kWriteError, 1, Left::Unchanged},
        {"every write, disk full", 3, false, {{Op::Write, 1, Mode::Onward, ENOSPC}}, 'y', "TARN.EXE not saved: write error: no space left on device\n", 1, Left::Unchanged},
        {"every write, read-only file system", 3, false, {{Op::Write, 1, Mode::Onward, EROFS}}, 'y', "TARN.EXE not saved: write error: read-only file system\n", 1, Left::Unchanged},
        {"write, then every seek", 3, false, {{Op::Write, 1}, {Op::Seek, 9, Mode::Onward}}, 'y', kWriteError, 1, Left::Unchanged},
        {"short write", 3, false, {{Op::Write, 1, Mode::Short}}, 'y', "", 0, Left::Saved},
        // Half of the new block reached the file and is put back.
        {"short write, then a failed write", 3, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2}}, 'y', kWriteError, 1, Left::Unchanged},
        {"short write, then the file-size limit", 3, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2, Mode::Fail, EFBIG}}, 'y', "TARN.EXE not saved: write error: file too large\n", 1, Left::Unchanged},
        // ... and cannot be put back. Build 1's changed byte lies in that half.
        {"short write, then every write", 1, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2, Mode::Onward, ENOSPC}}, 'y', "error writing TARN.EXE, its color block may be damaged: no space left on device\n", 1, Left::Saved},
        {"short write, a failed write, and the seek to put the block back", 3, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2}, {Op::Seek, 9}}, 'y', kDamaged, 1, Left::Unchanged},
        // The message names why the save failed, not why the putting back did.
        {"short write, disk full, and the put-back write fails otherwise", 1, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2, Mode::Fail, ENOSPC}, {Op::Write, 3, Mode::Fail, EROFS}}, 'y', "error writing TARN.EXE, its color block may be damaged: no space left on device\n", 1, Left::Saved},
        {"short write, disk full, and the seek to put the block back fails otherwise", 3, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2, Mode::Fail, ENOSPC}, {Op::Seek, 9, Mode::Fail, EINVAL}}, 'y', "error writing TARN.EXE, its color block may be damaged: no space left on device\n", 1, Left::Unchanged},
        {"sync", 3, false, {{Op::Sync, 1}}, 'y', "error syncing TARN.EXE: input/output error\n", 1, Left::Saved},
        {"close after the save", 3, false, {{Op::Close, 1}}, 'y', "error closing TARN.EXE: input/output error\n", 1, Left::Saved},
        {"close without a save", 3, false, {{Op::Close, 1}}, 'n', "", 0, Left::Unchanged},
        // With the version text elsewhere in the file, a failed build test
        // must not find it in a block it did not read.
        {"seek to block 78, version text in block 0", 3, true, {{Op::Seek, 1}}, 'y', "  seek error\n", 0, Left::Saved},
        {"read of block 82, version text left from block 78", 3, true, {{Op::Read, 2}}, 'y', "eof reached\n", 0, Left::Saved},
        {"seek to block 78 of build 2, version text in block 0", 2, true, {{Op::Seek, 1}}, 'y', std::string("  seek error\n") + kNotRecognized, 1, Left::Unchanged},
    };
    for (const Case& c : cases) {
        prepare(c.build, c.decoys, c.faults);
        const Result r = run_with(c.answer);
        EXPECT_EQ(r.status, c.status) << c.when;
        // A refused save keeps the colors as a theme, and says where.
        const bool refused = c.output.find("not saved") != std::string::npos ||
                             c.output.find("may be damaged") != std::string::npos;
        // ... and offers to write them later only where that can work: not
        // for a file whose build is unknown or whose color block is short.
        const bool incurable = c.output.find(kNotRecognized) != std::string::npos ||
                               c.output.find(kNotWhole) != std::string::npos ||
                               c.output.find("no longer holds the whole color block") != std::string::npos;
        const std::string kept = incurable ? fixtures::kKeptOnlyLine : fixtures::kept_line(path("TARN.EXE"));
        EXPECT_EQ(fixtures::mask_kept(r.output), c.output + (refused ? kept : ""))
            << c.when;
        const auto after = tarn_bytes();
        EXPECT_EQ(after.size(), original_.size()) << c.when;
        EXPECT_TRUE(after == (c.file == Left::Saved ? saved_ : original_))
            << c.when << ": TARN.EXE should be " << (c.file == Left::Saved ? "saved" : "unchanged");
        EXPECT_EQ(stray_write(), "") << c.when;
        if (c.faults[0].op == Op::Open) {
            EXPECT_TRUE(r.reads.empty()) << "no screen without the file";
        }
    }
}

// The file changed under the program between start-up and the save: the
// save looks again and refuses, leaving what is there as it is, or goes on
// when what changed lies outside the color block.
TEST_F(FileFaults, ASaveRefusesAFileChangedSinceStartUp) {
    const std::string kChanged = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";
    const std::string kShort = "TARN.EXE not saved: it no longer holds the whole color block\n";
    constexpr long kBlock = 79 * 512;  // build 1's color block
    // What TARN.EXE should hold after the change; absent when it is gone.
    struct Bytes {
        std::vector<std::uint8_t> bytes;
        bool absent = false;
    };
    struct Case {
        const char* what;
        void (*change)(const std::string& dir, Bytes& expected);  // does it; expected gets the result
        std::string output;
        bool saved;  // the save went on: the new block is written over what the change left
    };
    static auto put = [](const std::string& dir, long at, std::uint8_t value, Bytes& expected) {
        std::FILE* f = std::fopen((dir + "/TARN.EXE").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, at, SEEK_SET);
        std::fputc(value, f);
        std::fclose(f);
        expected.bytes[static_cast<std::size_t>(at)] = value;
    };
    static auto cut = [](const std::string& dir, long length, Bytes& expected) {
        ASSERT_EQ(::truncate((dir + "/TARN.EXE").c_str(), length), 0);
        expected.bytes.resize(static_cast<std::size_t>(length));
    };
    const Case cases[] = {
        {"first byte of the block changed", [](const std::string& d, Bytes& e) { put(d, kBlock, 0xA5, e); }, kChanged, false},
        {"last byte of the block changed", [](const std::string& d, Bytes& e) { put(d, kBlock + 511, 0xA5, e); }, kChanged, false},
        {"the Blocked text byte changed", [](const std::string& d, Bytes& e) {
             put(d, static_cast<long>(sampletarn::color_offset(1, 0)), 0x01, e); }, kChanged, false},
        {"the byte before the block, in the block the build test read", [](const std::string& d, Bytes& e) { put(d, kBlock - 1, 0xA5, e); }, kChanged, false},
        {"the version text made 3.00", [](const std::string& d, Bytes& e) {
             put(d, 78 * 512 + 504, '3', e);
             put(d, 78 * 512 + 507, '0', e); }, kChanged, false},
        {"the byte after the block changed", [](const std::string& d, Bytes& e) { put(d, kBlock + 512, 0xA5, e); }, "", true},
        {"truncated to 1000 bytes", [](const std::string& d, Bytes& e) { cut(d, 1000, e); }, kShort, false},
        {"truncated to one byte short of the block", [](const std::string& d, Bytes& e) { cut(d, kBlock + 511, e); }, kShort, false},
        {"truncated to the end of the block", [](const std::string& d, Bytes& e) { cut(d, kBlock + 512, e); }, "", true},
        {"rewritten in place with the same bytes", [](const std::string& d, Bytes& e) {
             ASSERT_TRUE(sampletarn::write_file(d + "/TARN.EXE", e.bytes)); }, "", true},
        {"overwritten in place by another build's file", [](const std::string& d, Bytes& e) {
             e.bytes = sampletarn::make(sampletarn::Options{2});
             ASSERT_TRUE(sampletarn::write_file(d + "/TARN.EXE", e.bytes)); }, kChanged, false},
        {"removed", [](const std::string& d, Bytes& e) {
             ASSERT_EQ(::unlink((d + "/TARN.EXE").c_str()), 0);
             e.absent = true; }, kGone, false},
        {"renamed away", [](const std::string& d, Bytes& e) {
             ASSERT_EQ(::rename((d + "/TARN.EXE").c_str(), (d + "/OLD.EXE").c_str()), 0);
             e.absent = true; }, kGone, false},
        {"renamed away and replaced by a copy", [](const std::string& d, Bytes& e) {
             ASSERT_EQ(::rename((d + "/TARN.EXE").c_str(), (d + "/OLD.EXE").c_str()), 0);
             ASSERT_TRUE(sampletarn::write_file(d + "/TARN.EXE", e.bytes)); }, kGone, false},
        {"replaced by a copy renamed over it", [](const std::string& d, Bytes& e) {
             ASSERT_TRUE(sampletarn::write_file(d + "/NEW.EXE", e.bytes));
             ASSERT_EQ(::rename((d + "/NEW.EXE").c_str(), (d + "/TARN.EXE").c_str()), 0); }, kGone, false},
    };
    for (const Case& c : cases) {
        prepare(1, false, {});
        Bytes expected{original_};
        const std::vector<KeyEvent> keys = change_and_answer('y');
        const Result r = run(keys, [&](std::size_t i) {
            if (i == keys.size() - 1) c.change(dir_, expected);  // as the answer is typed
        });
        if (c.saved) expected.bytes[sampletarn::color_offset(1, 0)] = saved_[sampletarn::color_offset(1, 0)];
        // A file cut short is one no later save can get past: no retry is
        // offered for it, where `huemark --apply KEPT FILE` once was.
        const std::string kept = c.output == kShort ? fixtures::kKeptOnlyLine : fixtures::kept_line(path("TARN.EXE"));
        EXPECT_EQ(fixtures::mask_kept(r.output), c.output + (c.saved ? "" : kept)) << c.what;
        EXPECT_EQ(r.status, c.saved ? 0 : 1) << c.what;
        EXPECT_EQ(written_, c.saved) << c.what;
        EXPECT_EQ(std::filesystem::exists(path("TARN.EXE")), !expected.absent) << c.what;
        if (!expected.absent) {
            EXPECT_TRUE(tarn_bytes() == expected.bytes)
                << c.what << ": TARN.EXE is not as the change left it";
        }
        if (std::filesystem::exists(path("OLD.EXE"))) {
            EXPECT_TRUE(tarn_bytes("OLD.EXE") == original_) << c.what << ": the file renamed away was written";
        }
        std::filesystem::remove(path("OLD.EXE"));
    }
}

// A reader's shared lock keeps the save out as a writer's exclusive one does.
TEST_F(FileFaults, ASaveIsRefusedWhileAnotherProgramHoldsEitherLock) {
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        const char* const what = kind == LOCK_EX ? "exclusive lock" : "shared lock";
        prepare(1, false, {});
        file_ops_ = colorblock::real_file_ops;
        const int other = ::open(path("TARN.EXE").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, kind), 0);
        const Result r = run_with('y');
        ::close(other);
        EXPECT_EQ(fixtures::mask_kept(r.output),
                  "TARN.EXE not saved: another program keeps it locked\n" + fixtures::kept_line(path("TARN.EXE")))
            << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_FALSE(written_) << what;
        EXPECT_TRUE(tarn_bytes() == original_) << what;
    }
}

// From the first look at the file to the sync, no other lock can be had;
// before the save and after the run, it can.
TEST_F(FileFaults, TheLockIsHeldFromTheCheckThroughTheWrite) {
    prepare(1, false, {});
    injector.probe_path = path("TARN.EXE");
    const Result r = run_with('y');
    injector.probe_path.clear();
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(tarn_bytes() == saved_);
    bool locking = false;
    std::vector<Op> under_lock;
    for (const auto& [op, held] : injector.locked) {
        if (op == Op::Lock || op == Op::Unlock) {
            EXPECT_EQ(held, op == Op::Unlock) << kOpNames[static_cast<int>(op)];
            locking = op == Op::Lock;
            continue;
        }
        EXPECT_EQ(held, locking) << kOpNames[static_cast<int>(op)] << (locking ? " without" : " with") << " the lock";
        if (locking) under_lock.push_back(op);
    }
    // Build 1: the color block read again, then block 78 that the build test
    // read; the size looked at again once the save is recorded, then the write.
    const std::vector<Op> save = {Op::StatFd, Op::StatPath, Op::Seek,   Op::Read,  Op::Seek,
                                  Op::Read,   Op::Seek,     Op::StatFd, Op::Write, Op::Sync};
    EXPECT_TRUE(under_lock == save) << "the calls of the save, in order";
    EXPECT_EQ(injector.calls[static_cast<int>(Op::Unlock)], 1);
    EXPECT_FALSE(injector.held_elsewhere());
}

// Every call a run makes, failed or cut short in turn, for every build, with
// either answer: the file is unchanged or holds exactly the saved block.
TEST_F(FileFaults, EveryCallFailingInTurnLeavesTheFileUnchangedOrSaved) {
    for (int build = 1; build <= sampletarn::kUnknownBuild; ++build) {
        // A run without faults tells how many calls of each kind there are.
        prepare(build, true, {});
        const Result clean = run_with('y');
        const bool known = build != sampletarn::kUnknownBuild;
        ASSERT_EQ(clean.status, known ? 0 : 1) << "build " << build;
        ASSERT_TRUE(tarn_bytes() == (known ? saved_ : original_)) << "build " << build;
        int counts[kOpCount];
        std::copy(std::begin(injector.calls), std::end(injector.calls), counts);
        ASSERT_EQ(counts[static_cast<int>(Op::Write)], known ? 1 : 0) << "build " << build;

        for (int op = 0; op < kOpCount; ++op)
            for (int nth = 1; nth <= counts[op]; ++nth)
                for (Mode mode : {Mode::Fail, Mode::Short})
                    for (char answer : {'y', 'n'}) {
                        const Op o = static_cast<Op>(op);
                        if (mode == Mode::Short && o != Op::Read && o != Op::Write) continue;
                        const std::vector<Fault> faults = {{o, nth, mode}};
                        prepare(build, true, faults);
                        const Result r = run_with(answer);
                        const bool wrote = written_;
                        const std::string what = "build " + std::to_string(build) + ", " +
                                                 describe(faults) + "answer " + answer;
                        const auto after = tarn_bytes();
                        EXPECT_EQ(after.size(), original_.size()) << what;
                        EXPECT_TRUE(after == original_ || (known && after == saved_)) << what;
                        EXPECT_EQ(after == saved_ && known, wrote) << what << ": the file holds the block iff it was saved";
                        EXPECT_EQ(stray_write(), "") << what;
                        EXPECT_TRUE(r.status == 0 || r.status == 1) << what;
                        if (r.status != 0) {
                            EXPECT_NE(r.output, "") << what << ": status 1 without a reason";
                        }
                        if (answer == 'n') {
                            EXPECT_TRUE(after == original_) << what;
                            EXPECT_EQ(r.status, o == Op::Open ? 1 : 0) << what;
                        } else if (r.status == 0) {
                            EXPECT_TRUE(known && after == saved_) << what << ": status 0 without the save";
                        }
                        // A call cut short but not failed is completed.
                        if (mode == Mode::Short && answer == 'y') {
                            EXPECT_EQ(r.status, clean.status) << what;
                            EXPECT_EQ(fixtures::mask_kept(r.output), fixtures::mask_kept(clean.output)) << what;
                        }
                    }
    }
}

}  // namespace
