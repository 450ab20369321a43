// TARN.EXE on a block device: loop devices over images that mkfs.fat,
// sfdisk and mtools make, read, listed and saved as the images are, and the
// save refused while the device is held, read-only or not ours to open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/disk_images.h"
#include "tests/support/loop_device.h"
#include "tests/support/processes.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

// Runs the program in dir with args and no terminal. write_tarn is off, as in the fixture's own
// options, so the TARN.EXE a test works on is the one inside d.img or on the device.
PlainRun huemark(const std::string& dir, const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    options.write_tarn = false;
    return run_without_terminal(dir, options);
}

// A run's folder holding the kind's d.img and a theme that makes Text area
// White on Blue (0x1F in the image's TARN.EXE).
class Device : public ::testing::Test {
protected:
    // A skip returns from here before run_ is filled, and gtest then leaves the test body out, so
    // dir() and path() are not reached with run_ empty. The theme goes through a temporary stream,
    // closed at the end of its statement, so the file is whole before any run reads it.
    void SetUp() override {
        if (const std::string why = diskimages::loop_devices_unavailable(); !why.empty()) GTEST_SKIP() << why;
        RunOptions options;
        options.write_tarn = false;
        run_.emplace(options);
        std::ofstream(run_->path("t.theme")) << "Text area = White on Blue\n";
    }
    std::string dir() const { return run_->dir(); }
    std::string path(const std::string& name) const { return run_->path(name); }
    // diskimages::make answers with an empty string when it succeeds and otherwise with text,
    // which the assertion then prints. Calling it again in the same test makes d.img anew.
    void make(const diskimages::Kind& kind) { ASSERT_EQ(diskimages::make(dir(), kind, 1), ""); }

    std::optional<PtyRun> run_;
};

// What TARN.EXE must be, byte for byte, after t.theme is applied: the fresh sample with one color
// byte changed. In 0x1F the high digit 1 is the Blue background and the low digit F the White
// foreground. The build number 1 has to agree with the one make() passes.
std::vector<std::uint8_t> applied_sample() {
    auto expected = sampletarn::make(sampletarn::Options{1});
    expected[sampletarn::color_offset(1, 2)] = 0x1F;
    return expected;
}

// The image's own output is the reference: each kind is printed and listed as a file first, then
// attached and asked the same through the device. Only then is the theme applied, since that
// changes the image both are compared by.
TEST_F(Device, IsReadListedAndSavedAsItsImageIs) {
    for (const std::size_t index : {diskimages::kOnePartition, diskimages::kFragmented, diskimages::kFloppy}) {
        const diskimages::Kind& kind = diskimages::kinds()[index];
        SCOPED_TRACE(kind.name);
        make(kind);
        const PlainRun from_image = huemark(dir(), {"--print", "d.img"});
        const PlainRun listed_image = huemark(dir(), {"--ls", "d.img::"});
        ASSERT_EQ(from_image.exit.code, 0) << from_image.output;
        const auto before = scratch::read_file(path("d.img"));
        {
            // -P has the kernel look for partitions on the loop device. An empty path means that
            // none could be attached, and why_not() tells the reason.
            diskimages::LoopDevice loop(path("d.img"), "-P");
            ASSERT_NE(loop.path(), "") << loop.why_not();
            // The same theme, its first line naming the device in place of the image.
            const PlainRun printed = huemark(dir(), {"--print", loop.path()});
            EXPECT_EQ(printed.exit.code, 0) << printed.output;
            // Drops the first line, where the two outputs name different sources, and keeps the
            // rest from its newline on: "a\nb" gives "\nb". The text must hold a newline, as
            // substr throws when find comes back with npos.
            const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
            EXPECT_EQ(body(printed.output), body(from_image.output));
            // kind.path starts with "::", so a device /dev/loop0 with the path ::/TARN.EXE is
            // named /dev/loop0::/TARN.EXE.
            EXPECT_NE(printed.output.find(loop.path() + kind.path), std::string::npos) << printed.output;
            const PlainRun listed = huemark(dir(), {"--ls", loop.path() + "::"});
            EXPECT_EQ(listed.exit.code, 0) << listed.output;
            // Compared whole, unlike the printed theme: a listing must not differ at all between
            // image and device.
            EXPECT_EQ(listed.output, listed_image.output);
            const PlainRun named = huemark(dir(), {"--print", loop.path() + kind.path});
            EXPECT_EQ(body(named.output), body(from_image.output));

            const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
            EXPECT_EQ(apply.exit.code, 0) << apply.output;
            EXPECT_EQ(apply.output, "");
            EXPECT_EQ(huemark(dir(), {"--check", loop.path()}).exit.code, 0);
            // Detached before d.img is read again, so the comparison below sees the image after
            // the device has let go of it.
            ASSERT_EQ(loop.detach(), "");
        }
        const auto after = scratch::read_file(path("d.img"));
        // Needed beside the next check: one_block_changed also answers "" for two equal images, as
        // the failed pwrite64 case further down relies on, so it alone would not show that
        // anything was saved.
        EXPECT_NE(after, before);
        EXPECT_EQ(diskimages::one_block_changed(before, after), "");
        EXPECT_EQ(diskimages::fsck(dir(), kind), "");
        // substr(2) takes off the leading "::", so ::/TARN.EXE is asked for as /TARN.EXE.
        EXPECT_EQ(diskimages::copy_out(dir(), kind, std::string(kind.path).substr(2)), applied_sample());
    }
}

