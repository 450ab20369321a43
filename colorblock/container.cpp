// The containers. A plain file: TARN.EXE's offsets are the file's own.
// A file inside a disk image: each offset is taken through the file's
// cluster chain to the disk, and reads stop at the file's size. The disk is
// the image file's bytes, or for an image in one of QEMU's formats what
// QEMU serves of it.
#include "colorblock/container.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "colorblock/colorblock.h"
#include "images/disk_image.h"
#include "images/emulator_image.h"
#include "images/in_use.h"

namespace colorblock {

std::string image_inner;
bool named_as_image = false;
std::string inner_name;
std::string open_reason;
std::uint64_t image_bytes_read = 0;
std::string image_format;

namespace {

bool in_image = false;
image::Found found;
long position = 0;  // in TARN.EXE, for the image

// Where byte `offset` of TARN.EXE lies in the image, and how many bytes
// from there on belong to it in that cluster.
std::uint64_t image_offset(long offset, std::size_t& run) {
    const std::uint32_t cluster_bytes = found.volume.cluster_bytes();
    const auto at = static_cast<std::uint64_t>(offset);
    const std::uint64_t index = at / cluster_bytes;
    const std::uint64_t within = at % cluster_bytes;
    const std::uint64_t left_in_file = found.file.size - at;
    const std::uint64_t left_in_cluster = cluster_bytes - within;
    run = static_cast<std::size_t>(left_in_file < left_in_cluster ? left_in_file : left_in_cluster);
    return found.volume.cluster_at(found.file.clusters[index]) + within;
}

bool inside_file(long offset) { return offset >= 0 && static_cast<std::uint64_t>(offset) < found.file.size; }

// A DOS program starts with "MZ" (or "ZM", which DOS takes too): TARN.EXE
// itself, as nearly every run has it, then never reaches the image code,
// which is laid out with the code a plain run does not call.
bool starts_as_program(int fd) {
    char head[2] = {};
    return ::pread(fd, head, sizeof head, 0) == 2 &&
           ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'));
}

}  // namespace

bool open_container() {
    in_image = false;
    found = image::Found{};
    if (!named_as_image && starts_as_program(fp)) return true;
    try {
        found = image::open_image(fp, opened_path, image_inner, named_as_image, read_only);
    } catch (const image::Refused& refused) {
        open_reason = refused.reason;
        image_bytes_read = refused.bytes_read;
        image::end_qemu_disk();  // a qemu-nbd started for an image then refused
        return false;
    }
    in_image = found.is_image;
    image_bytes_read = found.bytes_read;
    // Without a program's signature and not an image either, no build of
    // Tarn can be in it: it is refused before anything is shown.
    if (!in_image) {
        open_reason = kNeither;
        return false;
    }
    inner_name = found.name;
    image_format = found.format != nullptr ? found.format : "";
    if (!read_only) image::mark_as_huemark(fp);
    // QEMU's image was looked at as it was opened. Otherwise only a run that
    // may save needs to know; the look through /proc takes milliseconds, and
    // runs beside the terminal's set-up.
    if (found.format == nullptr && !read_only) image::start_look(fp);
    return true;
}

bool image_in_use_at_start() {
    if (!in_image) return false;  // the look is an image's, and cold code
    return found.format != nullptr ? found.held : !image::look_result().empty();
}

void close_container() {
    if (in_image) image::end_look();
    in_image = false;
    if (found.format != nullptr) image::end_qemu_disk();
    found = image::Found{};
    image_format.clear();
}

void hold_helpers(bool stop) { image::hold_qemu_disk(stop); }

std::string container_failure() { return image::pop_qemu_failure(); }

bool image_through_qemu() { return in_image && found.format != nullptr; }

std::vector<ImageFile> image_files() {
    std::vector<ImageFile> files;
    if (in_image)
        for (const image::ChainMember& m : found.chain) files.push_back({m.device, m.inode, m.role});
    return files;
}

bool container_is_image() { return in_image; }

int container_seek(long offset) {
    if (!in_image) return file_ops.seek(fp, offset);
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    position = offset;
    if (!inside_file(offset) || found.format != nullptr) return 0;
    std::size_t run = 0;
    return file_ops.seek(fp, static_cast<long>(image_offset(offset, run)));
}

ssize_t container_read(void* to, std::size_t bytes) {
    if (!in_image) return file_ops.read(fp, to, bytes);
    if (!inside_file(position)) return 0;
    std::size_t run = 0;
    const std::uint64_t at = image_offset(position, run);
    if (found.format != nullptr) {
        const std::size_t n = bytes < run ? bytes : run;
        if (!image::read_qemu_disk(at, to, n)) return -1;
        position += static_cast<long>(n);
        image_bytes_read += n;
        return static_cast<ssize_t>(n);
    }
    // At a cluster's start after the last one was read to its end, the image
    // goes on elsewhere.
    if (position % found.volume.cluster_bytes() == 0 && file_ops.seek(fp, static_cast<long>(at)) != 0) return -1;
    const ssize_t n = file_ops.read(fp, to, bytes < run ? bytes : run);
    if (n > 0) {
        position += n;
        image_bytes_read += static_cast<std::uint64_t>(n);
    }
    return n;
}

ssize_t container_write(const void* from, std::size_t bytes) {
    if (!in_image) return file_ops.write(fp, from, bytes);
    if (!inside_file(position)) {
        errno = EIO;
        return -1;
    }
    std::size_t run = 0;
    const std::uint64_t at = image_offset(position, run);
    if (found.format != nullptr) {
        const std::size_t n = bytes < run ? bytes : run;
        if (!image::write_qemu_disk(at, from, n)) return -1;
        position += static_cast<long>(n);
        return static_cast<ssize_t>(n);
    }
    const ssize_t n = file_ops.write(fp, from, bytes < run ? bytes : run);
    if (n > 0) position += n;
    return n;
}

bool container_holds(const struct stat& opened, long offset, std::size_t bytes) {
    if (!in_image) return opened.st_size >= offset + static_cast<off_t>(bytes);
    if (offset < 0 || static_cast<std::uint64_t>(offset) + bytes > found.file.size) return false;
    std::size_t run = 0;
    const std::uint64_t at = image_offset(offset, run);
    if (found.format != nullptr) return run >= bytes && at + bytes <= found.disk_bytes;
    return run >= bytes && at + bytes <= static_cast<std::uint64_t>(opened.st_size) &&
           at + bytes <= found.disk_bytes;
}

bool container_unchanged() {
    if (!in_image) return true;
    for (const image::Kept& k : found.kept) {
        std::vector<std::uint8_t> now(k.bytes.size());
        const bool got = found.format != nullptr ? image::read_qemu_disk(k.at, now.data(), now.size())
                                                 : image::read_whole(fp, k.at, now.data(), now.size());
        if (!got || now != k.bytes) return false;
    }
    return true;
}

std::string container_in_use() {
    image::look_result();
    if (!in_image) return std::string();
    if (found.format == nullptr) return image::in_use_check(fp);
    // Our own qemu-nbd must not count; QEMU's lock is tried by the one that writes, which names QEMU.
    image::end_qemu_reading();
    return image::qemu_locked(fp) ? std::string() : image::in_use_check(fp);
}

std::string container_start_save() {
    return image_through_qemu() ? image::start_qemu_writing(fp, found.disk_bytes) : "";
}

int container_sync() {
    if (!image_through_qemu()) return file_ops.sync(fp);
    return image::finish_qemu_writing() ? 0 : -1;
}

void container_end_save() {
    if (image_through_qemu()) image::end_qemu_disk();
}

}  // namespace colorblock
