// A disk image holding TARN.EXE: a FAT file system at its start, or an MBR
// partition table (primary and logical partitions), either of them raw, as
// a fixed VHD, or in one of QEMU's formats, which QEMU reads for us.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colorblock/fat_volume.h"
#include "colorblock/image_reader.h"

namespace colorblock::image {

struct Found {
    bool is_image = false;   // false: the file is TARN.EXE itself
    std::string name;        // "::/TARN/TARN.EXE", with "N:" where the image has several FAT partitions
    Volume volume;
    FileInVolume file;
    std::vector<Kept> kept;  // every structure read that led to the file
    std::uint64_t disk_bytes = 0;
    std::uint64_t bytes_read = 0;
    const char* format = nullptr;  // "qcow2 image" when QEMU serves the disk; nullptr for a raw one
    bool held = false;             // such an image was in use by another program when it was opened
};

// Decides what the file open on `fd` is and, for an image, finds TARN.EXE in
// it: at `inner` ("N:PATH" or "PATH"), or by searching when `inner` is
// empty. `named_as_image`: the user wrote IMAGE::..., so a plain file is an
// error. `shown` is the image's name for the list of several finds.
// Throws Refused with the reason.
Found open_image(int fd, const std::string& shown, const std::string& inner, bool named_as_image);

}  // namespace colorblock::image