// The same save made by hand on the screen: the device is the only argument, one color is changed,
// and the save prompt is answered with y. The result is checked in the image once the device is
// detached.
TEST_F(Device, TheScreenNamesItsKindAndSavesOnIt) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    make(floppy);
    const auto before = scratch::read_file(path("d.img"));
    {
        diskimages::LoopDevice loop(path("d.img"));
        ASSERT_NE(loop.path(), "") << loop.why_not();
        RunOptions options;
        options.write_tarn = false;
        options.folder = dir();
        options.args = {loop.path()};
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
        EXPECT_NE(run.row_text(23).find("/BIN/TARN.EXE (block device)"), std::string::npos) << run.screen_text();
        ASSERT_TRUE(blue_blocked_text(run)) << run.screen_text();
        const auto exit = answer_save_prompt(run, "y");
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_EQ(exit->code, 0);
        ASSERT_EQ(loop.detach(), "");
    }
    auto expected = sampletarn::make(sampletarn::Options{1});
    // blue_blocked_text changes the foreground alone: the low digit becomes 1, Blue, and the high
    // digit 5 is the background left as it was. Entry 0 is Blocked text, where the theme's Text
    // area is entry 2.
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(dir(), floppy, "/TARN/BIN/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::one_block_changed(before, scratch::read_file(path("d.img"))), "");
}

// Here the program is given the partition's node and not the disk's, so it meets a FAT volume with
// no partition table before it. The output must still match that of the whole image.
TEST_F(Device, APartitionNodeIsAVolumeOfItsOwn) {
    const diskimages::Kind& kind = diskimages::kinds()[diskimages::kOnePartition];
    make(kind);
    const PlainRun from_image = huemark(dir(), {"--print", "d.img"});
    const auto before = scratch::read_file(path("d.img"));
    {
        diskimages::LoopDevice loop(path("d.img"), "-P");
        ASSERT_NE(loop.path(), "") << loop.why_not();
        const std::string partition = loop.path() + "p1";
        struct stat st {};
        // The node may appear a little after the device is attached, so it is waited for, at most
        // 50 times 10 ms, half a second. st starts zeroed and a failed stat leaves its mode 0,
        // which is no block device, so a node that never comes leads to the skip below.
        for (int tries = 0; tries < 50 && ::stat(partition.c_str(), &st) != 0; ++tries) ::usleep(10000);
        if (!S_ISBLK(st.st_mode)) GTEST_SKIP() << "the kernel makes no partition nodes of loop devices here";
        const PlainRun printed = huemark(dir(), {"--print", partition});
        EXPECT_EQ(printed.exit.code, 0) << printed.output;
        const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
        EXPECT_EQ(body(printed.output), body(from_image.output));
        const PlainRun apply = huemark(dir(), {"--apply", "t.theme", partition});
        EXPECT_EQ(apply.exit.code, 0) << apply.output;
        ASSERT_EQ(loop.detach(), "");
    }
    // The whole disk image is compared and not the partition alone, so a write at an offset
    // counted from the wrong start would show here.
    EXPECT_EQ(diskimages::one_block_changed(before, scratch::read_file(path("d.img"))), "");
    EXPECT_EQ(diskimages::copy_out(dir(), kind, "/TARN.EXE"), applied_sample());
}

