// The two containers. A plain file: TARN.EXE's offsets are the file's own.
// A file inside a disk image: each offset is taken through the file's
// cluster chain to the image, and reads stop at the file's size.
#include "colorblock/container.h"

#include <cerrno>
#include <cstring>

#include "colorblock/colorblock.h"
#include "colorblock/disk_image.h"
#include "colorblock/in_use.h"

namespace colorblock {

std::string image_inner;
bool named_as_image = false;
std::string inner_name;
std::string open_reason;
std::uint64_t image_bytes_read = 0;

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

}  // namespace

bool open_container() {
    in_image = false;
    found = image::Found{};
    try {
        found = image::open_image(fp, opened_path, image_inner, named_as_image);
    } catch (const image::Refused& refused) {
        open_reason = refused.reason;
        image_bytes_read = refused.bytes_read;
        return false;
    }
    in_image = found.is_image;
    image_bytes_read = found.bytes_read;
    if (!in_image) return true;
    inner_name = found.name;
    // Only a run that may save needs to know; the look through /proc takes
    // milliseconds, and runs beside the terminal's set-up.
    if (!read_only) {
        image::mark_as_huemark(fp);
        image::start_look(fp);
    }
    return true;
}

bool image_in_use_at_start() { return !image::look_result().empty(); }

void close_container() {
    image::end_look();
    in_image = false;
    found = image::Found{};
}

bool container_is_image() { return in_image; }

int container_seek(long offset) {
    if (!in_image) return file_ops.seek(fp, offset);
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    position = offset;
    if (!inside_file(offset)) return 0;
    std::size_t run = 0;
    return file_ops.seek(fp, static_cast<long>(image_offset(offset, run)));
}

ssize_t container_read(void* to, std::size_t bytes) {
    if (!in_image) return file_ops.read(fp, to, bytes);
    if (!inside_file(position)) return 0;
    std::size_t run = 0;
    const std::uint64_t at = image_offset(position, run);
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
    image_offset(position, run);
    const ssize_t n = file_ops.write(fp, from, bytes < run ? bytes : run);
    if (n > 0) position += n;
    return n;
}

bool container_holds(const struct stat& opened, long offset, std::size_t bytes) {
    if (!in_image) return opened.st_size >= offset + static_cast<off_t>(bytes);
    if (offset < 0 || static_cast<std::uint64_t>(offset) + bytes > found.file.size) return false;
    std::size_t run = 0;
    const std::uint64_t at = image_offset(offset, run);
    return run >= bytes && at + bytes <= static_cast<std::uint64_t>(opened.st_size) &&
           at + bytes <= found.disk_bytes;
}

bool container_unchanged() {
    if (!in_image) return true;
    for (const image::Kept& k : found.kept) {
        std::vector<std::uint8_t> now(k.bytes.size());
        if (!image::read_whole(fp, k.at, now.data(), now.size()) || now != k.bytes) return false;
    }
    return true;
}

std::string container_in_use() {
    image::look_result();
    return in_image ? image::in_use_check(fp) : std::string();
}

}  // namespace colorblock
