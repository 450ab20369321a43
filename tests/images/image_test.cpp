// TARN.EXE inside disk images made by the real tools: found, read and saved
// in one 512-byte run; the save refused when what led to the block changed
// or when another program has the image.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "colorblock/colorblock.h"
#include "images/in_use.h"
#include "tests/support/disk_images.h"
#include "tests/support/fixtures.h"

namespace {

using diskimages::entry_of;
using diskimages::Kind;

class Images : public fixtures::BlockDir {
protected:
    std::string image() const { return path("d.img"); }
    // The file steps on IMAGE::inner (IMAGE alone when `inner` is empty); what they printed.
    std::string load(const std::string& inner) {
        tarn_where_ = inner.empty() ? colorblock::Where{colorblock::Where::File, image(), ""}
                               : colorblock::Where{colorblock::Where::InImage, image(), inner.substr(2)};
        return BlockDir::load();
    }
    std::vector<std::uint8_t> image_bytes() const { return scratch::read_file(image()); }
    void write_image(const std::vector<std::uint8_t>& bytes) const {
        ASSERT_TRUE(sampletarn::write_file(image(), bytes));
    }
    // A save while qemu-io has the image.
    void qemu_holds(bool read_only);
};

TEST_F(Images, EveryKindIsFoundByNameAndBySearchAndSavedInOneBlock) {
    int build = 0;
    for (const Kind& kind : diskimages::kinds()) {
        build = build % 4 + 1;
        colorblock::reset();
        ASSERT_EQ(diskimages::make(dir_, kind, build), "") << kind.name;
        const auto before = image_bytes();
        for (const std::string& inner : {std::string(kind.path), std::string()}) {
            colorblock::reset();
            EXPECT_EQ(load(inner), "") << kind.name;
            ASSERT_TRUE(loaded_) << kind.name << ": " << refusal_.reason;
            EXPECT_EQ(TarnVersion, build) << kind.name;
            EXPECT_EQ(fp->inner, kind.path) << kind.name;
            EXPECT_EQ(blkf_attr | blkb_attr, 0x5F) << kind.name;
            // What leads to the file and its blocks, never the whole image.
            EXPECT_LE(fp->disk.image_bytes_read(), 256u * 1024) << kind.name;
            colorblock::close_tarn();
        }
        colorblock::reset();
        load(kind.path);
        blkf_attr = 0x01;
        EXPECT_EQ(save(), "") << kind.name;
        EXPECT_TRUE(written_) << kind.name;
        auto expected = sampletarn::make(sampletarn::Options{build});
        expected[sampletarn::color_offset(build, 0)] = 0x51;
        const std::string dos_path = std::string(kind.path).substr(kind.path[2] == '/' ? 2 : 4);
        EXPECT_EQ(diskimages::copy_out(dir_, kind, dos_path), expected) << kind.name;
        EXPECT_EQ(diskimages::fsck(dir_, kind), "") << kind.name;
        EXPECT_EQ(diskimages::one_block_changed(before, image_bytes()), "") << kind.name;
        EXPECT_NE(image_bytes(), before) << kind.name;
    }
}

TEST_F(Images, TheFileStopsAtItsSizeInsideItsLastCluster) {
    // A file that ends inside the color block: the block is short, as for a
    // plain file of that length, whatever the cluster's slack holds.
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_TRUE(sampletarn::write_file(path("t.exe"), sampletarn::make(sampletarn::Options{1, sampletarn::kSampleColors, 79 * 512 + 100})));
    ASSERT_EQ(diskimages::sh(dir_, std::string("rm -f d.img; ") +
                                       "mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN;"
                                       " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE"),
              "");
    const auto before = image_bytes();
    EXPECT_EQ(load(floppy.path), "eof reached\n");
    EXPECT_EQ(TarnVersion, 1);
    EXPECT_FALSE(fp->block_whole);
    EXPECT_EQ(save(), "TARN.EXE not saved: its color block could not be read whole\n");
    EXPECT_EQ(image_bytes(), before);
}

TEST_F(Images, ASaveIsRefusedWhenWhatLedToTheBlockChangedSinceStartUp) {
    struct Case {
        const char* what;
        diskimages::KindIndex kind;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    // Each change touches a different step on the way from the start of the image to the color
    // block. It is made after the load and before the save, so only a second look at that step can
    // notice it.
    const Case cases[] = {
        {"the partition entry", diskimages::kMbrDisk, [](auto& b) { b[446] = 0x80; }},
        {"the start of the one partition", diskimages::kOnePartition, [](auto& b) { b[446 + 8] += 1; }},
        {"the boot sector's serial number", diskimages::kFloppy, [](auto& b) { b[39] ^= 0xFF; }},
        {"a FAT entry of the chain", diskimages::kFloppy,
         [](auto& b) {
             // TARN.EXE's first cluster points elsewhere (a FAT12 entry, in the first FAT).
             const std::size_t entry = entry_of(b, "TARN    EXE");
             // A directory entry keeps the low half of the first cluster in bytes 26 and 27, low
             // byte first.
             const unsigned cluster = b[entry + 26] | b[entry + 27] << 8;
             b[512 + cluster * 3 / 2] ^= 0x01;
         }},
        {"the file's date in its directory entry", diskimages::kFloppy,
         [](auto& b) { b[entry_of(b, "TARN    EXE") + 24] ^= 0x01; }},
        {"a folder's entry on the path", diskimages::kFloppy, [](auto& b) { b[entry_of(b, "BIN        ") + 22] ^= 0x01; }},
        {"the color block", diskimages::kFloppy,
         [](auto& b) {
             for (std::size_t at = 0; at + 4 <= b.size(); ++at)
                 if (b[at] == 0x5F && b[at + 2] == 0x4F && b[at + 4] == 0x1E) b[at + 1] ^= 0x01;
         }},
    };
    for (const Case& c : cases) {
        colorblock::reset();
        const Kind& kind = diskimages::kinds()[c.kind];
        ASSERT_EQ(diskimages::make(dir_, kind, 1), "") << c.what;
        load(kind.path);
        ASSERT_TRUE(loaded_) << c.what;
        // Read back after the load, so the change is laid over exactly what the program saw.
        auto changed = image_bytes();
        c.change(changed);
        write_image(changed);
        blkf_attr = 0x01;
        EXPECT_EQ(save(), "TARN.EXE not saved: it was changed on disk since Huemark read it\n") << c.what;
        // Compared with the changed image, not the first one: a refused save must leave the other
        // program's change in place.
        EXPECT_EQ(image_bytes(), changed) << c.what;
    }
}

TEST_F(Images, ALongNameLeftBehindByARenameIsNotTheFilesName) {
    // A DOS program renamed Tarn.exe to OLDTARN.EXE in its short entry alone:
    // the long name before it no longer matches that entry's checksum.
    ASSERT_TRUE(sampletarn::write_file(path("t.exe"), sampletarn::make(sampletarn::Options{1})));
    ASSERT_TRUE(sampletarn::write_file(path("old.exe"), sampletarn::make(sampletarn::Options{2})));
    ASSERT_EQ(diskimages::sh(dir_, "rm -f d.img; mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN;"
                                   " mcopy -i d.img old.exe ::/Tarn.exe; mcopy -i d.img t.exe ::/TARN/TARN.EXE"),
              "");
    auto bytes = image_bytes();
    const std::size_t entry = entry_of(bytes, "TARN    EXE");
    ASSERT_GE(entry, 32u);
    ASSERT_EQ(bytes[entry - 32 + 11], 0x0F) << "mcopy gave Tarn.exe no long name";
    std::memcpy(&bytes[entry], "OLDTARN EXE", 11);
    write_image(bytes);

    struct Case {
        const char* inner;  // "" searches
        int build;          // 0: not found
        const char* found;
    };
    const Case cases[] = {
        {"", 1, "::/TARN/TARN.EXE"},
        {"::/OLDTARN.EXE", 2, "::/OLDTARN.EXE"},
        {"::/Tarn.exe", 0, ""},
    };
    for (const Case& c : cases) {
        colorblock::reset();
        load(c.inner);
        EXPECT_EQ(loaded_, c.build != 0) << c.inner << ": " << refusal_.reason;
        if (c.build == 0) {
            EXPECT_EQ(refusal_.reason, "no such file in this image") << c.inner;
        }
        if (!loaded_) continue;
        EXPECT_EQ(fp->inner, c.found) << c.inner;
        EXPECT_EQ(TarnVersion, c.build) << c.inner;
        colorblock::close_tarn();
    }
    EXPECT_TRUE(image_bytes() == bytes);
}

// A lock of `type` on one byte of `img`, taken with `command` (F_SETLK or F_OFD_SETLK).
bool record_lock(const std::string& img, int command, short type, off_t at) {
    const int fd = ::open(img.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fd >= 0 && ::fcntl(fd, command, &lock) == 0;
}

// A look that finds no process at all, as when /proc shows none of the
// holder's (another user's, or under hidepid): the record-lock probe alone
// can tell. Debian keeps /nonexistent from ever existing.
constexpr const char* kProcHidden = "/nonexistent";

TEST_F(Images, ASaveIsRefusedWhileAnotherProgramHasTheImage) {
    const std::string img = path("d.img");
    // How the holder is named when /proc hides it: by the pid its POSIX lock
    // gives, or not at all; what holds no record lock only /proc shows.
    enum class Hidden { OnlyProcShowsIt, ByPid, Unnamed, NotInUse };
    struct Case {
        const char* what;
        std::function<bool()> hold;
        bool in_use;
        Hidden hidden;
    };
    const Case cases[] = {
        {"open for writing", [img] { return ::open(img.c_str(), O_RDWR) >= 0; }, true, Hidden::OnlyProcShowsIt},
        {"open for writing only", [img] { return ::open(img.c_str(), O_WRONLY) >= 0; }, true, Hidden::OnlyProcShowsIt},
        {"an flock", [img] {
             const int fd = ::open(img.c_str(), O_RDONLY);
             return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
         }, true, Hidden::OnlyProcShowsIt},
        {"a POSIX read lock", [img] { return record_lock(img, F_SETLK, F_RDLCK, 100); }, true, Hidden::ByPid},
        {"a POSIX write lock", [img] { return record_lock(img, F_SETLK, F_WRLCK, 0); }, true, Hidden::ByPid},
        {"an open file description read lock", [img] { return record_lock(img, F_OFD_SETLK, F_RDLCK, 200); }, true,
         Hidden::Unnamed},
        {"open for reading alone", [img] { return ::open(img.c_str(), O_RDONLY) >= 0; }, false, Hidden::NotInUse},
    };
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    for (const Case& c : cases) {
        for (const bool before_start_up : {false, true}) {
            for (const bool proc_hidden : {false, true}) {
                if (proc_hidden && c.hidden == Hidden::OnlyProcShowsIt) continue;
                SCOPED_TRACE(std::string(c.what) + (before_start_up ? ", held before start-up" : ", held after it") +
                             (proc_hidden ? ", /proc hidden" : ""));
                proc_ = proc_hidden ? kProcHidden : colorblock::OpenOptions{}.proc;
                colorblock::reset();
                ASSERT_EQ(diskimages::make(dir_, floppy, 1), "") << c.what;
                const auto before = image_bytes();
                std::unique_ptr<diskimages::Holder> holder;
                if (before_start_up) holder = std::make_unique<diskimages::Holder>(c.hold);
                load(floppy.path);
                ASSERT_TRUE(loaded_) << c.what;
                const std::string at_start = fp->disk.held_at_start();
                if (!before_start_up) holder = std::make_unique<diskimages::Holder>(c.hold);
                ASSERT_TRUE(holder->held()) << c.what;
                blkf_attr = 0x01;
                const std::string said = save();
                std::string named = holder->named();
                if (proc_hidden)
                    named = c.hidden == Hidden::ByPid ? "a program (pid " + std::to_string(holder->pid()) + ")"
                                                      : "another program";
                // The look at start-up names the holder as the save does.
                EXPECT_EQ(at_start, before_start_up && c.in_use ? named : "") << c.what;
                if (c.in_use) {
                    EXPECT_EQ(said, "TARN.EXE not saved: the image is in use by " + named + "\n") << c.what;
                    EXPECT_EQ(image_bytes(), before) << c.what;
                } else {
                    EXPECT_EQ(said, "") << c.what;
                    EXPECT_TRUE(written_) << c.what;
                }
            }
        }
    }
}

TEST_F(Images, AnotherHuemarkNotYetMarkedGoesByItsName) {
    // A program with the image open for writing and no mark on it, as another
    // Huemark is between its open and its mark: called huemark, it is no
    // holder; called anything else, it is.
    const std::string img = path("d.img");
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    for (const char* name : {"huemark", "sleep"}) {
        SCOPED_TRACE(name);
        colorblock::reset();
        ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
        const auto before = image_bytes();
        load(floppy.path);
        ASSERT_TRUE(loaded_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 3, img.c_str(), O_RDWR, 0);
        char* const argv[] = {const_cast<char*>(name), const_cast<char*>("600"), nullptr};
        pid_t pid = -1;
        // It returns once sleep runs, its descriptor open.
        const int spawned = ::posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        blkf_attr = 0x01;
        const std::string said = save();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (std::string(name) == "huemark") {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(written_);
        } else {
            EXPECT_EQ(said, "TARN.EXE not saved: the image is in use by sleep (pid " + std::to_string(pid) + ")\n");
            EXPECT_EQ(image_bytes(), before);
        }
    }
}

TEST_F(Images, QemusOwnLockKeepsTheSaveOff) {
    // Read-only, QEMU holds the image through its locks alone.
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "read-write");
        // A failed ASSERT inside qemu_holds returns from that call alone, so the second mode is
        // still tried.
        qemu_holds(read_only);
    }
}

void Images::qemu_holds(bool read_only) {
    colorblock::reset();
    const Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 2), "");
    const auto before = image_bytes();
    load(floppy.path);
    ASSERT_TRUE(loaded_);
    // Started after the load, so the image was free at start-up and the save itself has to find
    // the lock.
    diskimages::QemuHolder qemu(image(), "raw", read_only);
    ASSERT_TRUE(qemu.held()) << "qemu-io did not lock the image";
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: the image is in use by qemu-io (pid " + std::to_string(qemu.pid()) + ")\n");
    // QEMU is ended before the bytes are compared, so the image is looked at once nobody holds it.
    qemu.end();
    EXPECT_EQ(image_bytes(), before);
}

}  // namespace