TEST_F(Device, OfFourKilobyteSectorsOnlyTheColorBlockChanges) {
    const diskimages::Kind& kind = diskimages::kinds()[diskimages::kLargeSectors];
    make(kind);
    const auto before = scratch::read_file(path("d.img"));
    {
        // The sector size belongs to the loop device, not to the image file, so it has to be given
        // when attaching. A device of such sectors takes direct writes only in whole 4096-byte
        // units.
        diskimages::LoopDevice loop(path("d.img"), "--sector-size 4096");
        ASSERT_NE(loop.path(), "") << loop.why_not();
        const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
        EXPECT_EQ(apply.exit.code, 0) << apply.output;
        ASSERT_EQ(loop.detach(), "");
    }
    const auto after = scratch::read_file(path("d.img"));
    EXPECT_EQ(diskimages::one_block_changed(before, after), "");
    EXPECT_EQ(diskimages::copy_out(dir(), kind, "/TARN.EXE"), applied_sample());
}

TEST_F(Device, OfFourKilobyteSectorsHasItsPartitionTableInThem) {
    // sfdisk writes the table on the device itself, in its sectors; the FAT
    // of 4096-byte sectors is made apart and put in place at sector 256.
    const diskimages::Kind kind = {
        "MBR disk of 4096-byte sectors",
        "mkfs.fat -C -S 4096 p.img 8192; mcopy -i p.img t.exe ::/TARN.EXE; truncate -s 16M d.img", "::/TARN.EXE",
        256 * 4096, 16384};
    make(kind);
    // Declared outside the block because it is filled while the device is attached and compared
    // after the detach.
    std::vector<std::uint8_t> before;
    {
        diskimages::LoopDevice loop(path("d.img"), "--sector-size 4096");
        ASSERT_NE(loop.path(), "") << loop.why_not();
        // start=256 counts sectors of 4096 bytes, and dd's bs=4096 seek=256 reaches the same byte.
        // notrunc keeps dd from truncating its target, and fsync makes it flush the data before it
        // ends.
        ASSERT_EQ(diskimages::sh(dir(), "printf 'label: dos\\nstart=256, type=6\\n' | sfdisk -q " + loop.path() +
                                            " && dd if=p.img of=" + loop.path() +
                                            " bs=4096 seek=256 conv=notrunc,fsync status=none"),
                  "");
        // Taken from the device after the table and the volume are in place, so that the later
        // comparison measures the apply alone and not the setup.
        before = scratch::read_file(loop.path());
        const PlainRun listed = huemark(dir(), {"--ls", loop.path() + "::"});
        EXPECT_EQ(listed.output, "TARN.EXE\n");
        const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
        EXPECT_EQ(apply.exit.code, 0) << apply.output;
        ASSERT_EQ(loop.detach(), "");
    }
    const auto after = scratch::read_file(path("d.img"));
    // One side was read from the device and the other from the file. 16 MiB is a whole number of
    // 4096-byte sectors, so the device cuts nothing off the end and the sizes must agree.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(diskimages::one_block_changed(before, after), "");
    EXPECT_EQ(diskimages::copy_out(dir(), kind, "/TARN.EXE"), applied_sample());
    EXPECT_EQ(diskimages::fsck(dir(), kind), "");
}

