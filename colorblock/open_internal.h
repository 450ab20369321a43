// What the open shares with the media: the medium a path leads to, and
// the disk images' way in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "colorblock/disk.h"

namespace colorblock {

// The medium TARN.EXE is on, as the path led to it.
struct Medium {
    Disk disk;                   // none: refused
    std::string path;            // the file opened: TARN.EXE, or the image
    std::string inner;           // "::PATH" of TARN.EXE in an image; "" for the file itself
    std::vector<ImageFile> image_files;
    bool neither = false;        // the file is no DOS program, and no disk image either
    bool on_device = false;      // a block device
    dev_t device = 0;            // the file opened, as the file system knows it
    ino_t inode = 0;
};

// Opens what `where` names; nullptr with the refusal said and filled in.
Medium open_medium(const Where& where, const OpenOptions& options, Refusal& refusal);

// The medium `disk`, open on `fd` by `path`, as a disk image, TARN.EXE
// found in it: the medium TARN.EXE is, or none with the refusal filled in
// (`disk` closed then). When it is no image, and none was asked for,
// TARN.EXE is the medium itself. `file`: the disk is an image's file, whose
// other users are looked for in /proc (a device's are the kernel's to tell).
Medium open_in_image(Disk disk, int fd, const std::string& path, const Where& where, const OpenOptions& options,
                     Refusal& refusal, bool file = true);

// Opens the block device `where` names as a disk, TARN.EXE found in it as
// in an image; none with the refusal said and filled in.
Medium open_device(const Where& where, const OpenOptions& options, Refusal& refusal);

// Says "WHAT: " and why the medium's last call failed (its own words, or
// those of `error`), and marks the file failed.
void report_error(Tarn& tarn, const char* what, int error);

// The path made absolute, links resolved, so the user sees which file it is.
std::string absolute_path(const std::string& path);

}  // namespace colorblock
