#include "images/emulator_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "images/image_reader.h"
#include "images/in_use.h"
#include "images/messages.h"
#include "nbd/nbd_disk.h"

namespace images {

static_assert(Options{}.answer_ms == nbd::kAnswerMs);

namespace {

// Who writes a file of the chain, as the look through /proc finds it.
std::string chain_writer(const std::vector<ChainMember>& chain) {
    std::vector<FileId> files;
    for (const ChainMember& m : chain) files.push_back({m.device, m.inode});
    return writing_elsewhere(files.data(), files.size());
}

// A read, write or flush through qemu-nbd that failed: its words kept for
// the message, and EIO for the caller, as a disk's failure would give.
bool failed(QemuImage& image, const std::string& reason) {
    image.failure = reason;
    errno = EIO;
    return false;
}

}  // namespace

QemuImage open_qemu_disk(int fd, const std::string& path, const std::uint8_t* head, std::size_t n,
                         const Options& options) {
    QemuImage image;
    const nbd::Format* format = nbd::format_of(head, n);
    if (format == nullptr) return image;
    image.title = format->title;
    image.driver = format->driver;
    image.path = path;
    image.options = options;
    // Looked at before our own qemu-nbd has it; its chain once it is known.
    image.holder = qemu_holder(fd, {}, true, options.proc);
    // Our qemu-nbd is handed this descriptor: marked, it is ours to other
    // Huemarks, reading or saving, as a raw image's reader is.
    mark_as_huemark(fd);
    // Every run reads as a raw image is read, beside a VM and letting one
    // start: only the save takes QEMU's write lock.
    std::string reason;
    std::vector<nbd::ChainFile> files;
    const nbd::Outcome outcome = nbd::open_disk(fd, path, *format, nbd::Access::SharedRead, reason, &files, options.answer_ms);
    if (outcome != nbd::Outcome::Open) refuse_for_now(reason);
    image.bytes = nbd::disk_size();
    for (std::size_t i = 1; i < files.size(); ++i) image.chain.push_back({files[i].device, files[i].inode, files[i].role});
    if (image.holder.empty()) image.holder = chain_writer(image.chain);
    return image;
}

bool read_qemu_disk(QemuImage& image, std::uint64_t at, void* to, std::size_t n) {
    std::string reason;
    if (!nbd::read_at(at, to, n, reason, image.options.answer_ms)) return failed(image, reason);
    image.bytes_read += n;
    return true;
}

void end_qemu_reading(const QemuImage& image) {
    std::string ignored;
    nbd::close_disk(ignored, image.options.answer_ms);
}

std::string pop_qemu_failure(QemuImage& image) {
    std::string taken;
    taken.swap(image.failure);
    return taken;
}

bool start_qemu_writing(const QemuImage& image, int fd, std::string& reason) {
    const nbd::Format* format = nbd::format_named(image.driver);
    if (format == nullptr) {
        reason = said(Msg::NoSuchFormat, {image.driver != nullptr ? image.driver : ""});
        return false;
    }
    return nbd::open_disk(fd, image.path, *format, nbd::Access::Write, reason, nullptr, image.options.answer_ms) ==
           nbd::Outcome::Open;
}

std::uint64_t qemu_disk_bytes() { return nbd::disk_size(); }

bool write_qemu_disk(QemuImage& image, std::uint64_t at, const void* from, std::size_t n) {
    std::string reason;
    if (!nbd::write_at(at, from, n, reason, image.options.answer_ms)) return failed(image, reason);
    image.bytes_written += n;
    return true;
}

bool finish_qemu_writing(QemuImage& image) {
    std::string reason;
    const bool flushed = nbd::flush(reason, image.options.answer_ms);
    const bool ended = nbd::close_disk(reason, image.options.answer_ms);
    if (flushed && ended) return true;
    return failed(image, reason);
}

void end_qemu_disk() { nbd::end_disk(); }

// QEMU locks a byte of 100-163 for each permission it holds and of 200-263
// for each it lets no one else have; byte 100 is reading, which every user
// of the image holds, ours too. Any other is a writer's or a reader's that
// keeps writers off.
bool qemu_locked(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 101;
    probe.l_len = 300 - 101;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool flocked_elsewhere(int fd) {
    // A descriptor of our own opened anew, as flock would conflict with it;
    // held for no longer than the try.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int other = ::open(self, O_RDONLY | O_CLOEXEC);
    if (other < 0) return false;
    const bool held = ::flock(other, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(other);
    return held;
}

std::string qemu_holder(int fd, const std::vector<ChainMember>& chain, bool check_flock, const char* proc) {
    std::string holder = in_use_seen_in(fd, proc);
    if (holder.empty()) holder = chain_writer(chain);
    // A lock of no process seen that is QEMU's is said to be.
    const bool unnamed = holder.empty() || holder == kUnnamed;
    if (unnamed && qemu_locked(fd) && !(check_flock && flocked_elsewhere(fd))) holder = said(Msg::Qemu);
    return holder;
}

}  // namespace images
