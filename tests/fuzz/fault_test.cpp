// Whole runs with the file calls failing, one point at a time, through the
// colorblock::file_ops seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_console.h"

namespace {

using namespace scripted;

enum class Op { Open, Seek, Read, Write, Flush, Sync, Close };
constexpr int kOpCount = 7;
const char* const kOpNames[kOpCount] = {"open", "seek", "read", "write", "flush", "sync", "close"};

// Fail: the call reports an error (a read or write moves nothing).
// Short: a read or write moves half of what was asked and reports no error.
enum class Mode { Fail, Short };

struct Fault {
    Op op;
    int nth;  // which call of that kind, from 1
    Mode mode = Mode::Fail;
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

    const Fault* next(Op op) {
        const int n = ++calls[static_cast<int>(op)];
        for (const Fault& f : faults)
            if (f.op == op && f.nth == n) {
                errno = EIO;
                return &f;
            }
        return nullptr;
    }
} injector;

const colorblock::FileOps& real = colorblock::real_file_ops;

std::FILE* fake_open(const char* path) {
    if (injector.next(Op::Open) != nullptr) return nullptr;
    return real.open(path);
}
int fake_seek(std::FILE* f, long offset) {
    if (injector.next(Op::Seek) != nullptr) return -1;
    return real.seek(f, offset);
}
std::size_t fake_read(void* to, std::size_t bytes, std::FILE* f) {
    if (const Fault* fault = injector.next(Op::Read)) {
        if (fault->mode == Mode::Fail) return 0;
        return real.read(to, std::max<std::size_t>(1, bytes / 2), f);
    }
    return real.read(to, bytes, f);
}
std::size_t fake_write(const void* from, std::size_t bytes, std::FILE* f) {
    const long at = std::ftell(f);
    if (const Fault* fault = injector.next(Op::Write)) {
        if (fault->mode == Mode::Fail) return 0;
        bytes = std::max<std::size_t>(1, bytes / 2);
    }
    injector.writes.push_back(Write{at, bytes});
    return real.write(from, bytes, f);
}
// A failed flush leaves the bytes in the stream's buffer.
int fake_flush(std::FILE* f) {
    if (injector.next(Op::Flush) != nullptr) return EOF;
    return real.flush(f);
}
int fake_sync(std::FILE* f) {
    if (injector.next(Op::Sync) != nullptr) return -1;
    return real.sync(f);
}
// The descriptor goes back either way; only the result is a failure.
int fake_close(std::FILE* f) {
    const int result = real.close(f);
    if (injector.next(Op::Close) != nullptr) return EOF;
    return result;
}

const colorblock::FileOps kFakeOps = {fake_open,  fake_seek, fake_read, fake_write,
                                      fake_flush, fake_sync, fake_close};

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
    void TearDown() override {
        colorblock::file_ops = colorblock::real_file_ops;
        fixtures::TarnDir::TearDown();
    }

    // A fresh TARN.EXE and program for the next run, with these faults.
    void prepare(int build, bool decoys, std::vector<Fault> faults) {
        flow::reset_all();
        colorblock::search_dir = dir_.c_str();
        colorblock::file_ops = colorblock::real_file_ops;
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
        colorblock::file_ops = kFakeOps;
    }

    Result run_with(char answer) {
        Result r = run(change_and_answer(answer));
        colorblock::file_ops = colorblock::real_file_ops;
        return r;
    }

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
                (f.mode == Mode::Short ? " short " : " fails ");
    return text.empty() ? "no fault" : text;
}

const char* const kWriteError = "TARN.EXE not saved: write error: Input/output error\n";
const char* const kDamaged = "error writing TARN.EXE, its color block may be damaged: Input/output error\n";
const char* const kNotRecognized = "TARN.EXE not saved: the build of Tarn was not recognized\n";
const char* const kNotWhole = "TARN.EXE not saved: its color block could not be read whole\n";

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
    // build test, to 84 for the color block and to 84 again for the save, and
    // reads after each of the first four seeks.
    const Case cases[] = {
        {"open", 3, false, {{Op::Open, 1}}, 'y', "cannot open TARN.EXE file\n", 1, Left::Unchanged},
        {"build-test seek to block 78", 3, false, {{Op::Seek, 1}}, 'y', "  seek error\n", 0, Left::Saved},
        {"build-test seek to block 82", 3, false, {{Op::Seek, 2}}, 'y', "  seek error\n", 0, Left::Saved},
        {"build-test seek to block 84", 3, false, {{Op::Seek, 3}}, 'y', std::string("  seek error\n") + kNotRecognized, 1, Left::Unchanged},
        {"build 1's only build-test seek", 1, false, {{Op::Seek, 1}}, 'y', std::string("  seek error\n") + kNotRecognized, 1, Left::Unchanged},
        {"color-block seek", 3, false, {{Op::Seek, 4}}, 'y', std::string("seek error in TARN.EXE\n") + kNotWhole, 1, Left::Unchanged},
        {"color-block seek, N", 3, false, {{Op::Seek, 4}}, 'n', "seek error in TARN.EXE\n", 0, Left::Unchanged},
        {"save seek", 3, false, {{Op::Seek, 5}}, 'y', "  seek error\nTARN.EXE not saved: it could not be positioned at its color block\n", 1, Left::Unchanged},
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
        {"write", 3, false, {{Op::Write, 1}}, 'y', kWriteError, 1, Left::Unchanged},
        {"short write", 3, false, {{Op::Write, 1, Mode::Short}}, 'y', "", 0, Left::Saved},
        {"short write, then a failed write", 3, false, {{Op::Write, 1, Mode::Short}, {Op::Write, 2}}, 'y', kWriteError, 1, Left::Unchanged},
        {"write, and the write putting the block back", 3, false, {{Op::Write, 1}, {Op::Write, 2}}, 'y', kDamaged, 1, Left::Unchanged},
        {"write, and the seek to put the block back", 3, false, {{Op::Write, 1}, {Op::Seek, 6}}, 'y', kDamaged, 1, Left::Unchanged},
        {"flush", 3, false, {{Op::Flush, 1}}, 'y', kWriteError, 1, Left::Unchanged},
        {"sync", 3, false, {{Op::Sync, 1}}, 'y', "error syncing TARN.EXE: Input/output error\n", 1, Left::Saved},
        {"close after the save", 3, false, {{Op::Close, 1}}, 'y', "error closing TARN.EXE: Input/output error\n", 1, Left::Saved},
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
        EXPECT_EQ(r.output, c.output) << c.when;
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
                        const bool wrote = colorblock::saved;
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
                            EXPECT_EQ(r.output, clean.output) << what;
                        }
                    }
    }
}

}  // namespace
