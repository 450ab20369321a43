// The qemu-nbd child and its connection, against images qemu-img makes and
// qemu-io reads back: formats told apart, reads and the one write, QEMU's
// lock, missing tools, and the child ended and reaped however it goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nbd/nbd_disk.h"
#include "tests/support/disk_images.h"

namespace {

// Gives "" when the command succeeds, even if it printed something; otherwise what it printed, or
// "failed" when it printed nothing. Tests can thus compare with "" and see the tool's own words on
// failure.
std::string sh(const std::string& command) {
    // The parentheses make 2>&1 hold for a whole list such as "cd x && a && b"; without them it
    // would cover the last command alone.
    const std::string full = "(" + command + ") 2>&1";
    std::string out;
    FILE* p = ::popen(full.c_str(), "r");
    if (p == nullptr) return "popen failed";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    // Not 0 for an exit code other than 0 and for an end by a signal alike.
    const int status = ::pclose(p);
    return status == 0 ? "" : out.empty() ? "failed" : out;
}

// At most the first 512 bytes. A shorter file gives a shorter vector, 3 bytes for "QFI", and one
// that cannot be opened gives an empty one.
std::vector<std::uint8_t> head_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(512);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reading past the end marks the stream as failed but still counts what came, so gcount holds
    // the true length.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The state letter of a process in /proc, '\0' when there is none.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return '\0';
    // The program's name stands in parentheses and may hold spaces or a ')' itself, so the last
    // ')' is the one to go by. In "123 (qemu-nbd) S 1" it is at 13 and the state at 15.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// Looks up to 400 times, 5 ms apart, so it gives up after about 2 seconds. Signals take effect
// some time after kill returns, which is why the tests wait for a state and do not just read it
// once.
bool wait_state(pid_t pid, char state) {
    for (int i = 0; i < 400; ++i) {
        if (state_of(pid) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Each test gets a directory of its own with a 4 MiB qcow2 image that holds 0x5a in the 512 bytes
// at 1024. The nbd namespace keeps its connection and settings in globals, so the tests share them
// and TearDown has to put them back.
class Disk : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char name[] = "/tmp/huemark-nbd-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        image_ = dir_ + "/d.qcow2";
        ASSERT_EQ(sh("cd " + dir_ + " && qemu-img create -q -f qcow2 d.qcow2 4M && qemu-io -f qcow2 -c 'write -q -P 0x5a 1024 512' d.qcow2"), "");
    }
    // Runs after a failed ASSERT too, so a test may leave its disk open or a setting changed
    // without harm to the next one. Whatever uses the image is ended before its directory is
    // removed.
    void TearDown() override {
        nbd::end_disk();
        nbd::library_file = "libnbd.so.0";
        nbd::server_program = "qemu-nbd";
        nbd::answer_ms = 10000;
        holder_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Reads the file again at every call and follows the result unchecked, so image_ must exist,
    // hold 512 bytes or more and still begin with qcow2's magic.
    const nbd::Format& qcow2() { return *nbd::format_of(head_of(image_).data(), 512); }
    // qemu-io keeps the image open read-write, with QEMU's locks, until killed.
    void hold_image() {
        holder_ = std::make_unique<diskimages::QemuHolder>(image_, "qcow2");
        ASSERT_TRUE(holder_->held()) << "qemu-io did not lock the image";
    }
    std::string dir_, image_;
    // Null unless hold_image() ran; the lock lasts as long as this object does.
    std::unique_ptr<diskimages::QemuHolder> holder_;
};

TEST(Formats, EachOfQemusFormatsIsToldByItsFirstBytesAndNothingElseIs) {
    char name[] = "/tmp/huemark-fmt-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string dir = name;
    const struct {
        const char* create;  // qemu-img create's -f, or a command making the file
        const char* driver;  // nullptr: none of QEMU's
    } cases[] = {
        {"qcow2", "qcow2"}, {"vpc", "vpc"}, {"vmdk", "vmdk"}, {"vdi", "vdi"}, {"vhdx", "vhdx"},
        {"qed", "qed"}, {"parallels", "parallels"},
        {"!qemu-img create -q -f vmdk -o subformat=monolithicFlat x 1M", "vmdk"},  // a text descriptor
        {"!qemu-img create -q -f vpc -o subformat=fixed x 1M", nullptr},      // the footer at the end alone
        {"!qemu-img create -q -f raw x 1M", nullptr},
        {"!mkfs.fat -C x 1440 >/dev/null", nullptr},
        {"!printf 'QFI' > x", nullptr},  // one byte short of the magic
        {"!printf 'MZ' > x", nullptr},
    };
    for (const auto& c : cases) {
        // A leading '!' marks a whole command, run as it stands after that mark; other entries are
        // a format's name, completed to a qemu-img create of a 1 MiB file x.
        const std::string make = c.create[0] == '!' ? std::string(c.create + 1)
                                                    : std::string("qemu-img create -q -f ") + c.create + " x 1M";
        // x-flat.vmdk goes too: a flat VMDK keeps its data in a second file beside the descriptor,
        // and a leftover from one case must not meet the next.
        ASSERT_EQ(sh("cd " + dir + " && rm -f x x-flat.vmdk && " + make), "") << c.create;
        const auto head = head_of(dir + "/x");
        // Passes the length really read. With the 3 bytes of "QFI", format_of has to notice that a
        // four-byte magic does not fit.
        const nbd::Format* f = nbd::format_of(head.data(), head.size());
        if (c.driver == nullptr) {
            EXPECT_EQ(f, nullptr) << c.create;
        } else {
            ASSERT_NE(f, nullptr) << c.create;
            EXPECT_STREQ(f->driver, c.driver) << c.create;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Disk, ReadsAndTheOneWriteGoThroughQemuAndTheChildEndsCleanly) {
    std::string reason;
    ASSERT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Read, reason), nbd::Outcome::Open) << reason;
    EXPECT_TRUE(nbd::library_loaded());
    EXPECT_EQ(nbd::disk_size(), 4u << 20);
    const pid_t pid = nbd::server_pid();
    ASSERT_GT(pid, 0);
    // Signals the terminal sends to our process group, such as the one for Ctrl-C, then pass the
    // server by, and it is up to us to end it.
    EXPECT_EQ(::getpgid(pid), pid) << "qemu-nbd has a process group of its own";
    // Its socket is abstract: there is no file to be left behind.
    char link[128] = {};
    // readlink adds no terminating zero. The array starts out zeroed and its last byte is held
    // back, so the strlen below finds an end.
    ASSERT_GT(::readlink(("/proc/" + std::to_string(pid) + "/fd/3").c_str(), link, sizeof link - 1), 0);
    // "socket:[12345]" has 14 characters: from position 8, 14 - 9 = 5 of them are "12345".
    const std::string inode = std::string(link).substr(8, std::strlen(link) - 9);  // socket:[N]
    std::ifstream unix_sockets("/proc/net/unix");
    // Stays "none" if no line names the inode, and the check for '@' then fails. In /proc/net/unix
    // an abstract name is shown with '@' in front. The spaces around the inode keep 123 from
    // matching inside 41234.
    std::string line, socket_path = "none";
    while (std::getline(unix_sockets, line))
        if (line.find(" " + inode + " ") != std::string::npos) socket_path = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(socket_path[0], '@') << line;

    // The counters run on across opens, so the tests compare differences and not totals.
    const std::uint64_t read_before = nbd::bytes_read;
    std::uint8_t block[512];
    ASSERT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    EXPECT_EQ(nbd::bytes_read - read_before, 512u);
    for (std::uint8_t b : block) ASSERT_EQ(b, 0x5a);
    // Read-only: the write is refused by qemu-nbd, and nothing reaches the image.
    EXPECT_FALSE(nbd::write_at(1024, block, sizeof block, reason));
    // The refused write must not spoil the connection: closing still counts as a clean end.
    ASSERT_TRUE(nbd::close_disk(reason)) << reason;
    EXPECT_EQ(nbd::server_pid(), -1);
    // Signal 0 tests for existence alone. A child that has ended but was not waited for would
    // still accept it, so the failure shows it was reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";

    ASSERT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Write, reason), nbd::Outcome::Open) << reason;
    const std::uint64_t written_before = nbd::bytes_written;
    std::memset(block, 0x33, sizeof block);
    // Written next to the 0x5a block and not over it, so that the check below sees both the new
    // bytes and the old ones left alone.
    ASSERT_TRUE(nbd::write_at(2048, block, sizeof block, reason)) << reason;
    ASSERT_TRUE(nbd::flush(reason)) << reason;
    ASSERT_TRUE(nbd::close_disk(reason)) << reason;
    EXPECT_EQ(nbd::bytes_written - written_before, 512u);
    // Comes after close_disk, because qemu-io opens the image for writing and would be kept out by
    // qemu-nbd's lock. read -P compares what it reads with the given byte.
    EXPECT_EQ(sh("qemu-io -f qcow2 -c 'read -q -P 0x33 2048 512' -c 'read -q -P 0x5a 1024 512' " + image_), "");
    EXPECT_EQ(sh("qemu-img check -q " + image_), "");
}

TEST_F(Disk, WithoutLibnbdOrQemuNbdTheHintIsGivenAndNothingRuns) {
    // No such library; a library that is not libnbd (a stub in its place); no qemu-nbd in PATH.
    for (int missing = 0; missing < 3; ++missing) {
        if (missing == 0) nbd::library_file = "libnbd-not-installed.so.0";
        else if (missing == 1) nbd::library_file = "libm.so.6";
        else nbd::server_program = "qemu-nbd-not-installed";
        std::string reason;
        EXPECT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Read, reason), nbd::Outcome::Missing);
        EXPECT_EQ(reason, "a qcow2 image; install qemu-utils and libnbd0 to reach inside it");
        EXPECT_EQ(nbd::server_pid(), -1);
        // With no child at all waitpid gives -1; it would give 0 for one still running and a pid
        // for one not yet reaped.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child";
        // Put back inside the loop, so that one thing is missing in each round; the last round
        // needs the real library to get as far as the missing program.
        nbd::library_file = "libnbd.so.0";
        nbd::server_program = "qemu-nbd";
    }
}

