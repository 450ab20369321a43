// TARN.EXE inside images of QEMU's formats, made by qemu-img convert from
// the raw images mkfs.fat, sfdisk and mtools build: found and saved through
// qemu-nbd in one 512-byte run that QEMU's own check, mtools and fsck.fat
// find sound; a backing file never written; read sharing the image with a
// VM, a save refused while one has it (or writes the backing file), naming
// it, and put right when qemu-nbd dies under it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "nbd/nbd_disk.h"
#include "tests/support/disk_images.h"
#include "tests/support/fixtures.h"

namespace {

using diskimages::Kind;

// Ends (or stops) our qemu-nbd with `kill_with`, as the block is about to be written.
int kill_with = 0;
void kill_qemu_nbd() {
    for (const pid_t pid : diskimages::qemu_nbd_children()) {
        ::kill(pid, kill_with);
        // Ended (or stopped) before the write is tried, and left for the program to reap.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, (kill_with == SIGSTOP ? WSTOPPED : WEXITED) | WNOWAIT);
    }
}

// How the save's qemu-nbd holds the file of inode `backing_inode`: "read-only",
// "writable", or "" when it does not, seen as the block is about to be written.
ino_t backing_inode = 0;
std::string backing_held;
void look_at_backing() {
    for (const pid_t pid : diskimages::qemu_nbd_children()) {
        const std::string proc = "/proc/" + std::to_string(pid);
        for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd")) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) != 0 || st.st_ino != backing_inode) continue;
            std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
            std::string key, flags;
            while (info >> key >> flags && key != "flags:") {
            }
            const bool writable = (std::stol(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY;
            if (backing_held.empty() || writable) backing_held = writable ? "writable" : "read-only";
        }
    }
}

class QemuImages : public fixtures::BlockDir {
protected:
    void TearDown() override {
        holder_.reset();
        nbd::server_program = "qemu-nbd";
        BlockDir::TearDown();
    }
    std::string image() const { return path("d.img"); }
    std::string load(const std::string& inner, bool read_only = false) {
        colorblock::reset();
        read_only_ = read_only;
        tarn_where_ = inner.empty() ? colorblock::Where{colorblock::Where::File, image(), ""}
                               : colorblock::Where{colorblock::Where::InImage, image(), inner.substr(2)};
        return BlockDir::load();
    }
    std::vector<std::uint8_t> image_bytes() const { return scratch::read_file(image()); }
    // qemu-io has the image open read-write, with QEMU's locks, until the test ends.
    void hold(const char* format) {
        holder_ = std::make_unique<diskimages::QemuHolder>(image(), format);
        ASSERT_TRUE(holder_->held()) << "qemu-io did not lock the image";
    }
    std::unique_ptr<diskimages::QemuHolder> holder_;
};

TEST_F(QemuImages, EveryFormatIsFoundReadAndSavedInOneBlockThatQemuMtoolsAndFsckFindSound) {
    const char* const titles[] = {"qcow2 image", "dynamic VHD", "VMDK image", "VDI image",
                                  "VHDX image",  "QED image",   "Parallels image"};
    int build = 0;
    for (const diskimages::KindIndex k : {diskimages::kFloppy, diskimages::kMbrDisk}) {
        const Kind& kind = diskimages::kinds()[k];
        for (std::size_t f = 0; f < diskimages::qemu_formats().size(); ++f) {
            const char* format = diskimages::qemu_formats()[f];
            // Partitions are the FAT layer's; the two formats emulators make most stand for all here.
            if (k == diskimages::kMbrDisk && f > 1) break;
            const std::string what = std::string(kind.name) + ", " + format;
            build = build % 4 + 1;
            ASSERT_EQ(diskimages::make(dir_, kind, build), "") << what;
            const auto raw_before = image_bytes();
            ASSERT_EQ(diskimages::to_format(dir_, format), "") << what;
            const auto before = image_bytes();
            for (const std::string& inner : {std::string(kind.path), std::string()}) {
                EXPECT_EQ(load(inner), "") << what;
                ASSERT_TRUE(loaded_) << what << ": " << refusal_.reason;
                EXPECT_EQ(TarnVersion, build) << what;
                EXPECT_EQ(fp->inner, kind.path) << what;
                EXPECT_EQ(fp->format, titles[f]) << what;
                EXPECT_EQ(fp->disk.held_at_start(), "") << what;
                EXPECT_EQ(blkf_attr | blkb_attr, 0x5F) << what;
                EXPECT_LE(fp->disk.image_bytes_read(), 256u * 1024) << what;
                EXPECT_EQ(diskimages::qemu_nbd_children().size(), 1u) << what << ": one qemu-nbd while it is open";
                colorblock::close_tarn();
                EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u) << what << ": ended and reaped";
            }
            EXPECT_EQ(image_bytes(), before) << what << ": reading wrote nothing";
            load(kind.path);
            blkf_attr = 0x01;
            EXPECT_EQ(save(), "") << what;
            EXPECT_TRUE(written_) << what;
            EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u) << what;
            ASSERT_EQ(diskimages::checked_back_to_raw(dir_, format), "") << what;
            auto expected = sampletarn::make(sampletarn::Options{build});
            expected[sampletarn::color_offset(build, 0)] = 0x51;
            const std::string dos_path = std::string(kind.path).substr(kind.path[2] == '/' ? 2 : 4);
            EXPECT_EQ(diskimages::copy_out(dir_, kind, dos_path), expected) << what;
            EXPECT_EQ(diskimages::fsck(dir_, kind), "") << what;
            // A dynamic VHD's disk is rounded up to whole cylinders; what it adds reads as zeros.
            auto raw_after = image_bytes();
            if (raw_after.size() > raw_before.size()) {
                EXPECT_EQ(std::count(raw_after.begin() + static_cast<long>(raw_before.size()), raw_after.end(), 0),
                          static_cast<long>(raw_after.size() - raw_before.size())) << what;
                EXPECT_STREQ(format, "vpc");
                raw_after.resize(raw_before.size());
            }
            EXPECT_EQ(diskimages::one_block_changed(raw_before, raw_after), "") << what;
        }
    }
}

