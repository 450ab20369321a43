#include "images/emulator_image.h"

#include <fcntl.h>

#include <cerrno>

#include "images/image_reader.h"
#include "images/in_use.h"
#include "nbd/nbd_disk.h"

namespace images {
namespace {

// A read, write or flush through qemu-nbd that failed: its words kept for
// the message, and EIO for the caller, as a disk's failure would give.
bool failed(QemuImage& image, const std::string& reason) {
    image.failure = reason;
    errno = EIO;
    return false;
}

}  // namespace

QemuImage open_qemu_disk(int fd, const std::string& path, const std::uint8_t* head, std::size_t n, bool read_only) {
    QemuImage image;
    const nbd::Format* format = nbd::format_of(head, n);
    if (format == nullptr) return image;
    image.title = format->title;
    image.driver = format->driver;
    image.path = path;
    // Looked at before our own qemu-nbd takes its locks, which would count.
    image.held = !in_use_check(fd).empty();
    // A run that saves nothing may read beside a running VM; the others read
    // as the VM would, so that a held image is seen as held at once.
    nbd::Access access = read_only || image.held ? nbd::Access::SharedRead : nbd::Access::Read;
    std::string reason;
    std::vector<nbd::ChainFile> files;
    nbd::Outcome outcome = nbd::open_disk(fd, path, *format, access, reason, &files);
    if (outcome == nbd::Outcome::Locked && access == nbd::Access::Read) {
        image.held = true;
        outcome = nbd::open_disk(fd, path, *format, nbd::Access::SharedRead, reason, &files);
    }
    if (outcome != nbd::Outcome::Open) refuse_for_now(reason);
    image.bytes = nbd::disk_size();
    for (std::size_t i = 1; i < files.size(); ++i) image.chain.push_back({files[i].device, files[i].inode, files[i].role});
    return image;
}

bool read_qemu_disk(QemuImage& image, std::uint64_t at, void* to, std::size_t n) {
    std::string reason;
    if (nbd::read_at(at, to, n, reason)) return true;
    return failed(image, reason);
}

void end_qemu_reading() {
    std::string ignored;
    nbd::close_disk(ignored);
}

std::string pop_qemu_failure(QemuImage& image) {
    std::string taken;
    taken.swap(image.failure);
    return taken;
}

bool start_qemu_writing(const QemuImage& image, int fd, std::string& reason) {
    const nbd::Format* format = nbd::format_named(image.driver);
    if (format == nullptr) {
        reason = "no format of QEMU's is named " + std::string(image.driver != nullptr ? image.driver : "");
        return false;
    }
    return nbd::open_disk(fd, image.path, *format, nbd::Access::Write, reason) == nbd::Outcome::Open;
}

std::uint64_t qemu_disk_bytes() { return nbd::disk_size(); }

bool write_qemu_disk(QemuImage& image, std::uint64_t at, const void* from, std::size_t n) {
    std::string reason;
    if (nbd::write_at(at, from, n, reason)) return true;
    return failed(image, reason);
}

bool finish_qemu_writing(QemuImage& image) {
    std::string reason;
    const bool flushed = nbd::flush(reason);
    const bool ended = nbd::close_disk(reason);
    if (flushed && ended) return true;
    return failed(image, reason);
}

void end_qemu_disk() { nbd::end_disk(); }

bool qemu_locked(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace images