TEST_F(Disk, QemusLockRefusesAReadAndTheWriteButNotASharedRead) {
    ASSERT_NO_FATAL_FAILURE(hold_image());
    std::string reason;
    // A plain read is refused as well: it asks QEMU for an image nobody else is writing, which
    // qemu-io's hold rules out.
    for (const nbd::Access access : {nbd::Access::Read, nbd::Access::Write}) {
        EXPECT_EQ(nbd::open_disk(image_, qcow2(), access, reason), nbd::Outcome::Locked);
        EXPECT_EQ(reason, "the image is in use by QEMU");
        EXPECT_EQ(nbd::server_pid(), -1) << "reaped";
    }
    // The one mode that opens beside a writer. The block read was written before qemu-io took the
    // image, so its content is known.
    ASSERT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::SharedRead, reason), nbd::Outcome::Open) << reason;
    std::uint8_t block[512];
    EXPECT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    EXPECT_EQ(block[0], 0x5a);
    EXPECT_TRUE(nbd::close_disk(reason)) << reason;
}

TEST_F(Disk, WhatQemuRefusesComesWithQemusReasonAndNoChildStays) {
    // A header flipped: the cluster size's bits, then the version.
    const struct {
        // A byte offset into the qcow2 header, whose numbers are four bytes long with the highest
        // first. The cluster bits are at 20 to 23, so 255 in byte 23 means 2^255; the version is
        // at 4 to 7. The magic in bytes 0 to 3 stays, so qcow2() still knows the format.
        long at;
        // Escapes for the shell's printf, in octal: \377 is 255 and \11 is 9.
        const char* bytes;
        const char* said;
    } cases[] = {{23, "\\377", "QEMU cannot open it: Unsupported cluster size: 2^255"},
                 {4, "\\0\\0\\0\\11", "QEMU cannot open it: Unsupported qcow2 version 9"}};
    for (const auto& c : cases) {
        // The image is made anew in each round, so the first damage does not hide the second. bs=1
        // makes seek count bytes, and conv=notrunc keeps what follows the patch.
        ASSERT_EQ(sh("cd " + dir_ + " && qemu-img create -q -f qcow2 d.qcow2 4M && printf '" + c.bytes +
                     "' | dd of=d.qcow2 bs=1 seek=" + std::to_string(c.at) + " conv=notrunc status=none"),
                  "");
        std::string reason;
        EXPECT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Read, reason), nbd::Outcome::Refused);
        EXPECT_EQ(reason, c.said);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left";
    }
    // A name with a comma is a name, not QEMU options.
    ASSERT_EQ(sh("cd " + dir_ + " && qemu-img create -q -f qcow2 'a,driver=raw.qcow2' 1M"), "");
    std::string reason;
    // qcow2() takes the format from d.qcow2, which still has its magic; the file opened is the
    // other one.
    EXPECT_EQ(nbd::open_disk(dir_ + "/a,driver=raw.qcow2", qcow2(), nbd::Access::Read, reason), nbd::Outcome::Open)
        << reason;
    // Shows that the whole name was taken as a file and read as qcow2: as a raw disk it would have
    // the length of the file, not 1 MiB.
    EXPECT_EQ(nbd::disk_size(), 1u << 20);
}

