#include "images/emulator_image.h"

#include <fcntl.h>

#include <cerrno>

#include "images/image_reader.h"
#include "images/in_use.h"
#include "nbd/nbd_disk.h"

namespace colorblock::image {
namespace {

const nbd::Format* format = nullptr;
std::string image_path;
std::string failure;  // the last call's, for the message

// A read, write or flush through qemu-nbd that failed: its words kept for
// the message, and EIO for the caller, as a disk's failure would give.
bool failed(const std::string& reason) {
    failure = reason;
    errno = EIO;
    return false;
}

}  // namespace

QemuDisk open_qemu_disk(int fd, const std::string& path, const std::uint8_t* head, std::size_t n, bool read_only) {
    QemuDisk disk;
    format = nbd::format_of(head, n);
    if (format == nullptr) return disk;
    disk.title = format->title;
    image_path = path;
    // Looked at before our own qemu-nbd takes its locks, which would count.
    disk.held = !in_use_check(fd).empty();
    // A run that saves nothing may read beside a running VM; the others read
    // as the VM would, so that a held image is seen as held at once.
    nbd::Access access = read_only || disk.held ? nbd::Access::SharedRead : nbd::Access::Read;
    std::string reason;
    std::vector<nbd::ChainFile> files;
    nbd::Outcome outcome = nbd::open_disk(fd, path, *format, access, reason, &files);
    if (outcome == nbd::Outcome::Locked && access == nbd::Access::Read) {
        disk.held = true;
        outcome = nbd::open_disk(fd, path, *format, nbd::Access::SharedRead, reason, &files);
    }
    if (outcome != nbd::Outcome::Open) refuse(reason);
    disk.bytes = nbd::disk_size();
    for (std::size_t i = 1; i < files.size(); ++i) disk.chain.push_back({files[i].device, files[i].inode, files[i].role});
    return disk;
}

bool read_qemu_disk(std::uint64_t at, void* to, std::size_t n) {
    std::string reason;
    if (nbd::read_at(at, to, n, reason)) return true;
    return failed(reason);
}

void end_qemu_reading() {
    std::string ignored;
    nbd::close_disk(ignored);
}

std::string pop_qemu_failure() {
    std::string taken;
    taken.swap(failure);
    return taken;
}

std::string start_qemu_writing(int fd, std::uint64_t expected_bytes) {
    failure.clear();
    std::string reason;
    const nbd::Outcome outcome = nbd::open_disk(fd, image_path, *format, nbd::Access::Write, reason);
    if (outcome == nbd::Outcome::Open && nbd::disk_size() == expected_bytes) return "";
    if (outcome == nbd::Outcome::Open) {
        end_qemu_disk();
        return "TARN.EXE not saved: it was changed on disk since Huemark read it\n";
    }
    return "TARN.EXE not saved: " + reason + "\n";
}

bool write_qemu_disk(std::uint64_t at, const void* from, std::size_t n) {
    std::string reason;
    if (nbd::write_at(at, from, n, reason)) return true;
    return failed(reason);
}

bool finish_qemu_writing() {
    std::string reason;
    const bool flushed = nbd::flush(reason);
    const bool ended = nbd::close_disk(reason);
    if (flushed && ended) return true;
    return failed(reason);
}

void end_qemu_disk() { nbd::end_disk(); }
void hold_qemu_disk(bool stop) { nbd::hold_server(stop); }

bool qemu_locked(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace colorblock::image
