// The qemu-nbd child and its connection, against images qemu-img makes and
// qemu-io reads back: formats told apart, reads and the one write, QEMU's
// lock, missing tools, and the child ended and reaped however it goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nbd/nbd_disk.h"
#include "tests/support/disk_images.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

namespace {

using processes::shell_failure;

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

class Disk : public scratch::Folder {
protected:
    Disk() : scratch::Folder("nbd") {}
    void SetUp() override {
        scratch::Folder::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        image_ = dir_ + "/d.qcow2";
        ASSERT_EQ(shell_failure("cd " + dir_ + " && qemu-img create -q -f qcow2 d.qcow2 4M && qemu-io -f qcow2 -c 'write -q -P 0x5a 1024 512' d.qcow2"), "");
    }
    void TearDown() override {
        nbd::end_disk();
        for (const int fd : fds_) ::close(fd);
        nbd::library_file = "libnbd.so.0";
        nbd::server_program = "qemu-nbd";
        holder_.reset();
        scratch::Folder::TearDown();
    }
    const nbd::Format& qcow2() { return *nbd::format_of(head_of(image_).data(), 512); }
    // The image at `path`, opened as the program opens it, through qemu-nbd.
    nbd::Outcome open(const std::string& path, nbd::Access access, std::string& reason,
                      std::vector<nbd::ChainFile>* files = nullptr) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            reason = "the test could not open " + path;
            return nbd::Outcome::Refused;
        }
        fds_.push_back(fd);
        const auto head = head_of(path);
        const nbd::Format* format = nbd::format_of(head.data(), head.size());
        return nbd::open_disk(fd, path, format != nullptr ? *format : qcow2(), access, reason, files, answer_ms_);
    }
    // qemu-io keeps the image open read-write, with QEMU's locks, until killed.
    void hold_image() {
        holder_ = std::make_unique<diskimages::QemuHolder>(image_, "qcow2");
        ASSERT_TRUE(holder_->held()) << "qemu-io did not lock the image";
    }
    std::string image_;
    std::vector<int> fds_;
    std::unique_ptr<diskimages::QemuHolder> holder_;
    int answer_ms_ = nbd::kAnswerMs;  // how long open() lets qemu-nbd take to greet and answer
};

TEST(Formats, EachOfQemusFormatsIsToldByItsFirstBytesAndNothingElseIs) {
    const std::string dir = scratch::make_folder("fmt");
    ASSERT_FALSE(dir.empty());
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
        const std::string make = c.create[0] == '!' ? std::string(c.create + 1)
                                                    : std::string("qemu-img create -q -f ") + c.create + " x 1M";
        ASSERT_EQ(shell_failure("cd " + dir + " && rm -f x x-flat.vmdk && " + make), "") << c.create;
        const auto head = head_of(dir + "/x");
        const nbd::Format* f = nbd::format_of(head.data(), head.size());
        if (c.driver == nullptr) {
            EXPECT_EQ(f, nullptr) << c.create;
        } else {
            ASSERT_NE(f, nullptr) << c.create;
            EXPECT_STREQ(f->driver, c.driver) << c.create;
        }
    }
    scratch::remove_folder(dir);
}

TEST_F(Disk, ReadsAndTheOneWriteGoThroughQemuAndTheChildEndsCleanly) {
    std::string reason;
    ASSERT_EQ(open(image_, nbd::Access::Read, reason), nbd::Outcome::Open) << reason;
    EXPECT_TRUE(nbd::library_loaded());
    EXPECT_EQ(nbd::disk_size(), 4u << 20);
    const pid_t pid = nbd::server_pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::getpgid(pid), pid) << "qemu-nbd has a process group of its own";

    const std::uint64_t read_before = nbd::disk_bytes_read();
    std::uint8_t block[512];
    ASSERT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    EXPECT_EQ(nbd::disk_bytes_read() - read_before, 512u);
    for (std::uint8_t b : block) ASSERT_EQ(b, 0x5a);
    // Read-only: the write is refused by qemu-nbd, and nothing reaches the image.
    EXPECT_FALSE(nbd::write_at(1024, block, sizeof block, reason));
    ASSERT_TRUE(nbd::close_disk(reason)) << reason;
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";

    ASSERT_EQ(open(image_, nbd::Access::Write, reason), nbd::Outcome::Open) << reason;
    const std::uint64_t written_before = nbd::disk_bytes_written();
    std::memset(block, 0x33, sizeof block);
    ASSERT_TRUE(nbd::write_at(2048, block, sizeof block, reason)) << reason;
    ASSERT_TRUE(nbd::flush(reason)) << reason;
    ASSERT_TRUE(nbd::close_disk(reason)) << reason;
    EXPECT_EQ(nbd::disk_bytes_written() - written_before, 512u);
    EXPECT_EQ(shell_failure("qemu-io -f qcow2 -c 'read -q -P 0x33 2048 512' -c 'read -q -P 0x5a 1024 512' " + image_), "");
    EXPECT_EQ(shell_failure("qemu-img check -q " + image_), "");
}