namespace {

// Counts calls across the whole program, so a test must set it to 0 before it installs the
// function below.
int writes_seen = 0;
// The first write moves half the block, the next one fails: a save cut
// short, then the put-back of those bytes.
ssize_t half_then_failing_write(int fd, const void* from, std::size_t bytes) {
    // Really writes the first half and returns that shorter count, as a system write may; the
    // caller has to come back for the rest, and that second call meets the error.
    if (++writes_seen == 1) return colorblock::real_file_ops.write(fd, from, bytes / 2);
    if (writes_seen == 2) {
        errno = ENOSPC;
        return -1;
    }
    return colorblock::real_file_ops.write(fd, from, bytes);
}

TEST_F(Images, AFailedWriteIsPutBackAtTheSamePlaceOfTheImage) {
    const Kind& fragmented = diskimages::kinds()[diskimages::kFragmented];
    ASSERT_EQ(diskimages::make(dir_, fragmented, 3), "");
    const auto before = image_bytes();
    writes_seen = 0;
    file_ops_.write = half_then_failing_write;
    load(fragmented.path);
    ASSERT_TRUE(loaded_) << refusal_.reason;
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: write error: no space left on device\n");
    EXPECT_EQ(writes_seen, 3);  // half the block, the failure, the half put back
    EXPECT_EQ(image_bytes(), before);
}

}  // namespace
