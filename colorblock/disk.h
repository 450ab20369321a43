// The medium TARN.EXE is read from and saved to, as one table of
// operations: a plain file; a disk image's file, raw, MBR or fixed VHD; an
// image QEMU serves for us; and TARN.EXE as a FAT file inside any of them,
// which is a medium over another. The build test, the block's read and the
// checked save go through this alone, at offsets of TARN.EXE, so they are
// the same on every medium. A medium that is not a regular file (a block
// device) is one more table: its size, its sector and its holders are its
// own, and nothing above asks what kind of file it is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace colorblock {

// The plain file's calls, unbuffered on its descriptor: a value the open is
// given, so that tests can make each one fail. Failures return -1 with errno set.
struct FileOps {
    int (*open)(const char* path, bool for_update);  // regular files only
    int (*seek)(int fd, long offset);
    ssize_t (*read)(int fd, void* to, std::size_t bytes);  // 0 at the end
    ssize_t (*write)(int fd, const void* from, std::size_t bytes);
    int (*lock)(int fd);  // exclusive; waits a moment for another holder, then fails with EWOULDBLOCK
    int (*unlock)(int fd);
    int (*stat_fd)(int fd, struct stat* st);
    int (*stat_path)(const char* path, struct stat* st);
    int (*sync)(int fd);
    int (*close)(int fd);
};
extern const FileOps real_file_ops;

// What went to and from a server that serves a medium's disk, in bytes.
struct ServedBytes {
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};

// One medium's operations, each on the medium's own state.
struct DiskOps {
    // Positions at byte `at`; -1 with errno when that cannot be done.
    int (*seek)(void* self, std::uint64_t at);
    // From the position on: the bytes moved, 0 at the end, -1 with errno.
    // A read never goes past the end of what the medium holds.
    ssize_t (*read)(void* self, void* to, std::size_t n);
    ssize_t (*write)(void* self, const void* from, std::size_t n);
    // n bytes at `at`, whole or not at all, the position left alone.
    bool (*read_at)(void* self, std::uint64_t at, void* to, std::size_t n);
    // What was written has reached the medium; -1 with errno.
    int (*flush)(void* self);

    // The file it was opened from, as it is now: through the descriptor,
    // and by the name it was opened by. -1 with errno.
    int (*stat)(void* self, struct stat* now);
    int (*stat_name)(void* self, struct stat* named);
    // Its size in bytes, as `now` (its stat) finds it.
    std::uint64_t (*size)(void* self, const struct stat* now);
    // Whether it still holds n bytes from `at`, as `now` finds it.
    bool (*holds)(void* self, const struct stat* now, std::uint64_t at, std::size_t n);
    // Whether what led to the bytes (an image's partition table, boot sector,
    // FAT and folders) still reads as it did.
    bool (*unchanged)(void* self);
    // The least it writes in place; a write inside one is made whole, read first.
    std::uint32_t (*sector_bytes)(void* self);

    // Exclusive, as flock(2) is; -1 with errno (EWOULDBLOCK: another holds it).
    int (*lock)(void* self);
    int (*unlock)(void* self);
    // The other program that uses it ("qemu-io (pid 4242)", "another
    // program"), "" for none: asked before a save.
    std::string (*holders)(void* self);
    // The other program that had it when it was opened, named as holders
    // names it ("QEMU" for QEMU's lock with no process seen); "" for none.
    std::string (*held_at_start)(void* self);
    // Made ready to be written, once nothing holds it; "" or why not.
    std::string (*begin_save)(void* self);
    // After the save, written or not: as it was before begin_save.
    void (*end_save)(void* self);

    // How messages and the history name it: a file by its absolute path, a
    // file inside an image by the image's and "::PATH"; and what kind of
    // medium it is, for the notice line: "qcow2 image", or "" for a file.
    std::string (*name)(void* self);
    std::string (*kind)(void* self);
    // Why its last call failed, in words: the medium's own, else those of `error`.
    std::string (*why)(void* self, int error);
    // Bytes of a disk image read to find TARN.EXE and from it; 0 for a file.
    std::uint64_t (*image_bytes_read)(void* self);
    // Bytes of the disk read and written through QEMU's server, for an image
    // in one of QEMU's formats (every server it started counted); 0 for others.
    ServedBytes (*served_bytes)(void* self);
    // Gives the medium back; -1 with errno when the close failed.
    int (*close)(void* self);
    // Gives back whatever is still open, and frees the state.
    void (*drop)(void* self);
};

// A medium: its table and its state, which it owns.
class Disk {
public:
    Disk() = default;
    Disk(const DiskOps* ops, void* self) : ops_(ops), self_(self) {}
    Disk(Disk&& other) noexcept : ops_(other.ops_), self_(other.self_) { other.ops_ = nullptr; }
    Disk& operator=(Disk&& other) noexcept;
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;
    ~Disk() {
        if (ops_ != nullptr) ops_->drop(self_);
    }
    explicit operator bool() const { return ops_ != nullptr; }