// A search through more folders than a reader reads one by one goes
// through its runs: raw or through qemu-nbd, it finds the file as a short
// one does, and what led to it is kept for the save, which writes one block.
TEST_F(QemuImages, ASearchThroughManyFoldersFindsTheFileAndTheSaveWritesOneBlock) {
    std::string commands = "mkfs.fat -C -F 16 d.img 16384; mmd -i d.img";
    for (int d = 1; d <= 40; ++d) commands += " ::/D" + std::to_string(d);
    commands += "; mmd -i d.img";
    for (int d = 1; d <= 40; ++d)
        for (int s = 1; s <= 3; ++s) commands += " ::/D" + std::to_string(d) + "/S" + std::to_string(s);
    commands += "; mmd -i d.img ::/D40/S3/T; mcopy -i d.img t.exe ::/D40/S3/T/TARN.EXE";
    const Kind tree{"161 folders", commands.c_str(), "::/D40/S3/T/TARN.EXE", 0, 0};
    for (const char* format : {"raw", "qcow2"}) {
        const bool qemu = std::string(format) != "raw";
        ASSERT_EQ(diskimages::make(dir_, tree, 2), "") << format;
        const auto raw_before = image_bytes();
        if (qemu) {
            ASSERT_EQ(diskimages::to_format(dir_, format), "") << format;
        }
        EXPECT_EQ(load(""), "") << format;
        ASSERT_TRUE(loaded_) << format << ": " << refusal_.reason;
        EXPECT_EQ(fp->inner, tree.path) << format;
        EXPECT_EQ(TarnVersion, 2) << format;
        blkf_attr = 0x01;
        EXPECT_EQ(save(), "") << format;
        EXPECT_TRUE(written_) << format;
        if (qemu) {
            ASSERT_EQ(diskimages::checked_back_to_raw(dir_, format), "") << format;
        }
        auto expected = sampletarn::make(sampletarn::Options{2});
        expected[sampletarn::color_offset(2, 0)] = 0x51;
        EXPECT_EQ(diskimages::copy_out(dir_, tree, "/D40/S3/T/TARN.EXE"), expected) << format;
        EXPECT_EQ(diskimages::one_block_changed(raw_before, image_bytes()), "") << format;
    }
}