TEST_F(Disk, AServerThatNeverAnswersIsNotWaitedForAndIsEnded) {
    // In qemu-nbd's place, a program that takes the socket and says nothing.
    const std::string mute = dir_ + "/mute-nbd";
    // exec puts sleep in the shell's place under the same pid, so ending the child ends the sleep
    // and leaves no orphan.
    std::ofstream(mute) << "#!/bin/sh\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    nbd::server_program = mute.c_str();
    nbd::answer_ms = 300;
    std::string reason;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Read, reason), nbd::Outcome::Refused);
    // Wide room over the 300 ms for a slow machine, yet far below the 600 s the program would
    // sleep if it were waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(reason, "qemu-nbd did not answer within 0.30 s");
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left";
}

TEST_F(Disk, QemuNbdKilledMidwayFailsTheReadAndIsReaped) {
    std::string reason;
    ASSERT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Write, reason), nbd::Outcome::Open) << reason;
    const pid_t pid = nbd::server_pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // kill returns before the process is gone. Waiting for the zombie makes sure that the read
    // meets a dead server, and leaves it unreaped, so its signal can still be learned for the
    // reason below.
    ASSERT_TRUE(wait_state(pid, 'Z'));
    std::uint8_t block[512] = {};
    EXPECT_FALSE(nbd::read_at(0, block, sizeof block, reason));
    EXPECT_EQ(reason, "qemu-nbd was ended by signal 9");
    EXPECT_FALSE(nbd::write_at(0, block, sizeof block, reason));
    // Closing reports the failure and reaps the child all the same, as the two checks after it
    // show.
    EXPECT_FALSE(nbd::close_disk(reason));
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
    EXPECT_EQ(sh("qemu-io -f qcow2 -c 'read -q -P 0x5a 1024 512' " + image_), "");
}