// A system error in starting qemu-nbd reads as every other one in a line:
// "too many open files", not strerror's "Too many open files".
TEST_F(Disk, NoDescriptorLeftForTheSocketIsSaidInTheWordsOfASystemError) {
    const processes::Ran ran = processes::run_in_child([&] {
        std::string reason;
        // libnbd loaded, the image open and its format known; then every descriptor taken.
        const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || open(image_, nbd::Access::Read, reason) != nbd::Outcome::Open || !nbd::close_disk(reason))
            return 2;
        const nbd::Format& format = qcow2();
        std::vector<int> taken;
        for (int more; (more = ::dup(0)) >= 0;) taken.push_back(more);
        nbd::open_disk(fd, image_, format, nbd::Access::Read, reason);
        for (const int one : taken) ::close(one);
        return std::fputs(reason.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 3 : 0;
    });
    ASSERT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output, "no socket for qemu-nbd: too many open files");
}

TEST_F(Disk, WithoutLibnbdOrQemuNbdTheHintIsGivenAndABrokenLibnbdIsNamedAndNothingRuns) {
    // A file that is no library at all, where libnbd is looked for.
    const std::string garbage = dir_ + "/libnbd.so.0";
    std::ofstream(garbage) << "not a shared object\n";
    const std::string hint = "a qcow2 image; install qemu-utils and libnbd0 to reach inside it";
    const struct {
        std::string library;  // "" keeps libnbd
        const char* program;
        nbd::Outcome outcome;
        std::string said;     // the reason; after a '*', its end
    } cases[] = {
        {"libnbd-not-installed.so.0", "qemu-nbd", nbd::Outcome::Missing, hint},
        {"", "qemu-nbd-not-installed", nbd::Outcome::Missing, hint},
        // A library that is not libnbd, and a broken one: the loader's own words.
        {"libm.so.6", "qemu-nbd", nbd::Outcome::Refused, "*libm.so.6: undefined symbol: nbd_create"},
        {garbage, "qemu-nbd", nbd::Outcome::Refused, "libnbd cannot be loaded: " + garbage + ": file too short"},
    };
    for (const auto& c : cases) {
        if (!c.library.empty()) nbd::library_file = c.library.c_str();
        nbd::server_program = c.program;
        std::string reason;
        EXPECT_EQ(open(image_, nbd::Access::Read, reason), c.outcome) << c.library << c.program;
        if (c.said[0] == '*') {
            EXPECT_EQ(reason.rfind("libnbd cannot be loaded: /", 0), 0u) << reason;
            EXPECT_EQ(reason.substr(reason.size() - std::min(reason.size(), c.said.size() - 1)), c.said.substr(1));
        } else {
            EXPECT_EQ(reason, c.said) << c.library << c.program;
        }
        EXPECT_EQ(nbd::server_pid(), -1);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child";
        nbd::library_file = "libnbd.so.0";
        nbd::server_program = "qemu-nbd";
    }
}

TEST_F(Disk, QemusLockRefusesAReadAndTheWriteButNotASharedRead) {
    ASSERT_NO_FATAL_FAILURE(hold_image());
    std::string reason;
    for (const nbd::Access access : {nbd::Access::Read, nbd::Access::Write}) {
        EXPECT_EQ(open(image_, access, reason), nbd::Outcome::Locked);
        EXPECT_EQ(reason, "the image is in use by QEMU");
        EXPECT_EQ(nbd::server_pid(), -1) << "reaped";
    }
    ASSERT_EQ(open(image_, nbd::Access::SharedRead, reason), nbd::Outcome::Open) << reason;
    std::uint8_t block[512];
    EXPECT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    EXPECT_EQ(block[0], 0x5a);
    EXPECT_TRUE(nbd::close_disk(reason)) << reason;
}

