// The media of a disk image: the image's file, raw, MBR or fixed VHD, whose
// holders are looked for; an image QEMU serves, read and written through
// our qemu-nbd; and TARN.EXE as a FAT file inside either, each offset of it
// taken through its cluster chain to the disk below, reads stopping at its
// size. A run on TARN.EXE itself calls none of this.
#include "colorblock/open_internal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/files.h"
#include "images/disk_image.h"
#include "images/emulator_image.h"
#include "images/in_use.h"

namespace colorblock {

static_assert(static_cast<int>(Refusal::Hint::RawCopy) == static_cast<int>(images::Refused::Hint::RawCopy) &&
              static_cast<int>(Refusal::Hint::NameOne) == static_cast<int>(images::Refused::Hint::NameOne) &&
              static_cast<int>(Refusal::Hint::NamePath) == static_cast<int>(images::Refused::Hint::NamePath));
namespace {

// How the images below are reached, as the open was told.
images::Options image_options(const OpenOptions& options) {
    images::Options given;
    given.proc = options.proc;
    given.answer_ms = options.answer_ms;
    return given;
}

// A raw image's file: another program that has it open for writing or
// locked holds it. Every run looks at start-up, beside the terminal's
// set-up (one that saves nothing, to say that what it read may be stale);
// the save looks again.
struct RawImage {
    Disk under;
    int fd;
    const char* proc;  // where the look goes
};
using RawForwarding = Forwarding<RawImage>;

// What the medium itself knows of its holders first, then the look.
std::string raw_holders(void* self) {
    RawImage& raw = *static_cast<RawImage*>(self);
    images::look_result();
    const std::string known = raw.under.holders();
    return known.empty() ? images::in_use_seen_in(raw.fd, raw.proc) : known;
}
std::string raw_held_at_start(void*) { return images::look_result(); }

constexpr DiskOps kRawImageOps = [] {
    DiskOps ops = RawForwarding::ops();
    ops.holders = raw_holders;
    ops.held_at_start = raw_held_at_start;
    ops.close = RawForwarding::close_after<images::end_look>;
    ops.drop = RawForwarding::drop_after<images::end_look>;
    return ops;
}();

Disk raw_image(Disk file, int fd, const OpenOptions& options) {
    if (!options.read_only) images::mark_as_huemark(fd);
    images::start_look(fd, options.proc);
    return Disk(&kRawImageOps, new RawImage{std::move(file), fd, options.proc});
}

// An image in one of QEMU's formats: its disk is what our qemu-nbd serves
// of it; the file itself is still the one locked, examined and closed.
struct QemuDisk {
    Disk under;
    int fd;
    images::QemuImage image;
    std::uint64_t position = 0;
    bool locked = false;  // the file's flock is ours
};
using QemuForwarding = Forwarding<QemuDisk>;
QemuDisk& qemu(void* self) { return *static_cast<QemuDisk*>(self); }

int qemu_seek(void* self, std::uint64_t at) {
    qemu(self).position = at;
    return 0;
}
ssize_t qemu_read(void* self, void* to, std::size_t n) {
    QemuDisk& q = qemu(self);
    if (q.position >= q.image.bytes) return 0;
    if (n > q.image.bytes - q.position) n = static_cast<std::size_t>(q.image.bytes - q.position);
    if (!images::read_qemu_disk(q.image, q.position, to, n)) return -1;
    q.position += n;
    return static_cast<ssize_t>(n);
}
ssize_t qemu_write(void* self, const void* from, std::size_t n) {
    QemuDisk& q = qemu(self);
    if (!images::write_qemu_disk(q.image, q.position, from, n)) return -1;
    q.position += n;
    return static_cast<ssize_t>(n);
}
bool qemu_read_at(void* self, std::uint64_t at, void* to, std::size_t n) {
    return images::read_qemu_disk(qemu(self).image, at, to, n);
}
int qemu_flush(void* self) { return images::finish_qemu_writing(qemu(self).image) ? 0 : -1; }
std::uint64_t qemu_size(void* self, const struct stat*) { return qemu(self).image.bytes; }
bool qemu_holds(void* self, const struct stat*, std::uint64_t at, std::size_t n) {
    return qemu(self).image.bytes >= at + n;
}
// Named as on a raw image, or as the writer of a file of its chain: our
// own qemu-nbd ended first, so that it does not count; QEMU's lock with no process seen is QEMU, unless the flock is
// another's, whose save through its own qemu-nbd holds that lock.
std::string qemu_holders(void* self) {
    QemuDisk& q = qemu(self);
    images::end_qemu_reading(q.image);
    return images::qemu_holder(q.fd, q.image.chain, !q.locked, q.image.options.proc);
}
std::string qemu_held_at_start(void* self) { return qemu(self).image.holder; }

// Another Huemark keeps the flock through its save, which its qemu-nbd's
// start and end make longer than a raw image's: waited out while no other
// program is seen to hold the image, for up to half a minute.
constexpr int kLockRounds = 30;  // each waits a second
int qemu_lock(void* self) {
    QemuDisk& q = qemu(self);
    for (int round = 1;; ++round) {
        if (q.under.lock() == 0) {
            q.locked = true;
            return 0;
        }
        if (errno != EWOULDBLOCK) return -1;
        if (round >= kLockRounds || !images::in_use_seen_in(q.fd, q.image.options.proc).empty()) {
            errno = EWOULDBLOCK;
            return -1;
        }
    }
}
// The save's qemu-nbd, and with it QEMU's write lock, is gone before the
// flock: the next Huemark to take it finds the image free.
int qemu_unlock(void* self) {
    QemuDisk& q = qemu(self);
    images::end_qemu_disk();
    q.locked = false;
    return q.under.unlock();
}
// The save's own qemu-nbd, which takes QEMU's write lock, on a disk of the
// size that was read.
std::string qemu_begin_save(void* self) {
    QemuDisk& q = qemu(self);
    q.image.failure.clear();
    std::string reason;
    if (!images::start_qemu_writing(q.image, q.fd, reason)) return reason;
    if (images::qemu_disk_bytes() == q.image.bytes) return "";
    images::end_qemu_disk();
    return std::string(message(Msg::ChangedOnDisk));
}
void qemu_end_save(void*) { images::end_qemu_disk(); }
std::string qemu_kind(void* self) { return qemu(self).image.title; }
// qemu-nbd's words, where it is why; errno says only EIO.
std::string qemu_why(void* self, int error) {
    const std::string words = images::pop_qemu_failure(qemu(self).image);
    return words.empty() ? files::system_reason(error) : words;
}
ServedBytes qemu_served_bytes(void* self) {
    const images::QemuImage& image = qemu(self).image;
    return {image.bytes_read, image.bytes_written};
}

constexpr DiskOps kQemuOps = [] {
    DiskOps ops = QemuForwarding::ops();
    ops.seek = qemu_seek;
    ops.read = qemu_read;
    ops.write = qemu_write;
    ops.read_at = qemu_read_at;
    ops.flush = qemu_flush;
    ops.size = qemu_size;
    ops.holds = qemu_holds;
    ops.lock = qemu_lock;
    ops.unlock = qemu_unlock;
    ops.holders = qemu_holders;
    ops.held_at_start = qemu_held_at_start;
    ops.begin_save = qemu_begin_save;
    ops.end_save = qemu_end_save;
    ops.kind = qemu_kind;
    ops.why = qemu_why;
    ops.served_bytes = qemu_served_bytes;
    ops.close = QemuForwarding::close_after<images::end_qemu_disk>;
    ops.drop = QemuForwarding::drop_after<images::end_qemu_disk>;
    return ops;
}();

Disk qemu_disk(Disk file, int fd, images::QemuImage image) {
    return Disk(&kQemuOps, new QemuDisk{std::move(file), fd, std::move(image)});
}

// TARN.EXE as a file of a FAT volume on the disk below: its offsets are the
// file's, taken through its cluster chain.
struct FileInImage {
    Disk under;
    images::Found found;
    std::uint64_t position = 0;
    std::uint64_t bytes_read = 0;