    int seek(std::uint64_t at) { return ops_->seek(self_, at); }
    ssize_t read(void* to, std::size_t n) { return ops_->read(self_, to, n); }
    ssize_t write(const void* from, std::size_t n) { return ops_->write(self_, from, n); }
    bool read_at(std::uint64_t at, void* to, std::size_t n) { return ops_->read_at(self_, at, to, n); }
    int flush() { return ops_->flush(self_); }
    int stat(struct stat& now) { return ops_->stat(self_, &now); }
    int stat_name(struct stat& named) { return ops_->stat_name(self_, &named); }
    std::uint64_t size(const struct stat& now) { return ops_->size(self_, &now); }
    bool holds(const struct stat& now, std::uint64_t at, std::size_t n) { return ops_->holds(self_, &now, at, n); }
    bool unchanged() { return ops_->unchanged(self_); }
    std::uint32_t sector_bytes() const { return ops_->sector_bytes(self_); }
    int lock() { return ops_->lock(self_); }
    int unlock() { return ops_->unlock(self_); }
    std::string holders() { return ops_->holders(self_); }
    std::string held_at_start() { return ops_->held_at_start(self_); }
    std::string begin_save() { return ops_->begin_save(self_); }
    void end_save() { ops_->end_save(self_); }
    std::string name() { return ops_->name(self_); }
    std::string kind() { return ops_->kind(self_); }
    std::string why(int error) { return ops_->why(self_, error); }
    std::uint64_t image_bytes_read() const { return ops_->image_bytes_read(self_); }
    ServedBytes served_bytes() const { return ops_->served_bytes(self_); }
    int close() { return ops_->close(self_); }

private:
    const DiskOps* ops_ = nullptr;
    void* self_ = nullptr;
};

inline Disk& Disk::operator=(Disk&& other) noexcept {
    if (this != &other) {
        if (ops_ != nullptr) ops_->drop(self_);
        ops_ = other.ops_;
        self_ = other.self_;
        other.ops_ = nullptr;
    }
    return *this;
}

// TARN.EXE's own file, open on `fd` by the name `path`, reached through `ops`.
Disk file_disk(int fd, const std::string& path, const FileOps& ops);

// The operations of a medium over another, which it hands every call: its
// state holds the medium below as `under`. A medium over another starts
// from these and makes the calls of its own.
template <class State>
struct Forwarding {
    static Disk& under(void* self) { return static_cast<State*>(self)->under; }
    static int seek(void* self, std::uint64_t at) { return under(self).seek(at); }
    static ssize_t read(void* self, void* to, std::size_t n) { return under(self).read(to, n); }
    static ssize_t write(void* self, const void* from, std::size_t n) { return under(self).write(from, n); }
    static bool read_at(void* self, std::uint64_t at, void* to, std::size_t n) { return under(self).read_at(at, to, n); }
    static int flush(void* self) { return under(self).flush(); }
    static int stat(void* self, struct stat* now) { return under(self).stat(*now); }
    static int stat_name(void* self, struct stat* named) { return under(self).stat_name(*named); }
    static std::uint64_t size(void* self, const struct stat* now) { return under(self).size(*now); }
    static bool holds(void* self, const struct stat* now, std::uint64_t at, std::size_t n) {
        return under(self).holds(*now, at, n);
    }
    static bool unchanged(void* self) { return under(self).unchanged(); }
    static std::uint32_t sector_bytes(void* self) { return under(self).sector_bytes(); }
    static int lock(void* self) { return under(self).lock(); }
    static int unlock(void* self) { return under(self).unlock(); }
    static std::string holders(void* self) { return under(self).holders(); }
    static std::string held_at_start(void* self) { return under(self).held_at_start(); }
    static std::string begin_save(void* self) { return under(self).begin_save(); }
    static void end_save(void* self) { under(self).end_save(); }
    static std::string name(void* self) { return under(self).name(); }
    static std::string kind(void* self) { return under(self).kind(); }
    static std::string why(void* self, int error) { return under(self).why(error); }
    static std::uint64_t image_bytes_read(void* self) { return under(self).image_bytes_read(); }
    static ServedBytes served_bytes(void* self) { return under(self).served_bytes(); }
    static int close(void* self) { return under(self).close(); }
    static void drop(void* self) { delete static_cast<State*>(self); }
    // The close and the drop of a medium that ends something of its own first.
    template <void (*end)()>
    static int close_after(void* self) {
        end();
        return close(self);
    }
    template <void (*end)()>
    static void drop_after(void* self) {
        end();
        drop(self);
    }

    static constexpr DiskOps ops() {
        return {seek,     read,  write, read_at, flush,  stat,    stat_name,     size,       holds,
                unchanged, sector_bytes, lock, unlock, holders, held_at_start, begin_save, end_save,
                name,     kind,  why,   image_bytes_read, served_bytes, close, drop};
    }
};

}  // namespace colorblock