TEST_F(Disk, WhatQemuRefusesComesWithQemusReasonAndNoChildStays) {
    // A header flipped: the cluster size's bits, then the version.
    const struct {
        long at;
        const char* bytes;
        const char* said;
    } cases[] = {{23, "\\377", "QEMU cannot open it: Unsupported cluster size: 2^255"},
                 {4, "\\0\\0\\0\\11", "QEMU cannot open it: Unsupported qcow2 version 9"}};
    for (const auto& c : cases) {
        ASSERT_EQ(shell_failure("cd " + dir_ + " && qemu-img create -q -f qcow2 d.qcow2 4M && printf '" + c.bytes +
                     "' | dd of=d.qcow2 bs=1 seek=" + std::to_string(c.at) + " conv=notrunc status=none"),
                  "");
        std::string reason;
        EXPECT_EQ(open(image_, nbd::Access::Read, reason), nbd::Outcome::Refused);
        EXPECT_EQ(reason, c.said);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left";
    }
    // A name with a comma is a name, not QEMU options.
    ASSERT_EQ(shell_failure("cd " + dir_ + " && qemu-img create -q -f qcow2 'a,driver=raw.qcow2' 1M"), "");
    std::string reason;
    EXPECT_EQ(open(dir_ + "/a,driver=raw.qcow2", nbd::Access::Read, reason), nbd::Outcome::Open)
        << reason;
    EXPECT_EQ(nbd::disk_size(), 1u << 20);
}