TEST_F(Device, AWriteOrFlushThatFailsIsSaidAndAFailedWriteLeavesItAsItWas) {
    const std::string strace = on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    // strace may be installed and still be refused the right to trace, as in some containers, so
    // it is tried on a harmless command first.
    if (processes::run_shell("strace -o /dev/null true").status != 0) GTEST_SKIP() << "strace cannot trace here";
    struct Case {
        const char* call;
        const char* said;
        bool unchanged;  // a flush that failed may have let the block through
    };
    for (const Case& c : {Case{"pwrite64", "TARN.EXE not saved: write error: input/output error\n", true},
                          Case{"fsync", "error syncing TARN.EXE: input/output error\n", false}}) {
        SCOPED_TRACE(c.call);
        make(diskimages::kinds()[diskimages::kFloppy]);
        const auto before = scratch::read_file(path("d.img"));
        diskimages::LoopDevice loop(path("d.img"));
        ASSERT_NE(loop.path(), "") << loop.why_not();
        // Only the device's calls are traced, so only they fail: the history's go through.
        RunOptions traced;
        traced.write_tarn = false;
        traced.program = strace;
        // -P limits tracing to calls that touch the device, and inject makes the chosen call
        // return EIO instead of being carried out. -f follows child processes, while -qq and -o
        // /dev/null keep strace's own words out of the output compared below.
        traced.args = {"-f", "-qq", "-o", "/dev/null", "-P", loop.path(), "-e", std::string("trace=") + c.call,
                       "-e", std::string("inject=") + c.call + ":error=EIO", huemark_path(), "--apply", "t.theme",
                       loop.path()};
        const char* asan = std::getenv("ASAN_OPTIONS");  // LeakSanitizer cannot run under ptrace
        // detect_leaks=0 is put after any options already set, so theirs are kept and this one,
        // read last, wins: "a=1" becomes "a=1:detect_leaks=0".
        traced.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                      "detect_leaks=0"};
        const PlainRun applied = run_without_terminal(dir(), traced);
        EXPECT_EQ(applied.exit.code, 1);
        // rfind with position 0 can match only at the start, so this asks that the output begin
        // with the message; more may follow it.
        EXPECT_EQ(applied.output.rfind(c.said, 0), 0u) << applied.output;
        ASSERT_EQ(loop.detach(), "");
        const auto after = scratch::read_file(path("d.img"));
        if (c.unchanged) {
            EXPECT_EQ(after, before);
        }
        // Holds in both cases: with fsync failing the block may or may not have changed, but
        // nothing outside it may have.
        EXPECT_EQ(diskimages::one_block_changed(before, after), "");
    }
}

// What the card holds is refused naming the device, as its image's is named.
TEST_F(Device, ItsReasonsNameTheDevice) {
    // An empty floppy of 1440 KiB, made here instead of by make(), since the test needs a readable
    // volume with no TARN.EXE on it.
    ASSERT_EQ(diskimages::sh(dir(), "mkfs.fat -C d.img 1440"), "");
    diskimages::LoopDevice loop(path("d.img"));
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const PlainRun printed = huemark(dir(), {"--print", loop.path()});
    EXPECT_EQ(printed.exit.code, 1);
    EXPECT_EQ(printed.output, "huemark: " + loop.path() + ": no TARN.EXE on this device\n");
    const PlainRun listed = huemark(dir(), {"--ls", loop.path() + "::/NOPE"});
    EXPECT_EQ(listed.exit.code, 1);
    EXPECT_EQ(listed.output, "huemark: " + loop.path() + "::/NOPE: no such folder on this device\n");
    ASSERT_EQ(loop.detach(), "");
}

TEST_F(Device, HeldByAnotherProgramIsSaidAtOnceAndTheSaveRefusedWithItsPid) {
    make(diskimages::kinds()[diskimages::kFloppy]);
    const auto before = scratch::read_file(path("d.img"));
    diskimages::LoopDevice loop(path("d.img"));
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const std::string device = loop.path();
    {
        // No other test's losetup, which opens every loop device for a moment, is seen meanwhile.
        diskimages::LosetupHeldOff no_losetup;
        // O_EXCL without O_CREAT asks the kernel for a block device exclusively, and fails if
        // another has claimed it so. The descriptor is deliberately kept nowhere: it stays open,
        // and the claim with it, until the holder ends.
        diskimages::Holder holder([&] { return ::open(device.c_str(), O_RDWR | O_EXCL | O_CLOEXEC) >= 0; });
        ASSERT_TRUE(holder.held());
        // Looking never asks for the device alone, and warns of the program that has it.
        const PlainRun printed = huemark(dir(), {"--print", device});
        EXPECT_EQ(printed.exit.code, 0);
        EXPECT_NE(printed.output.find(": the device is in use by " + holder.named() + "; what was read may be stale\n"),
                  std::string::npos)
            << printed.output;
        {
            // The screen says so on its foot line from the start.
            RunOptions options;
            options.write_tarn = false;
            options.folder = dir();
            options.args = {device};
            PtyRun run(options);
            run.start();
            ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
            EXPECT_NE(run.row_text(23).find(" - IN USE by " + holder.named()), std::string::npos) << run.screen_text();
            // The answer is n, so the screen leaves without a save and the device is as it was for
            // the apply that follows.
            const auto exit = answer_save_prompt(run, "n");
            ASSERT_TRUE(exit.has_value()) << run.screen_text();
            EXPECT_EQ(exit->code, 0);
        }
        const PlainRun apply = huemark(dir(), {"--apply", "t.theme", device});
        EXPECT_EQ(apply.exit.code, 1);
        EXPECT_NE(apply.output.find("TARN.EXE not saved: the device is in use by"), std::string::npos)
            << apply.output;
        EXPECT_NE(apply.output.find("(pid " + std::to_string(holder.pid()) + ")"), std::string::npos) << apply.output;
    }
    // Comes after the inner block, whose end has let go of both the holder and the hold on
    // losetup.
    ASSERT_EQ(loop.detach(), "");
    EXPECT_EQ(scratch::read_file(path("d.img")), before);
}