TEST_F(Disk, TheChildStopsAndContinuesWithUsAndEndsEvenWhenStopped) {
    std::string reason;
    ASSERT_EQ(nbd::open_disk(image_, qcow2(), nbd::Access::Read, reason), nbd::Outcome::Open) << reason;
    const pid_t pid = nbd::server_pid();
    nbd::hold_server(true);
    EXPECT_TRUE(wait_state(pid, 'T'));
    nbd::hold_server(false);
    // An idle qemu-nbd sleeps while it waits for requests, so 'S' is the state it returns to once
    // continued.
    EXPECT_TRUE(wait_state(pid, 'S'));
    std::uint8_t block[512];
    EXPECT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    // Held a second time because a stopped process does not act on SIGTERM until it is continued;
    // end_disk must get it to end without hanging.
    nbd::hold_server(true);
    ASSERT_TRUE(wait_state(pid, 'T'));
    nbd::end_disk();
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
}

TEST_F(Disk, WhenWeDieWithoutEndingItAsAfterACrashOrOutOfMemoryQemuNbdEndsToo) {
    // This process takes in what is left of the one that dies, to see it end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The server's pid is known in the forked process alone, which sends it back through this pipe
    // before it dies.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t dying = ::fork();
    if (dying == 0) {
        std::string reason;
        const bool open = nbd::open_disk(image_, qcow2(), nbd::Access::Write, reason) == nbd::Outcome::Open;
        // -1 tells the parent that the open failed; its check for a pid above 0 then stops the
        // test.
        const pid_t server = open ? nbd::server_pid() : -1;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &server, sizeof server);
        ::_exit(1);  // no atexit, no clean-up: as the out-of-memory end leaves
    }
    ::close(report[1]);
    pid_t server = -1;
    // Our copy of the write end is closed by now, so if the child dies without writing, this read
    // returns 0 and does not wait for ever.
    ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    ::close(report[0]);
    ASSERT_GT(server, 0);
    // Once this returns the process is gone and the server has passed to us, so waiting for the
    // server can begin.
    ASSERT_EQ(::waitpid(dying, nullptr, 0), dying);
    int status = 0;
    // The wait has an end because a server that lives on is the very failure looked for, and a
    // plain waitpid would hang on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(server, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // Before the ASSERT, which leaves the test at once: a server that did live on is not left
    // running on a directory about to be removed.
    if (ended == 0) ::kill(server, SIGKILL);
    ASSERT_EQ(ended, server) << "qemu-nbd outlived the process that started it";
    EXPECT_EQ(sh("qemu-img check -q " + image_), "");
}

}  // namespace