TEST_F(Disk, AChainThatReachesBeyondPlainLocalFilesIsRefusedBeforeQemuNbdStarts) {
    // Where the network backings point, a listener that must see no connection.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string nbd_json = "json:{\"driver\":\"nbd\",\"host\":\"127.0.0.1\",\"port\":\"" + port + "\"}";
    const std::string flat = "qemu-img create -q -f vmdk -o subformat=monolithicFlat x.vmdk 4M && ";
    // {commands in dir_ making IMAGE, IMAGE, the refusal}; DIR stands for dir_.
    const struct {
        std::string make;
        std::string image;
        std::string said;
    } cases[] = {
        {"qemu-img create -q -f qcow2 -o data_file=DIR/victim.txt x.qcow2 4M", "x.qcow2",
         "it keeps its data in another file, 'DIR/victim.txt'; Huemark reads only images that hold their own data"},
        {"cd sub && qemu-img create -q -f qcow2 -o data_file=../victim.txt x.qcow2 4M", "sub/x.qcow2",
         "it keeps its data in another file, '../victim.txt'; Huemark reads only images that hold their own data"},
        // The incompatible feature bit alone, without the name's header extension.
        {"qemu-img create -q -f qcow2 x.qcow2 4M && printf '\\4' | dd of=x.qcow2 bs=1 seek=79 conv=notrunc status=none",
         "x.qcow2", "it keeps its data in another file; Huemark reads only images that hold their own data"},
        {"qemu-img create -q -f qcow2 -u -b nbd://127.0.0.1:" + port + " -F raw x.qcow2 4M", "x.qcow2",
         "it names the backing file 'nbd://127.0.0.1:" + port + "', which is not a local file; Huemark follows only local files"},
        {"qemu-img create -q -f qcow2 -u -b '" + nbd_json + "' -F raw x.qcow2 4M", "x.qcow2",
         "it names the backing file 'json:{\"driver\":\"nbd\",\"host\":\"127.0.0.1\",...', which is not a local file; "
         "Huemark follows only local files"},
        {"qemu-img create -q -f qcow2 -u -b 'json:{\"driver\":\"file\",\"filename\":\"/etc/passwd\"}' -F raw x.qcow2 4M",
         "x.qcow2",
         "it names the backing file 'json:{\"driver\":\"file\",\"filename\":\"/etc/p...', which is not a local file; "
         "Huemark follows only local files"},
        {"qemu-img create -q -f qed -u -b nbd://127.0.0.1:" + port + " -F raw x.qed 4M", "x.qed",
         "it names the backing file 'nbd://127.0.0.1:" + port + "', which is not a local file; Huemark follows only local files"},
        {"qemu-img create -q -f qcow2 x.qcow2 4M && qemu-img rebase -u -b x.qcow2 -F qcow2 x.qcow2", "x.qcow2",
         "it names the backing file 'x.qcow2', which leads back into its own chain"},
        {"qemu-img create -q -f qcow2 b.qcow2 4M && qemu-img create -q -f qcow2 -b b.qcow2 -F qcow2 x.qcow2 && "
         "qemu-img rebase -u -b x.qcow2 -F qcow2 b.qcow2", "x.qcow2",
         "its backing file 'b.qcow2' names the backing file 'x.qcow2', which leads back into its own chain"},
        {"qemu-img create -q -f qcow2 -u -b /dev/zero -F raw x.qcow2 4M", "x.qcow2",
         "it names the backing file '/dev/zero', which is not a regular file"},
        {"mkfifo p && qemu-img create -q -f qcow2 -u -b p -F raw x.qcow2 4M", "x.qcow2",
         "it names the backing file 'p', which is not a regular file"},
        {"qemu-img create -q -f qcow2 -u -b gone.img -F raw x.qcow2 4M", "x.qcow2",
         "it names the backing file 'gone.img', which cannot be opened: no such file"},
        {"qemu-img create -q -f qcow2 b.qcow2 4M && qemu-img create -q -f qcow2 -u -b b.qcow2 -F luks x.qcow2 4M",
         "x.qcow2", "it names the backing file 'b.qcow2' as a 'luks' image, a format Huemark does not read"},
        {"cd sub && " + flat + "sed -i 's|\"x-flat.vmdk\"|\"../victim.txt\"|' x.vmdk", "sub/x.vmdk",
         "it names the extent '../victim.txt', which is not in its own folder"},
        {flat + "sed -i 's|\"x-flat.vmdk\"|\"DIR/x-flat.vmdk\"|' x.vmdk", "x.vmdk",
         "it names the extent 'DIR/x-flat.vmdk', which is not in its own folder"},
        // QEMU reads an extent's line on across a line break.
        {"cd sub && " + flat + "sed -i 's|^RW \\([0-9]*\\) FLAT \"x-flat.vmdk\"|RW\\n\\1 FLAT \"../victim.txt\"|' x.vmdk",
         "sub/x.vmdk", "it names the extent '../victim.txt', which is not in its own folder"},
        {"mkfifo p && " + flat + "sed -i 's|\"x-flat.vmdk\"|\"p\"|' x.vmdk", "x.vmdk",
         "it names the extent 'p', which is not a regular file"},
        {flat + "sed -i 's|\"x-flat.vmdk\"|\"x.vmdk\"|' x.vmdk", "x.vmdk",
         "it names the extent 'x.vmdk', which is a file of its chain already"},
    };
    for (const auto& c : cases) {
        auto with_dir = [&](std::string text) {
            for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir_);
            return text;
        };
        ASSERT_EQ(shell_failure("cd " + dir_ + " && rm -rf sub x.* b.qcow2 p && mkdir sub && (" + with_dir(c.make) +
                     ") && printf 'victim bytes' > victim.txt"), "") << c.make;
        std::string reason;
        EXPECT_EQ(open(dir_ + "/" + c.image, nbd::Access::Write, reason), nbd::Outcome::Refused) << c.make;
        EXPECT_EQ(reason, with_dir(c.said)) << c.make;
        EXPECT_EQ(nbd::server_pid(), -1) << c.make;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.make << ": no child was started";
        EXPECT_TRUE(scratch::read_text(dir_ + "/victim.txt") == "victim bytes") << c.make << ": the victim was written";
    }
    EXPECT_EQ(::accept(listener, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN) << "something connected to the listener";
    ::close(listener);
}