TEST_F(Device, ReadOnlyIsRefusedAsSuch) {
    make(diskimages::kinds()[diskimages::kFloppy]);
    const auto before = scratch::read_file(path("d.img"));
    // -r attaches the device read-only, so the kernel refuses writes to it whoever asks, root
    // included.
    diskimages::LoopDevice loop(path("d.img"), "-r");
    ASSERT_NE(loop.path(), "") << loop.why_not();
    EXPECT_EQ(huemark(dir(), {"--print", loop.path()}).exit.code, 0);
    const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
    EXPECT_EQ(apply.exit.code, 1);
    // A write-protect switch can be moved: the colors are kept for later.
    EXPECT_EQ(apply.output.rfind("TARN.EXE not saved: the device is read-only\nYour colors are kept; ", 0), 0u)
        << apply.output;
    ASSERT_EQ(loop.detach(), "");
    EXPECT_EQ(scratch::read_file(path("d.img")), before);
}

TEST_F(Device, MountedIsRefusedNamingTheMountPoint) {
    make(diskimages::kinds()[diskimages::kFloppy]);
    diskimages::LoopDevice loop(path("d.img"));
    ASSERT_NE(loop.path(), "") << loop.why_not();
    ::mkdir(path("mnt").c_str(), 0700);
    // Mounted read-only, which is still enough for the device to count as in use. A kernel without
    // vfat, or a user who may not mount, makes this a skip and not a failure.
    if (processes::run_shell("mount -t vfat -o ro " + loop.path() + " " + path("mnt") + " 2>&1").status != 0)
        GTEST_SKIP() << "a FAT file system cannot be mounted here";
    const auto before = scratch::read_file(path("d.img"));
    // Read while mounted: said at once, not at the save alone.
    const PlainRun printed = huemark(dir(), {"--print", loop.path()});
    const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
    // Unmounted before any result is checked, so that a failed check cannot leave the mount
    // behind, and the device can be detached.
    processes::run_shell("umount " + path("mnt"));
    EXPECT_EQ(printed.exit.code, 0);
    EXPECT_NE(printed.output.find(": the device is in use by the mount of " + loop.path() + " on " + path("mnt") +
                                  "; what was read may be stale\n"),
              std::string::npos)
        << printed.output;
    EXPECT_EQ(apply.exit.code, 1);
    EXPECT_EQ(apply.output.rfind("TARN.EXE not saved: the device is in use: " + loop.path() + " is mounted on " +
                                     path("mnt") + "\n",
                                 0),
              0u)
        << apply.output;
    ASSERT_EQ(loop.detach(), "");
    EXPECT_EQ(scratch::read_file(path("d.img")), before);
}

// A node of the loop device in `dir`, of `mode`: a second name for it.
std::string second_node(const std::string& device, const std::string& dir, mode_t mode) {
    struct stat st {};
    // An empty string stands for any failure, here and below, and the callers assert against it.
    if (::stat(device.c_str(), &st) != 0) return "";
    const std::string node = dir + "/card";
    // A node is tied to its device by the number in st_rdev, not by its name, so this one opens
    // the same loop device. mknod's mode is cut down by the umask, hence the chmod that sets it
    // exactly. mknod fails if the name exists, so a caller removes the node before asking for
    // another in the same folder.
    if (::mknod(node.c_str(), S_IFBLK | mode, st.st_rdev) != 0 || ::chmod(node.c_str(), mode) != 0) return "";
    return node;
}

