// Where TARN.EXE's bytes are: the file itself, or a file inside a disk
// image. The build test, the color block's read and the save reach the
// bytes only through here, at offsets of TARN.EXE, so the build table, the
// messages and the checks are the same for both.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace colorblock {

// With TARN.EXE's file open on fp: a plain file, or a disk image, in which
// TARN.EXE is then found. False with open_reason set when the file is an
// image Huemark cannot use or TARN.EXE cannot be found in it.
bool open_container();
void close_container();
bool container_is_image();

// Positions at byte `offset` of TARN.EXE; -1 when that cannot be done.
int container_seek(long offset);
// Reads from the position on, never past TARN.EXE's end; 0 at its end.
ssize_t container_read(void* to, std::size_t bytes);
// Writes at the position; the caller keeps within the color block.
ssize_t container_write(const void* from, std::size_t bytes);
// Whether the opened file (its status in `opened`) still holds `bytes`
// bytes of TARN.EXE from `offset` on.
bool container_holds(const struct stat& opened, long offset, std::size_t bytes);
// For an image: every structure that led to TARN.EXE (partition table,
// boot sector, FAT sectors of the chains, directories on the path) reads
// as it did. Always true for a plain file.
bool container_unchanged();
// For an image: the other program that has it open for writing or locked
// ("qemu-io (pid 4242)", or "another program"); "" for none, and always for
// a plain file.
std::string container_in_use();
// The save's start and end around the checked save, and its sync: for an
// image in one of QEMU's formats, the save's own qemu-nbd, which takes
// QEMU's write lock ("" or the refusal line), the flush and its clean end.
std::string container_start_save();
int container_sync();
void container_end_save();
// The image is in one of QEMU's formats.
bool image_through_qemu();
// Why the last call through QEMU failed, taken (once); "" when none did.
std::string container_failure();

}  // namespace colorblock