TEST_F(Disk, AChainOfSixteenBackingFilesIsReadAndOneMoreIsRefused) {
    ASSERT_EQ(shell_failure("cd " + dir_ + " && qemu-img create -q -f raw l0 4M && qemu-io -f raw -c 'write -q -P 0x42 0 512' l0 && "
                 "for i in $(seq 1 17); do qemu-img create -q -f qcow2 -b l$((i-1)) -F $([ $i = 1 ] && echo raw || echo qcow2) l$i; done"),
              "");
    std::string reason;
    std::vector<nbd::ChainFile> files;
    ASSERT_EQ(open(dir_ + "/l16", nbd::Access::Read, reason, &files), nbd::Outcome::Open) << reason;
    ASSERT_EQ(files.size(), 17u);
    EXPECT_STREQ(files[0].role, "image");
    struct stat bottom {};
    ASSERT_EQ(::stat((dir_ + "/l0").c_str(), &bottom), 0);
    EXPECT_EQ(files[16].inode, bottom.st_ino);
    EXPECT_STREQ(files[16].role, "backing file");
    std::uint8_t block[512];
    ASSERT_TRUE(nbd::read_at(0, block, sizeof block, reason)) << reason;
    EXPECT_EQ(block[511], 0x42) << "read from the last of the chain";
    ASSERT_TRUE(nbd::close_disk(reason)) << reason;
    EXPECT_EQ(open(dir_ + "/l17", nbd::Access::Read, reason), nbd::Outcome::Refused);
    EXPECT_EQ(reason, "its chain of backing files is longer than 16");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child was started";
}

TEST_F(Disk, QemuNbdOpensTheFilesThatWereCheckedNotTheirNames) {
    // The name now leads to another image, as after a swap behind our back:
    // the disk served is the one open on the descriptor.
    ASSERT_EQ(shell_failure("cd " + dir_ + " && qemu-img create -q -f qcow2 other.qcow2 1M"), "");
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fds_.push_back(fd);
    std::string reason;
    ASSERT_EQ(nbd::open_disk(fd, dir_ + "/other.qcow2", qcow2(), nbd::Access::Read, reason), nbd::Outcome::Open)
        << reason;
    EXPECT_EQ(nbd::disk_size(), 4u << 20);
    // qemu-nbd holds the image by a descriptor it was handed, and its command line names no file of ours.
    const std::string proc = "/proc/" + std::to_string(nbd::server_pid());
    const std::string args = scratch::read_text(proc + "/cmdline");
    EXPECT_EQ(args.find(dir_), std::string::npos) << args;
    EXPECT_NE(args.find("/dev/fd/4"), std::string::npos) << args;
    struct stat handed {}, image {};
    ASSERT_EQ(::stat((proc + "/fd/4").c_str(), &handed), 0);
    ASSERT_EQ(::stat(image_.c_str(), &image), 0);
    EXPECT_EQ(handed.st_ino, image.st_ino);
}