TEST_F(Device, ThatTheUserMayNotOpenGivesOneLineOfWhatToDo) {
    make(diskimages::kinds()[diskimages::kFloppy]);
    const auto before = scratch::read_file(path("d.img"));
    diskimages::LoopDevice loop(path("d.img"));
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const group* disk = ::getgrnam("disk");
    if (disk == nullptr) GTEST_SKIP() << "no group disk here";
    // getgrnam returns storage that a later group lookup may overwrite, so the name and the number
    // are copied at once.
    const std::string g = disk->gr_name;
    const gid_t disk_gid = disk->gr_gid;
    // A folder an unprivileged user may enter, its history folder theirs.
    char folder[] = "/tmp/huemark-device-XXXXXX";
    // mkdtemp writes the final name into the array and makes the folder with mode 0700, which the
    // unprivileged user could not enter; the chmod after it opens the way.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::chmod(folder, 0755);
    const std::string state = std::string(folder) + "/state";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    // 65534 is the user and group the runs below change to with setpriv, so the history can be
    // written there.
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    std::ofstream(std::string(folder) + "/t.theme") << "Text area = White on Blue\n";
    struct Case {
        mode_t mode;
        const char* groups;  // setpriv's: none, or the group disk
        const char* run;
        std::string said;
    };
    // Kept in a variable of its own because the case below stores only a pointer to its
    // characters.
    const std::string in_disk = "--groups=" + std::to_string(disk_gid);
    const Case cases[] = {
        // The node root's and the group disk's, as udev leaves a disk; one of no mode at all.
        {0660, "--clear-groups", "--print card",
         "cannot open TARN.EXE file\nhuemark: card: permission denied: the device belongs to root, group " + g +
             ", mode 0660; run it with sudo, or join the group " + g + "\n"},
        {0000, "--clear-groups", "--print card",
         "cannot open TARN.EXE file\nhuemark: card: permission denied: the device belongs to root, group " + g +
             ", mode 0000; run it with sudo\n"},
        // One the group may read and not write: looked at, its save refused.
        {0640, in_disk.c_str(), "--apply t.theme card",
         "TARN.EXE not saved: permission denied: the device belongs to root, group " + g +
             ", mode 0640; run it with sudo\n"},
    };
    // The advice follows from the mode. At 0660 joining the group would give both rights, so it is
    // offered; at 0000 the group has none and at 0640 no right to write, so only sudo is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const std::string node = second_node(loop.path(), folder, c.mode);
        ASSERT_NE(node, "");
        // Owner and group are set outright, as the message checked below quotes both.
        ASSERT_EQ(::chown(node.c_str(), 0, disk_gid), 0);
        // setpriv changes user and groups for this one command, while the test keeps the rights it
        // needs to make and remove nodes. XDG_STATE_HOME leads the history to the folder that user
        // owns.
        const processes::Ran ran = processes::run_shell(
            "cd " + std::string(folder) + " && XDG_STATE_HOME=" + state + " setpriv --reuid=65534 --regid=65534 " +
            c.groups + " " + huemark_path() + " " + c.run + " 2>&1");
        ::unlink(node.c_str());
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.output.substr(0, c.said.size()), c.said) << ran.output;
    }
    processes::run_shell("rm -rf " + std::string(folder));
    ASSERT_EQ(loop.detach(), "");
    EXPECT_EQ(scratch::read_file(path("d.img")), before);
}

// The save is made under the loop device's path, then looked up and undone under a second node's.
// It works only if the history knows a device by something other than the name it was given.
TEST_F(Device, AnUndoFindsItsSaveByAnotherNameOfTheDevice) {
    make(diskimages::kinds()[diskimages::kFloppy]);
    const auto before = scratch::read_file(path("d.img"));
    diskimages::LoopDevice loop(path("d.img"));
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const PlainRun apply = huemark(dir(), {"--apply", "t.theme", loop.path()});
    ASSERT_EQ(apply.exit.code, 0) << apply.output;
    const std::string node = second_node(loop.path(), dir(), 0600);
    ASSERT_NE(node, "");
    const PlainRun history = huemark(dir(), {"--history", node});
    EXPECT_EQ(history.exit.code, 0) << history.output;
    EXPECT_NE(history.output.find("Text area"), std::string::npos) << history.output;
    const PlainRun undo = huemark(dir(), {"--undo", node});
    EXPECT_EQ(undo.exit.code, 0) << undo.output;
    ::unlink(node.c_str());
    ASSERT_EQ(loop.detach(), "");
    // The undo must bring back the whole image byte for byte, not the color alone.
    EXPECT_EQ(scratch::read_file(path("d.img")), before);
}

}  // namespace
}  // namespace e2e
