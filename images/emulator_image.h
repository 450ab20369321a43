// Images in QEMU's own formats (qcow2, dynamic VHD, VMDK, VDI, VHDX, QED,
// Parallels): the disk they hold is read and written through QEMU, the FAT
// and partitions in it by the same code as in a raw image.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "images/options.h"

namespace images {

// A file the image reads besides itself, as the file system knows it.
struct ChainMember {
    dev_t device = 0;
    ino_t inode = 0;
    const char* role = "";  // "backing file" or "extent"
};

// An image QEMU reads for us, through a qemu-nbd of our own (one at a time).
struct QemuImage {
    const char* title = nullptr;   // "qcow2 image"; nullptr: not one of QEMU's formats
    const char* driver = nullptr;  // QEMU's name for the format
    std::string path;              // the image, as qemu-nbd names it in its messages
    std::uint64_t bytes = 0;       // the disk it holds
    std::string holder;            // who had the image when it was opened ("QEMU" for its lock alone); "" for none
    std::vector<ChainMember> chain;  // its backing files and extents
    std::string failure;           // why the last read, write or end failed; "" when none did
    Options options;               // how it was opened, and how the save opens it again
    std::uint64_t bytes_read = 0;     // of the disk through qemu-nbd, every server counted
    std::uint64_t bytes_written = 0;  // to it, likewise
};

// When the image's first bytes name a format of QEMU's: opens it for
// reading, beside any VM that has it and without keeping one from taking it
// (a run that saves takes QEMU's write lock only for the save), and returns
// what it holds. Refuses with the reason when it cannot be opened. An image
// with no title when the bytes name no such format.
QemuImage open_qemu_disk(int fd, const std::string& path, const std::uint8_t* head, std::size_t n,
                         const Options& options);

// Reads the disk, whole or not at all.
bool read_qemu_disk(QemuImage& image, std::uint64_t at, void* to, std::size_t n);
// The save's steps: the reading qemu-nbd ended, then one that may write,
// taking QEMU's write lock, on the image open on `fd`: false with QEMU's
// reason when it cannot be had; then the disk it holds now, which a save
// compares with the one read.
void end_qemu_reading(const QemuImage& image);
bool start_qemu_writing(const QemuImage& image, int fd, std::string& reason);
std::uint64_t qemu_disk_bytes();
bool write_qemu_disk(QemuImage& image, std::uint64_t at, const void* from, std::size_t n);
// Flush, disconnect, qemu-nbd's end checked; false with errno set when any failed.
bool finish_qemu_writing(QemuImage& image);
// Ends whatever qemu-nbd still runs.
void end_qemu_disk();
// Why the last read, write or end through QEMU failed, then forgotten; "" when none did.
std::string pop_qemu_failure(QemuImage& image);
// Whether a QEMU lock that keeps a save off is on the image: one that
// writes, or one that lets no one else write. The lock every reader of
// ours takes, shared, is not such a lock.
bool qemu_locked(int fd);
// Whether another descriptor of the file holds its flock, as another
// Huemark's does for the moment of its save.
bool flocked_elsewhere(int fd);
// Who holds the image as the look through `proc` names it (in_use_seen_in),
// or writes a file of its chain (once known); else "QEMU" where QEMU's lock
// alone is seen, unless another Huemark's save may be what holds it
// (`check_flock`: the flock is not ours); "" for none.
std::string qemu_holder(int fd, const std::vector<ChainMember>& chain, bool check_flock, const char* proc);

}  // namespace images