TEST_F(Disk, NoOtherProcessCanReachQemuNbdsListener) {
    // A stand-in that never greets keeps the listener waiting, and says which socket it was given.
    const std::string mute = dir_ + "/mute-nbd";
    std::ofstream(mute) << "#!/bin/sh\necho $$ $(readlink /proc/$$/fd/3) > " << dir_ << "/given.tmp\nmv " << dir_
                        << "/given.tmp " << dir_ << "/given\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    nbd::server_program = mute.c_str();
    answer_ms_ = 20000;
    std::string reason;
    nbd::Outcome outcome = nbd::Outcome::Open;
    std::thread opening([&] { outcome = open(image_, nbd::Access::Write, reason); });
    pid_t stand_in = -1;
    std::string given;
    for (int i = 0; i < 1000 && given.empty(); ++i) {
        std::ifstream(dir_ + "/given") >> stand_in >> given;
        if (given.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(given.rfind("socket:[", 0), 0u) << given;
    const std::string inode = given.substr(8, given.size() - 9);
    std::ifstream unix_sockets("/proc/net/unix");
    std::string line, socket_path;
    while (std::getline(unix_sockets, line))
        if (line.find(" " + inode + " ") != std::string::npos) socket_path = line.substr(line.rfind(' ') + 1);
    // A name in a folder of the run's own that only we may enter, and gone once we connected.
    ASSERT_EQ(socket_path[0], '/') << line;
    const std::string room = socket_path.substr(0, socket_path.rfind('/'));
    struct stat st {};
    ASSERT_EQ(::stat(room.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_NE(::lstat(socket_path.c_str(), &st), 0) << "the socket's name is still there";
    // Another process, ours and another user's (nobody), gets no connection.
    for (const uid_t as : {::geteuid(), static_cast<uid_t>(65534)}) {
        const processes::Ran other = processes::run_in_child([&] {
            if (as != ::geteuid() && (::setgid(65534) != 0 || ::setuid(as) != 0)) return 3;
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un to{};
            to.sun_family = AF_UNIX;
            std::strncpy(to.sun_path, socket_path.c_str(), sizeof to.sun_path - 1);
            return ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? 1 : 0;
        });
        EXPECT_EQ(other.status, 0) << "uid " << as << " connected";
    }
    ::kill(stand_in, SIGKILL);  // its end ends the wait for its greeting
    opening.join();
    EXPECT_EQ(outcome, nbd::Outcome::Refused);
    EXPECT_NE(::stat(room.c_str(), &st), 0) << "the run's folder is left behind";
}

TEST_F(Disk, AServerThatNeverAnswersIsNotWaitedForAndIsEnded) {
    // In qemu-nbd's place, a program that takes the socket and says nothing.
    const std::string mute = dir_ + "/mute-nbd";
    std::ofstream(mute) << "#!/bin/sh\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    nbd::server_program = mute.c_str();
    answer_ms_ = 300;
    std::string reason;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(open(image_, nbd::Access::Read, reason), nbd::Outcome::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(reason, "qemu-nbd did not answer within 0.30 s");
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left";
}

TEST_F(Disk, AQemuNbdStoppedAfterItsGreetingIsKilledAtEachCallsLimitAndTheImageIsUntouched) {
    const auto before = scratch::read_text(image_);
    for (const char* call : {"read", "write", "flush", "disconnect"}) {
        std::string reason;
        ASSERT_EQ(open(image_, nbd::Access::Write, reason), nbd::Outcome::Open) << reason;
        const pid_t pid = nbd::server_pid();
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(wait_state(pid, 'T')) << call;
        const int answer_ms = 300;
        std::uint8_t block[512];
        std::memset(block, 0x33, sizeof block);
        const std::string which = call;
        const bool done = which == "read"    ? nbd::read_at(1024, block, sizeof block, reason, answer_ms)
                          : which == "write" ? nbd::write_at(2048, block, sizeof block, reason, answer_ms)
                          : which == "flush" ? nbd::flush(reason, answer_ms)
                                             : nbd::close_disk(reason, answer_ms);
        EXPECT_FALSE(done) << call;
        EXPECT_EQ(reason, "qemu-nbd stopped answering") << call;
        EXPECT_FALSE(nbd::disk_open()) << call;
        EXPECT_EQ(nbd::server_pid(), -1) << call;
        EXPECT_EQ(::kill(pid, 0), -1) << call << ": reaped";
        EXPECT_FALSE(nbd::read_at(1024, block, sizeof block, reason)) << call;
        EXPECT_EQ(reason, "the image is not open") << call;
        EXPECT_TRUE(scratch::read_text(image_) == before) << call << ": the image was written";
    }
    EXPECT_EQ(shell_failure("qemu-img check -q " + image_), "");
}

TEST_F(Disk, QemuNbdKilledMidwayFailsTheReadAndIsReaped) {
    std::string reason;
    ASSERT_EQ(open(image_, nbd::Access::Write, reason), nbd::Outcome::Open) << reason;
    const pid_t pid = nbd::server_pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_state(pid, 'Z'));
    std::uint8_t block[512] = {};
    EXPECT_FALSE(nbd::read_at(0, block, sizeof block, reason));
    EXPECT_EQ(reason, "qemu-nbd was ended by signal 9");
    EXPECT_FALSE(nbd::write_at(0, block, sizeof block, reason));
    EXPECT_FALSE(nbd::close_disk(reason));
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
    EXPECT_EQ(shell_failure("qemu-io -f qcow2 -c 'read -q -P 0x5a 1024 512' " + image_), "");
}

TEST_F(Disk, TheChildStopsAndContinuesWithUsAndEndsEvenWhenStopped) {
    std::string reason;
    ASSERT_EQ(open(image_, nbd::Access::Read, reason), nbd::Outcome::Open) << reason;
    const pid_t pid = nbd::server_pid();
    nbd::hold_server(true);
    EXPECT_TRUE(wait_state(pid, 'T'));
    nbd::hold_server(false);
    EXPECT_TRUE(wait_state(pid, 'S'));
    std::uint8_t block[512];
    EXPECT_TRUE(nbd::read_at(1024, block, sizeof block, reason)) << reason;
    nbd::hold_server(true);
    ASSERT_TRUE(wait_state(pid, 'T'));
    nbd::end_disk();
    EXPECT_EQ(nbd::server_pid(), -1);
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
}

TEST_F(Disk, WhenWeDieWithoutEndingItAsAfterACrashOrOutOfMemoryQemuNbdEndsToo) {
    // This process takes in what is left of the one that dies, to see it end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t dying = ::fork();
    if (dying == 0) {
        std::string reason;
        const bool opened = open(image_, nbd::Access::Write, reason) == nbd::Outcome::Open;
        const pid_t server = opened ? nbd::server_pid() : -1;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &server, sizeof server);
        ::_exit(1);  // no atexit, no clean-up: as the out-of-memory end leaves
    }
    ::close(report[1]);
    pid_t server = -1;
    ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    ::close(report[0]);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::waitpid(dying, nullptr, 0), dying);
    const bool ended = processes::wait_for_exit(server, std::chrono::seconds(5)).has_value();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (!ended) ::kill(server, SIGKILL);
    ASSERT_TRUE(ended) << "qemu-nbd outlived the process that started it";
    EXPECT_EQ(shell_failure("qemu-img check -q " + image_), "");
}

// The rooms the runs made below a folder (as $TMPDIR), left there.
std::vector<std::string> rooms_in(const std::string& folder) {
    std::vector<std::string> rooms;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) rooms.push_back(entry.path().filename());
    return rooms;
}

TEST_F(Disk, WhenWeAreKilledWhileTheServerHasNotGreetedYetItEndsToo) {
    // A stand-in that never greets, and says once it runs; we are killed as we wait for it.
    // It says so by the shell's own write, in one: a child of its own (an mv) could outlive
    // it and, orphaned, be left to us as the subreaper.
    const std::string mute = dir_ + "/mute-nbd";
    std::ofstream(mute) << "#!/bin/sh\necho $$ > " << dir_ << "/running\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    // SIGKILL cannot be caught: the run's folder stays, in the scratch folder, which goes with
    // the test. SIGTERM, as a shell's kill sends, ends the run as its default does, without the folder.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        const std::string tmp = dir_ + "/tmp-" + std::to_string(signal);
        ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
        ::unlink((dir_ + "/running").c_str());
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const pid_t dying = ::fork();
        if (dying == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            nbd::server_program = mute.c_str();
            answer_ms_ = 600000;
            std::string reason;
            open(image_, nbd::Access::Read, reason);
            ::_exit(1);
        }
        pid_t stand_in = -1;
        for (int i = 0; i < 1000 && stand_in < 0; ++i) {
            std::ifstream(dir_ + "/running") >> stand_in;
            if (stand_in < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(stand_in, 0);
        EXPECT_EQ(rooms_in(tmp).size(), 1u) << "the run's folder, as the server starts";
        ASSERT_EQ(::kill(dying, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(dying, &status, 0), dying);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        // Left to us when the run could not reap it; else gone already.
        const bool ended = processes::wait_for_exit(stand_in, std::chrono::seconds(5)).has_value() ||
                           (::kill(stand_in, 0) == -1 && errno == ESRCH);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (!ended) ::kill(stand_in, SIGKILL);
        EXPECT_TRUE(ended) << "the server outlived the process that started it";
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child remains";
        if (signal == SIGTERM) {
            EXPECT_EQ(rooms_in(tmp), std::vector<std::string>{}) << "the run's folder is left behind";
        }
    }
}

volatile sig_atomic_t handled_term = 0;

TEST_F(Disk, ASignalWithAHandlerReachesItAsTheServerIsAwaitedAndTheWaitGoesOn) {
    // As on the screen, where the break keys set a flag: the handler has the signal, and the
    // open goes on as before, here until the server is given up on, without spinning on the
    // signal meanwhile.
    const std::string mute = dir_ + "/mute-nbd";
    std::ofstream(mute) << "#!/bin/sh\ntouch " << dir_ << "/running\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGTERM, [](int) { handled_term = 1; });
        nbd::server_program = mute.c_str();
        answer_ms_ = 1500;
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        const bool refused = open(image_, nbd::Access::Read, reason) == nbd::Outcome::Refused;
        const bool waited = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(1400);
        ::_exit(refused && waited && handled_term == 1 && reason.find("did not answer") != std::string::npos ? 0 : 3);
    }
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ + "/running"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    struct rusage used {};
    ASSERT_EQ(::wait4(child, &status, 0, &used), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const long cpu_ms = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000 +
                        (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
    EXPECT_LT(cpu_ms, 500) << "CPU spent while the server was awaited";
}

}  // namespace
