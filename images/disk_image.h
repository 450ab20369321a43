// A disk image holding TARN.EXE: a FAT file system at its start, or an MBR
// partition table (primary and logical partitions), either of them raw, as
// a fixed VHD, or in one of QEMU's formats, which QEMU reads for us.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/emulator_image.h"
#include "images/fat_volume.h"
#include "images/image_reader.h"

namespace images {

// What the disk is read from: an image file, or a block device, whose
// logical sector the partition table counts in and whose reasons name it
// as a device ("no TARN.EXE on this device").
struct DiskKind {
    std::uint32_t sector = 512;
    bool device = false;
};

struct Found {
    bool is_image = false;   // false: the file is TARN.EXE itself
    std::string name;        // "::/TARN/TARN.EXE", with "N:" where the image has several FAT partitions
    Volume volume;
    FileInVolume file;
    std::vector<Kept> kept;  // every structure read that led to the file
    std::uint64_t disk_bytes = 0;
    std::uint64_t bytes_read = 0;
    QemuImage qemu;  // its title set when QEMU serves the disk
};

// What the file open on `fd`, of `size` bytes, holds: for a disk image, its
// FAT volumes (the one at its start, or its FAT partitions as fdisk numbers
// them). Refuses an image of a kind Huemark does not read; a plain file is
// no image, which `named_as_image` (the user wrote IMAGE::...) refuses too.
// An image in one of QEMU's formats is read beside any VM that has it.
struct DiskLayout {
    bool is_image = false;
    Reader reader;
    std::vector<Volume> volumes;
    QemuImage qemu;  // as Found::qemu
};
void read_disk(DiskLayout& disk, int fd, std::uint64_t size, const std::string& shown, bool named_as_image,
               const Options& options);
// The volumes "N:PATH" names (N taken off the path), or every one for "PATH".
std::vector<Volume> in_scope(const std::vector<Volume>& volumes, std::string& path, bool on_device = false);

// Decides what the file open on `fd`, of `size` bytes, is and, for an
// image, finds TARN.EXE in it: at `inner` ("N:PATH" or "PATH"), or by
// searching when `inner` is empty. `named_as_image`: the user wrote IMAGE::..., so a plain file is an
// error. `shown` is the image's name, for QEMU's messages. `options` say how
// QEMU's formats are reached; `kind` whether it is a file or a device, and
// the unit of the partition table's numbers. Throws Refused with the reason.
Found open_image(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                 bool named_as_image, const Options& options, DiskKind kind = {});

// The names in a folder of the image open on `fd`, of `size` bytes, at `inner` ("N:DIR" or
// "DIR"; "" or "/" for the top folder), in the folder's order, folders
// ending in '/'. For "" on a disk of several FAT partitions, the
// partitions: "1:/", ...
// `shown` is the image's name, for QEMU's messages; `options` as for
// open_image. Throws Refused with the reason.
std::vector<std::string> list_folder(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                                     const Options& options, DiskKind kind = {});

}  // namespace images