TEST_F(QemuImages, AnImageRefusedAfterQemuOpenedItLeavesNoQemuNbd) {
    const struct {
        const char* make;
        const char* inner;
        const char* reason;
    } cases[] = {
        {"qemu-img create -q -f qcow2 d.img 4M", "", "a qcow2 image without a FAT file system or partition table"},
        {"mkfs.fat -C f.img 1440; qemu-img convert -f raw -O vdi f.img d.img", "", "no TARN.EXE in this image"},
        {"mkfs.fat -C f.img 1440; qemu-img convert -f raw -O vhdx f.img d.img", "::/NOT/HERE.EXE", "no such file in this image"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(diskimages::sh(dir_, std::string("rm -f d.img f.img; ") + c.make), "") << c.make;
        load(c.inner);
        EXPECT_FALSE(loaded_) << c.make;
        EXPECT_EQ(refusal_.reason, c.reason) << c.make;
        EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u) << c.make;
    }
}

TEST_F(QemuImages, ASaveGoesIntoTheTopImageAndTheBackingFileStaysByteForByte) {
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 3), "");
    ASSERT_EQ(diskimages::sh(dir_, "mv d.img base.img; qemu-img create -q -f qcow2 -b base.img -F raw d.img"), "");
    const auto base = scratch::read_file(path("base.img"));
    struct stat st {};
    ASSERT_EQ(::stat(path("base.img").c_str(), &st), 0);
    backing_inode = st.st_ino;
    backing_held.clear();
    load(floppy.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    EXPECT_EQ(blkf_attr | blkb_attr, 0x5F);
    blkf_attr = 0x01;
    EXPECT_EQ(save(look_at_backing), "");
    EXPECT_TRUE(written_);
    EXPECT_EQ(backing_held, "read-only") << "the save's qemu-nbd could write the backing file";
    EXPECT_EQ(scratch::read_file(path("base.img")), base);
    ASSERT_EQ(diskimages::checked_back_to_raw(dir_, "qcow2"), "");
    auto expected = sampletarn::make(sampletarn::Options{3});
    expected[sampletarn::color_offset(3, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(dir_, floppy, "/TARN/BIN/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::one_block_changed(base, image_bytes()), "");
}

TEST_F(QemuImages, UnderQemusLockTheSaveIsRefusedNamingTheHolderAndTheReadOnlyRunsStillRead) {
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 2), "");
    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    ASSERT_NO_FATAL_FAILURE(hold("qcow2"));
    const std::string named = "qemu-io (pid " + std::to_string(holder_->pid()) + ")";
    EXPECT_EQ(load(floppy.path, true), "");
    ASSERT_TRUE(loaded_) << refusal_.reason;
    EXPECT_EQ(fp->disk.held_at_start(), named);
    EXPECT_EQ(blkf_attr | blkb_attr, 0x5F);
    colorblock::close_tarn();

    const auto before = image_bytes();
    EXPECT_EQ(load(floppy.path), "");
    ASSERT_TRUE(loaded_) << refusal_.reason;
    EXPECT_EQ(fp->disk.held_at_start(), named);
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by " + named + "\n");
    EXPECT_FALSE(written_);
    EXPECT_TRUE(save_failed_);
    EXPECT_EQ(image_bytes(), before);
    EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
}

TEST_F(QemuImages, WhileARunHasTheImageOpenQemuCanStillTakeItForWritingAndTheSaveIsThenRefused) {
    // Looking never keeps a VM from starting: the screen's run and a
    // read-only one alike read beside it. The VM that started meanwhile
    // keeps the save off, named.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 2), "");
    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    for (const bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "a run that may save");
        EXPECT_EQ(load(floppy.path, read_only), "");
        ASSERT_TRUE(loaded_) << refusal_.reason;
        EXPECT_EQ(fp->disk.held_at_start(), "");
        EXPECT_EQ(diskimages::qemu_nbd_children().size(), 1u);
        EXPECT_EQ(diskimages::sh(dir_, "qemu-io -f qcow2 -c info d.img >/dev/null"), "");
        if (read_only) {
            colorblock::close_tarn();
            continue;
        }
        const auto before = image_bytes();
        ASSERT_NO_FATAL_FAILURE(hold("qcow2"));
        blkf_attr = 0x01;
        EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by qemu-io (pid " + std::to_string(holder_->pid()) + ")\n");
        EXPECT_FALSE(written_);
        EXPECT_EQ(image_bytes(), before);
        EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
    }
}

