// A block device as the medium: a card in a reader, a USB stick, a disk, a
// loop device, or one partition of one, read as a disk image is. Looking
// opens it for reading alone and never exclusively; the save opens it again
// exclusively for writing, which the kernel refuses while a file system on
// it (or on a partition of it) is mounted or another program holds it so,
// and writes whole logical sectors, flushed before the save is done.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "colorblock/open_internal.h"
#include "images/block_device.h"
#include "images/in_use.h"

namespace colorblock {
namespace {

struct Device {
    int fd;           // read-only, never exclusive
    int writer = -1;  // the save's: read-write, exclusive, from begin_save to end_save
    std::string path;  // as the user named it
    std::string name;  // as messages and the history name it: a name that stays when the card moves
    images::DeviceFacts facts;
    images::HolderSources holders_from;
    const char* proc;  // where the look for a program that has it goes, as the open was told; nullptr for none
    std::string held;  // who had it as it was opened, as held_at_start names it
    std::uint64_t position = 0;
};
Device& device(void* self) { return *static_cast<Device*>(self); }

bool pread_whole(int fd, std::uint8_t* to, std::size_t n, std::uint64_t at) {
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = EIO;  // past its end
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// `done` counts the bytes that reached the device, whatever happens.
bool pwrite_whole(int fd, const std::uint8_t* from, std::size_t n, std::uint64_t at, std::size_t& done) {
    for (done = 0; done < n;) {
        const ssize_t r = ::pwrite(fd, from + done, n - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// What the kernel says its size is now: a card swapped for a smaller one holds less.
std::uint64_t device_bytes(Device& d) {
    images::DeviceFacts now;
    return images::device_facts(d.fd, now) ? now.bytes : d.facts.bytes;
}

int device_seek(void* self, std::uint64_t at) {
    device(self).position = at;
    return 0;
}
ssize_t device_read(void* self, void* to, std::size_t n) {
    Device& d = device(self);
    const std::uint64_t bytes = d.facts.bytes;
    if (d.position >= bytes) return 0;
    if (n > bytes - d.position) n = static_cast<std::size_t>(bytes - d.position);
    if (!pread_whole(d.fd, static_cast<std::uint8_t*>(to), n, d.position)) return -1;
    d.position += n;
    return static_cast<ssize_t>(n);
}
// The logical sectors the bytes fall in, read, changed and written whole:
// the device writes nothing smaller, and what else they hold stays as it is.
ssize_t device_write(void* self, const void* from, std::size_t n) {
    Device& d = device(self);
    if (d.writer < 0) {
        errno = EBADF;
        return -1;
    }
    const std::uint64_t sector = d.facts.sector;
    const std::uint64_t first = d.position / sector * sector;
    const std::uint64_t end = (d.position + n + sector - 1) / sector * sector;
    std::vector<std::uint8_t> sectors(static_cast<std::size_t>(end - first));
    if (!pread_whole(d.writer, sectors.data(), sectors.size(), first)) return -1;
    const std::size_t lead = static_cast<std::size_t>(d.position - first);
    std::memcpy(sectors.data() + lead, from, n);
    std::size_t done = 0;
    if (!pwrite_whole(d.writer, sectors.data(), sectors.size(), first, done)) {
        // As a short write: those of our bytes that got there, for the save
        // to put back; none, and the error stands.
        if (done <= lead) return -1;
        n = std::min(n, done - lead);
    }
    d.position += n;
    return static_cast<ssize_t>(n);
}
bool device_read_at(void* self, std::uint64_t at, void* to, std::size_t n) {
    return pread_whole(device(self).fd, static_cast<std::uint8_t*>(to), n, at);
}
int device_flush(void* self) {
    Device& d = device(self);
    return ::fsync(d.writer >= 0 ? d.writer : d.fd);
}
int device_stat(void* self, struct stat* now) { return ::fstat(device(self).fd, now); }
int device_stat_name(void* self, struct stat* named) { return ::stat(device(self).path.c_str(), named); }
std::uint64_t device_size(void* self, const struct stat*) { return device_bytes(device(self)); }
bool device_holds(void* self, const struct stat*, std::uint64_t at, std::size_t n) {
    return device_bytes(device(self)) >= at + n;
}
bool device_unchanged(void*) { return true; }
std::uint32_t device_sector_bytes(void* self) { return device(self).facts.sector; }
constexpr int kLockTries = 100;  // another Huemark's save, a moment
int device_lock(void* self) { return files::lock(device(self).fd, kLockTries) ? 0 : -1; }
int device_unlock(void* self) { return ::flock(device(self).fd, LOCK_UN); }
// What holds it the save finds as it opens it exclusively.
std::string device_holders(void*) { return ""; }
std::string device_held_at_start(void* self) { return device(self).held; }

constexpr int kLooks = 5;
constexpr useconds_t kLookPause = 20000;

// The other program that has the device open for writing, "" for none;
// found by two looks in a row, so that a program that opens every device for
// a moment (losetup looking for a free one, a disk tool's scan) is not named
// in its place. When none has it, that is one look through `proc`.
std::string steady_writer(int fd, const char* proc) {
    std::string program = images::in_use_seen_in(fd, proc);
    for (int look = 0; look < kLooks && !program.empty(); ++look) {
        ::usleep(kLookPause);
        std::string again = images::in_use_seen_in(fd, proc);
        if (again == program) break;
        program = std::move(again);
    }
    return program;
}

// Why the kernel would not give it to us exclusively: a mount, a holder in
// sysfs, or a process that has it open for writing, which the kernel does
// not name.
std::string in_use_reason(Device& d, dev_t number) {
    if (const std::string held = images::exclusive_holder(number, d.holders_from); !held.empty())
        return messages::filled(message(Msg::DeviceInUse), {held});
    if (const std::string program = steady_writer(d.fd, d.proc); !program.empty())
        return messages::filled(message(Msg::DeviceInUseBy), {program});
    return std::string(message(Msg::DeviceHeldExclusively));
}

std::string device_begin_save(void* self) {
    Device& d = device(self);
    images::DeviceFacts now;
    if (images::device_facts(d.fd, now) && now.read_only) return std::string(message(Msg::DeviceReadOnly));
    struct stat opened {};
    if (::fstat(d.fd, &opened) != 0) return messages::filled(message(Msg::NotExaminedFor), {files::system_reason(errno)});
    const int fd = ::open(d.path.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat named {};
        if (error == EBUSY) return in_use_reason(d, opened.st_rdev);
        if (error == EROFS) return std::string(message(Msg::DeviceReadOnly));
        if ((error == EACCES || error == EPERM) && ::stat(d.path.c_str(), &named) == 0)
            return images::permission_reason(named);
        return messages::filled(message(Msg::NotOpenedForWriting), {files::system_reason(error)});
    }
    struct stat again {};
    if (::fstat(fd, &again) != 0 || !S_ISBLK(again.st_mode) || again.st_rdev != opened.st_rdev) {
        ::close(fd);
        return std::string(message(Msg::RemovedOrReplaced));
    }
    d.writer = fd;
    return "";
}
void device_end_save(void* self) {
    Device& d = device(self);
    if (d.writer >= 0) ::close(d.writer);
    d.writer = -1;
}
std::string device_name(void* self) { return device(self).name; }
std::string device_kind(void*) { return "block device"; }
std::string device_why(void*, int error) { return files::system_reason(error); }
std::uint64_t device_image_bytes_read(void*) { return 0; }
ServedBytes device_served_bytes(void*) { return {}; }
int device_close(void* self) {
    Device& d = device(self);
    device_end_save(self);
    const int fd = d.fd;
    d.fd = -1;
    return fd < 0 ? 0 : ::close(fd);
}
void device_drop(void* self) {
    device_close(self);
    delete static_cast<Device*>(self);
}

constexpr DiskOps kDeviceOps = {device_seek,         device_read,       device_write,    device_read_at,
                                device_flush,        device_stat,       device_stat_name, device_size,
                                device_holds,        device_unchanged,  device_sector_bytes, device_lock,
                                device_unlock,       device_holders,    device_held_at_start, device_begin_save,
                                device_end_save,     device_name,       device_kind,     device_why,
                                device_image_bytes_read, device_served_bytes, device_close, device_drop};

// The device would not open, or is not one to read; `error` says why.
void refuse_device(const std::string& path, const std::string& name, int error, const OpenOptions& options,
                   Refusal& refusal) {
    options.say(message(Msg::CannotOpen).data());
    struct stat st {};
    refusal.name = name;
    refusal.reason = (error == EACCES || error == EPERM) && ::stat(path.c_str(), &st) == 0
                         ? images::permission_reason(st)
                         : files::open_failure_reason(path, error);
    refusal.error = error;
}

}  // namespace

Medium open_device(const Where& where, const OpenOptions& options, Refusal& refusal) {
    const std::string& path = where.path;
    const std::string asked = where.kind == Where::InImage ? "::" + where.inner : std::string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refuse_device(path, path + asked, errno, options, refusal);
        return {};
    }
    struct stat st {};
    images::DeviceFacts facts;
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || !images::device_facts(fd, facts)) {
        const int error = S_ISBLK(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        refuse_device(path, path + asked, error, options, refusal);
        return {};
    }
    images::HolderSources from;
    if (!options.mountinfo.empty()) from.mountinfo = options.mountinfo;
    if (!options.sysfs.empty()) from.sys = options.sysfs;
    const std::string name = images::stable_name("/dev", "/sys", st.st_rdev, absolute_path(path));
    // Who has it now, as a look at an image names it: the kernel's page cache
    // of a mounted file system may hold what has not reached the card yet.
    // Only looked at: never an exclusive open.
    std::string held = images::device_holder(st.st_rdev, from);
    if (held.empty()) held = steady_writer(fd, options.proc);
    Disk disk(&kDeviceOps, new Device{fd, -1, path, name, facts, from, options.proc, std::move(held)});
    // A device holds a disk or a volume, never TARN.EXE as it is.
    Where as_image = where;
    as_image.kind = Where::InImage;
    Medium medium = open_in_image(std::move(disk), fd, path, as_image, options, refusal, false);
    if (!medium.disk) refusal.name = path + asked;
    medium.on_device = true;
    medium.device = st.st_dev;
    medium.inode = st.st_ino;
    return medium;
}

}  // namespace colorblock
