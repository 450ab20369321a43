// Disk images made by the real tools (mkfs.fat, sfdisk, mtools, qemu-img),
// each holding a sample TARN.EXE, and the tools' own readings of them.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace diskimages {

// Runs a shell command in `dir`; "" when it succeeded, else its output.
std::string sh(const std::string& dir, const std::string& command);
// A word in single quotes, as the shell reads it back whole.
std::string quoted(const std::string& word);

// One kind of image: the commands that make `d.img` from the sample `t.exe`
// in the current folder, where TARN.EXE lands, and where its file system is.
struct Kind {
    const char* name;
    const char* make;
    const char* path;           // IMAGE::PATH as Huemark names it
    std::uint64_t fs_offset;    // bytes before the file system that holds it
    std::uint64_t fs_sectors;   // its length, for fsck.fat on a copy of it; 0: the whole image
};
// FAT12 floppies, FAT16 and FAT32 superfloppies, an MBR disk with the file
// in a logical partition, one with a single partition, and a fixed VHD;
// nested, long-named and fragmented places among them, volumes at the
// cluster counts where the FAT type changes, a file in the last cluster
// and deleted entries before it.
const std::vector<Kind>& kinds();
// Their places in kinds().
enum KindIndex : std::size_t {
    kFloppy, kSmallFloppy, kPastFiller, kFragmented, kFat32, kMbrDisk, kLargeSectors, kFixedVhd,
    kOnePartition, kMostFat12, kFewestFat16, kMostFat16, kFewestFat32, kFilledFloppy, kDeletedEntries
};

// Makes the kind's d.img in `dir` with a sample of `build`; "" or what failed.
std::string make(const std::string& dir, const Kind& kind, int build);
// The file at `path` ("/TARN/TARN.EXE") as mtools copies it out.
std::vector<std::uint8_t> copy_out(const std::string& dir, const Kind& kind, const std::string& path);
// "" when fsck.fat -n finds the file system clean, else its report.
std::string fsck(const std::string& dir, const Kind& kind);
// Where the directory entry named `name` (11 bytes, as FAT holds it) is in
// the image's bytes; a test failure, and 0, when there is none.
inline std::size_t entry_of(const std::vector<std::uint8_t>& bytes, const char* name) {
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (std::memcmp(&bytes[at], name, 11) == 0) return at;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}
// Makes `dir`/d.img a FAT16 file system of 32 MiB in which `levels` folders
// lie each in the one above, each the only entry of its parent, nothing
// else; "" or what failed.
std::string make_deep_folders(const std::string& dir, unsigned levels);
// "" when `after` differs from `before` only inside one 512-byte run at a
// 512-aligned offset (or not at all), else where it differs.
std::string one_block_changed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after);

// QEMU's formats Huemark reaches through qemu-nbd, as qemu-img names them.
const std::vector<const char*>& qemu_formats();
// d.img in `dir`, raw, made into an image of QEMU's `format` in its place; "" or what failed.
std::string to_format(const std::string& dir, const char* format);
// d.img of QEMU's `format` checked by qemu-img check (where the format has
// checks) and made raw again in its place, for mtools and fsck.fat; "" or what failed.
std::string checked_back_to_raw(const std::string& dir, const char* format);
// The qemu-nbd processes that are children of this one.
std::vector<pid_t> qemu_nbd_children();

// Another process that holds the image as `hold` leaves it (an open
// descriptor, a lock), until the Holder is gone. It closes the program's
// own descriptor of the image first, as a program of its own would not have it.
class Holder {
public:
    explicit Holder(const std::function<bool()>& hold);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // How a save names it: "PROGRAM (pid N)", PROGRAM being this one, of which it is a fork.
    std::string named() const;

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// qemu-io holding an image with QEMU's locks, as a running VM does, until
// the QemuHolder is gone (it is killed and reaped); or, as `vm`, a VM itself:
// qemu-system-i386 with the image as its disk, stopped before its first
// instruction. The constructor returns once it has the image open and its
// locks settled (QEMU moves them while it opens); held() says whether it
// got that far.
class QemuHolder {
public:
    QemuHolder(const std::string& image, const char* format, bool read_only = false, bool vm = false);
    // Whether qemu-system-i386 is here to be a VM.
    static bool vm_available();
    ~QemuHolder();
    QemuHolder(const QemuHolder&) = delete;
    QemuHolder& operator=(const QemuHolder&) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // Kills and reaps it now.
    void end();

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace diskimages