TEST_F(QemuImages, AnEmulatorWithoutQemusLocksThatHasTheImageOpenKeepsTheSaveOffToo) {
    // 86Box or DOSBox-X: a dynamic VHD open for writing, no lock taken.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 4), "");
    ASSERT_EQ(diskimages::to_format(dir_, "vpc"), "");
    const std::string img = image();
    const auto before = image_bytes();
    load(floppy.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    EXPECT_EQ(fp->disk.held_at_start(), "");
    diskimages::Holder emulator([img] { return ::open(img.c_str(), O_RDWR) >= 0; });
    ASSERT_TRUE(emulator.held());
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by " + emulator.named() + "\n");
    EXPECT_FALSE(written_);
    EXPECT_EQ(image_bytes(), before);
    EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
}

TEST_F(QemuImages, QemuNbdDyingUnderTheSaveLeavesTheImageAsItWasAndSaysSo) {
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    answer_ms_ = 300;
    for (const int sig : {SIGKILL, SIGTERM, SIGSTOP}) {
        ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
        const auto raw_before = image_bytes();
        ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
        load(floppy.path);
        ASSERT_TRUE(loaded_) << refusal_.reason;
        blkf_attr = 0x01;
        kill_with = sig;
        // Killed, it is named by its signal; a SIGTERM lets it end as after a disconnect, with libnbd's words.
        const std::string said = save(kill_qemu_nbd);
        // Stopped, it is not waited for past the limit of an answer.
        if (sig == SIGKILL) EXPECT_EQ(said, "TARN.EXE not saved: write error: qemu-nbd was ended by signal 9\n");
        else if (sig == SIGSTOP) EXPECT_EQ(said, "TARN.EXE not saved: write error: qemu-nbd stopped answering\n");
        else EXPECT_EQ(said.rfind("TARN.EXE not saved: write error: qemu-nbd ended: nbd_", 0), 0u) << said;
        EXPECT_FALSE(written_);
        EXPECT_TRUE(save_failed_);
        EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
        ASSERT_EQ(diskimages::checked_back_to_raw(dir_, "qcow2"), "") << sig;
        EXPECT_EQ(image_bytes(), raw_before) << sig;
    }
}

TEST_F(QemuImages, TheMediumCountsWhatWentThroughEachOfItsQemuNbdsAndARawImageNothing) {
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 2), "");
    load(floppy.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    EXPECT_EQ(fp->disk.served_bytes().read, 0u);
    EXPECT_EQ(fp->disk.served_bytes().written, 0u);
    colorblock::close_tarn();

    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    load(floppy.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    // The reading qemu-nbd's, all of it: the structures on the way and the
    // blocks of TARN.EXE the build test reads.
    const colorblock::ServedBytes read = fp->disk.served_bytes();
    EXPECT_EQ(read.read, nbd::disk_bytes_read());
    EXPECT_GT(read.read, 0u);
    EXPECT_LE(read.read, 256u * 1024);
    EXPECT_EQ(read.written, 0u);
    blkf_attr = 0x01;
    testing::internal::CaptureStdout();
    Save_Colors();
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(fp->written) << said;
    // The save's own qemu-nbd, which reads the structures again, counted on top of the reading one's.
    const colorblock::ServedBytes saved = fp->disk.served_bytes();
    EXPECT_GT(nbd::disk_bytes_read(), 0u);
    EXPECT_EQ(saved.read, read.read + nbd::disk_bytes_read());
    EXPECT_EQ(saved.written, 512u);
    EXPECT_EQ(nbd::disk_bytes_written(), 512u);
    colorblock::close_tarn();
}

TEST_F(QemuImages, TheAnswerTimeTheOpenIsGivenIsQemuNbdsToGreet) {
    // In qemu-nbd's place, a program that takes the socket and says nothing.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    const std::string mute = path("mute-nbd");
    std::ofstream(mute) << "#!/bin/sh\nexec sleep 600\n";
    ASSERT_EQ(::chmod(mute.c_str(), 0755), 0);
    nbd::server_program = mute.c_str();
    answer_ms_ = 300;
    const auto before = image_bytes();
    load(floppy.path);
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(refusal_.reason, "qemu-nbd did not answer within 0.30 s");
    EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
    EXPECT_EQ(image_bytes(), before);
}

TEST_F(QemuImages, AnOverlaysBackingFileOpenForWritingHoldsItAndOneReadBesideItDoesNot) {
    // A program that writes the backing file changes what the overlay
    // shows: it is named, at start-up and at the save. A VM on another
    // overlay of it reads it alone, with QEMU's read locks, and keeps nothing off.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    const std::string base = path("base.img");
    const struct {
        const char* what;
        std::function<bool()> hold;
        bool holds;
    } cases[] = {
        {"open for writing", [base] { return ::open(base.c_str(), O_RDWR) >= 0; }, true},
        {"read with a lock", [base] {
             const int fd = ::open(base.c_str(), O_RDONLY);
             struct flock lock {};
             lock.l_type = F_RDLCK;
             lock.l_start = 100;
             lock.l_len = 1;
             return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(diskimages::make(dir_, floppy, 3), "");
        ASSERT_EQ(diskimages::sh(dir_, "mv d.img base.img; qemu-img create -q -f qcow2 -b base.img -F raw d.img"), "");
        const auto before = image_bytes();
        diskimages::Holder other(c.hold);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(load(floppy.path), "");
        ASSERT_TRUE(loaded_) << refusal_.reason;
        EXPECT_EQ(fp->disk.held_at_start(), c.holds ? other.named() : "");
        blkf_attr = 0x01;
        if (c.holds) {
            EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by " + other.named() + "\n");
            EXPECT_EQ(image_bytes(), before);
        } else {
            EXPECT_EQ(save(), "");
            EXPECT_TRUE(written_);
        }
        colorblock::close_tarn();
    }
}

TEST_F(QemuImages, QemusLockWithNoProcessSeenIsQemu) {
    // The look sees no one, as when QEMU took the image just after it, or
    // /proc hides the VM (another user's, hidepid) and only its unnamed lock
    // is seen: QEMU's lock alone says QEMU, at start-up and at the save, and
    // the run reads on beside it.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 2), "");
    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    ASSERT_NO_FATAL_FAILURE(hold("qcow2"));
    // No look at all, and one through a folder that shows no process.
    for (const char* const proc : {static_cast<const char*>(nullptr), "/nonexistent"}) {
        proc_ = proc;
        const auto before = image_bytes();
        EXPECT_EQ(load(floppy.path), "");
        ASSERT_TRUE(loaded_) << refusal_.reason;
        EXPECT_EQ(fp->disk.held_at_start(), "QEMU");
        EXPECT_EQ(blkf_attr | blkb_attr, 0x5F);
        blkf_attr = 0x01;
        EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by QEMU\n");
        EXPECT_EQ(image_bytes(), before);
        colorblock::close_tarn();
    }
}

TEST_F(QemuImages, AQcow2ResizedBetweenTheReadAndTheSaveIsNotWritten) {
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 3), "");
    ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    load(floppy.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    // The reading qemu-nbd ended, so that qemu-img may take the image: grown, every byte read stays where it was.
    nbd::end_disk();
    ASSERT_EQ(diskimages::sh(dir_, "qemu-img resize -q -f qcow2 d.img +1M"), "");
    const auto before = image_bytes();
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: it was changed on disk since Huemark read it\n");
    EXPECT_FALSE(written_);
    EXPECT_EQ(image_bytes(), before);
    EXPECT_EQ(diskimages::qemu_nbd_children().size(), 0u);
}

}  // namespace