    bool inside_file(std::uint64_t at) const { return at < found.file.size; }
    // Where byte `at` of TARN.EXE lies on the disk, and how many bytes from
    // there on belong to it in that cluster.
    std::uint64_t disk_offset(std::uint64_t at, std::size_t& run) const {
        const std::uint32_t cluster_bytes = found.volume.cluster_bytes();
        const std::uint64_t index = at / cluster_bytes;
        const std::uint64_t within = at % cluster_bytes;
        const std::uint64_t left_in_file = found.file.size - at;
        const std::uint64_t left_in_cluster = cluster_bytes - within;
        run = static_cast<std::size_t>(left_in_file < left_in_cluster ? left_in_file : left_in_cluster);
        return found.volume.cluster_at(found.file.clusters[index]) + within;
    }
};
FileInImage& inside(void* self) { return *static_cast<FileInImage*>(self); }

int inside_seek(void* self, std::uint64_t at) {
    FileInImage& f = inside(self);
    f.position = at;
    if (!f.inside_file(at)) return 0;
    std::size_t run = 0;
    return f.under.seek(f.disk_offset(at, run));
}
ssize_t inside_read(void* self, void* to, std::size_t n) {
    FileInImage& f = inside(self);
    if (!f.inside_file(f.position)) return 0;
    std::size_t run = 0;
    const std::uint64_t at = f.disk_offset(f.position, run);
    // At a cluster's start after the last one was read to its end, the disk
    // goes on elsewhere.
    if (f.position % f.found.volume.cluster_bytes() == 0 && f.under.seek(at) != 0) return -1;
    const ssize_t got = f.under.read(to, n < run ? n : run);
    if (got > 0) {
        f.position += static_cast<std::uint64_t>(got);
        f.bytes_read += static_cast<std::uint64_t>(got);
    }
    return got;
}
// The caller keeps within the color block, which lies in one cluster's run.
ssize_t inside_write(void* self, const void* from, std::size_t n) {
    FileInImage& f = inside(self);
    if (!f.inside_file(f.position)) {
        errno = EIO;
        return -1;
    }
    std::size_t run = 0;
    f.disk_offset(f.position, run);
    const ssize_t done = f.under.write(from, n < run ? n : run);
    if (done > 0) f.position += static_cast<std::uint64_t>(done);
    return done;
}
bool inside_read_at(void* self, std::uint64_t at, void* to, std::size_t n) {
    FileInImage& f = inside(self);
    std::size_t run = 0;
    const std::uint64_t on_disk = f.inside_file(at) ? f.disk_offset(at, run) : 0;
    if (run < n) {
        errno = EIO;
        return false;
    }
    return f.under.read_at(on_disk, to, n);
}
std::uint64_t inside_size(void* self, const struct stat*) { return inside(self).found.file.size; }
bool inside_holds(void* self, const struct stat* now, std::uint64_t at, std::size_t n) {
    FileInImage& f = inside(self);
    if (at + n > f.found.file.size) return false;
    std::size_t run = 0;
    const std::uint64_t on_disk = f.disk_offset(at, run);
    return run >= n && on_disk + n <= f.under.size(*now) && on_disk + n <= f.found.disk_bytes;
}
// Every structure that led to TARN.EXE (partition table, boot sector, FAT
// sectors of the chains, directories on the path) reads as it did.
bool inside_unchanged(void* self) {
    FileInImage& f = inside(self);
    for (const images::Kept& k : f.found.kept) {
        std::vector<std::uint8_t> now(k.bytes.size());
        if (!f.under.read_at(k.at, now.data(), now.size()) || now != k.bytes) return false;
    }
    return true;
}
std::uint64_t inside_image_bytes_read(void* self) { return inside(self).bytes_read; }
std::string inside_name(void* self) { return inside(self).under.name() + inside(self).found.name; }

constexpr DiskOps kFileInImageOps = [] {
    DiskOps ops = Forwarding<FileInImage>::ops();
    ops.seek = inside_seek;
    ops.read = inside_read;
    ops.write = inside_write;
    ops.read_at = inside_read_at;
    ops.size = inside_size;
    ops.holds = inside_holds;
    ops.unchanged = inside_unchanged;
    ops.image_bytes_read = inside_image_bytes_read;
    ops.name = inside_name;
    return ops;
}();

Disk file_in_image(Disk disk, images::Found found) {
    const std::uint64_t bytes_read = found.bytes_read;
    return Disk(&kFileInImageOps, new FileInImage{std::move(disk), std::move(found), 0, bytes_read});
}

}  // namespace

Medium open_in_image(Disk file, int fd, const std::string& path, const Where& where, const OpenOptions& options,
                     Refusal& refusal, bool is_file) {
    struct stat st {};
    images::Found found;
    try {
        // The medium's own size: a file's is its length, a device's what the kernel says.
        if (file.stat(st) != 0) images::refuse_for_now(std::string(message(Msg::NotExamined)));
        found = images::open_image(fd, file.size(st), path, where.inner, where.kind == Where::InImage,
                                   image_options(options), images::DiskKind{file.sector_bytes(), !is_file});
    } catch (const images::Refused& refused) {
        refusal.reason = refused.reason;
        refusal.hint = static_cast<Refusal::Hint>(refused.hint);
        refusal.choices = refused.choices;
        refusal.image = path;
        refusal.incurable = refused.incurable;
        refusal.image_bytes_read = refused.bytes_read;
        images::end_qemu_disk();  // a qemu-nbd started for an image then refused
        return {};
    }
    Medium medium;
    medium.path = path;
    // Without a program's signature and not an image either: TARN.EXE all
    // the same, whose build the build test will not know.
    if (!found.is_image) {
        medium.disk = std::move(file);
        medium.neither = true;
        return medium;
    }
    medium.inner = found.name;
    Disk disk;
    if (found.qemu.title != nullptr) {
        for (const images::ChainMember& m : found.qemu.chain) medium.image_files.push_back({m.device, m.inode, m.role});
        disk = qemu_disk(std::move(file), fd, found.qemu);
    } else if (is_file) {
        disk = raw_image(std::move(file), fd, options);
    } else {
        disk = std::move(file);
    }
    medium.disk = file_in_image(std::move(disk), std::move(found));
    return medium;
}

}  // namespace colorblock
