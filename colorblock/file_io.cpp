// The path the user gave, and the plain file: the real file calls, the
// file as a medium, how TARN.EXE is found in a folder, and the open of what
// a path names. A file that is no DOS program is handed to the disk images.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "colorblock/colorblock.h"
#include "colorblock/open_internal.h"

namespace colorblock {
namespace {

// Opens a regular file for update, or for reading alone; anything else
// fails with EINVAL.
int open_regular(const char* path, bool for_update) {
    const files::RegularFile file = files::open_regular(AT_FDCWD, path, for_update ? O_RDWR : O_RDONLY);
    if (file.fd < 0) errno = file.not_regular ? EINVAL : file.error;
    return file.fd;
}

int seek_to(int fd, long offset) { return ::lseek(fd, offset, SEEK_SET) < 0 ? -1 : 0; }

ssize_t read_bytes(int fd, void* to, std::size_t n) {
    ssize_t got;
    do got = ::read(fd, to, n);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t write_bytes(int fd, const void* from, std::size_t n) {
    ssize_t done;
    do done = ::write(fd, from, n);
    while (done < 0 && errno == EINTR);
    return done;
}

// Another Huemark holds the lock only for the moment of its save; a holder
// that keeps it for longer than a second is not waited for.
constexpr int kLockTries = 100;
int lock_file(int fd) { return files::lock(fd, kLockTries) ? 0 : -1; }

int unlock_file(int fd) { return ::flock(fd, LOCK_UN); }
int stat_fd(int fd, struct stat* st) { return ::fstat(fd, st); }
int stat_path(const char* path, struct stat* st) { return ::stat(path, st); }
int sync_file(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }

// A name in a folder, with one slash between them whether or not the folder
// ends in one ("/" and "games/" alike).
std::string in_folder(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Any other spelling of "tarn.exe" that names a regular file, first in name
// order; "" when the folder holds none, with `other` set to what it holds
// under such a name, if anything. Seldom reached, so laid out with the code
// a run seldom calls.
[[gnu::cold]] std::string other_spelling(const std::string& dir, std::string& other) {
    std::vector<std::string> matches;
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be read: the open says why.
    if (d == nullptr) return in_folder(dir, "tarn.exe");
    while (const dirent* entry = ::readdir(d))
        if (::strcasecmp(entry->d_name, "tarn.exe") == 0) matches.emplace_back(entry->d_name);
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches)
        if (is_regular(in_folder(dir, name))) return in_folder(dir, name);
    if (!matches.empty()) other = in_folder(dir, matches.front());
    return "";
}

// "tarn.exe" as DOS names it; on a case-sensitive file system TARN.EXE,
// then any other spelling. Only a regular file counts: a directory or a
// device under one spelling hides no file under another.
std::string tarn_path(const std::string& dir, std::string& other) {
    other.clear();
    for (const char* name : {"tarn.exe", "TARN.EXE"})
        if (is_regular(in_folder(dir, name))) return in_folder(dir, name);
    return other_spelling(dir, other);
}

// What a name in a folder is when it is not a file.
[[gnu::cold]] std::string not_a_file_reason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return kNoneInFolder;
    if (S_ISDIR(st.st_mode)) return std::string(message(Msg::ADirectory));
    if (S_ISFIFO(st.st_mode)) return std::string(message(Msg::AFifo));
    if (S_ISSOCK(st.st_mode)) return std::string(message(Msg::ASocket));
    return std::string(message(Msg::ADevice));
}

// A DOS program starts with "MZ" (or "ZM", which DOS takes too): TARN.EXE
// itself, as nearly every run has it, then never reaches the image code,
// which is laid out with the code a plain run does not call.
bool starts_as_program(int fd) {
    char head[2] = {};
    return ::pread(fd, head, sizeof head, 0) == 2 &&
           ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'));
}

// TARN.EXE's own file: its offsets are the file's.
struct FileState {
    int fd;
    std::string path;
    FileOps ops;
};
FileState& file(void* self) { return *static_cast<FileState*>(self); }

int file_seek(void* self, std::uint64_t at) { return file(self).ops.seek(file(self).fd, static_cast<long>(at)); }
ssize_t file_read(void* self, void* to, std::size_t n) { return file(self).ops.read(file(self).fd, to, n); }
ssize_t file_write(void* self, const void* from, std::size_t n) { return file(self).ops.write(file(self).fd, from, n); }
bool file_read_at(void* self, std::uint64_t at, void* to, std::size_t n) {
    auto* into = static_cast<std::uint8_t*>(to);
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = ::pread(file(self).fd, into + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = EIO;  // the file ends before what it should hold
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}
int file_flush(void* self) { return file(self).ops.sync(file(self).fd); }
int file_stat(void* self, struct stat* now) { return file(self).ops.stat_fd(file(self).fd, now); }
int file_stat_name(void* self, struct stat* named) { return file(self).ops.stat_path(file(self).path.c_str(), named); }
std::uint64_t file_size(void*, const struct stat* now) { return static_cast<std::uint64_t>(now->st_size); }
bool file_holds(void* self, const struct stat* now, std::uint64_t at, std::size_t n) {
    return file_size(self, now) >= at + n;
}
bool file_unchanged(void*) { return true; }
std::uint32_t file_sector_bytes(void*) { return kBlockBytes; }
int file_lock(void* self) { return file(self).ops.lock(file(self).fd); }
int file_unlock(void* self) { return file(self).ops.unlock(file(self).fd); }
std::string file_holders(void*) { return ""; }
std::string file_held_at_start(void*) { return ""; }
std::string file_begin_save(void*) { return ""; }
void file_end_save(void*) {}
std::string file_name(void* self) { return absolute_path(file(self).path); }
std::string file_kind(void*) { return ""; }
std::string file_why(void*, int error) { return files::system_reason(error); }
std::uint64_t file_image_bytes_read(void*) { return 0; }
ServedBytes file_served_bytes(void*) { return {}; }
int file_close(void* self) {
    const int fd = file(self).fd;
    file(self).fd = -1;
    return fd < 0 ? 0 : file(self).ops.close(fd);
}
void file_drop(void* self) {
    file_close(self);
    delete static_cast<FileState*>(self);
}

constexpr DiskOps kFileOps = {file_seek,         file_read,       file_write,    file_read_at,  file_flush,
                              file_stat,         file_stat_name,  file_size,     file_holds,    file_unchanged,
                              file_sector_bytes, file_lock,       file_unlock,   file_holders,  file_held_at_start,
                              file_begin_save,   file_end_save,   file_name,     file_kind,     file_why,
                              file_image_bytes_read, file_served_bytes, file_close, file_drop};

}  // namespace

const FileOps real_file_ops = {open_regular, seek_to, read_bytes, write_bytes, lock_file,
                               unlock_file,  stat_fd, stat_path,  sync_file,   close_file};

Disk file_disk(int fd, const std::string& path, const FileOps& ops) {
    return Disk(&kFileOps, new FileState{fd, path, ops});
}

Where parse_path(const std::string& given) {
    Where where;
    if (given.empty()) return where;
    struct stat st {};
    const bool exists = ::stat(given.c_str(), &st) == 0;
    where.path = given;
    if (exists && S_ISDIR(st.st_mode)) return where;
    // IMAGE::PATH names TARN.EXE inside a disk image, IMAGE a regular file
    // or a block device; a file of that very name is still the file.
    const std::size_t split = given.rfind("::");
    struct stat image {};
    if (!exists && split != std::string::npos && split > 0 &&
        ::stat(given.substr(0, split).c_str(), &image) == 0 && (S_ISREG(image.st_mode) || S_ISBLK(image.st_mode))) {
        where.kind = Where::InImage;
        where.path = given.substr(0, split);
        where.inner = given.substr(split + 2);
        return where;
    }
    where.kind = Where::File;
    return where;
}

std::string absolute_path(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    if (!path.empty() && path[0] == '/') return path;
    char* const cwd = ::getcwd(nullptr, 0);  // not on the stack, which may be small
    if (cwd == nullptr) return path;
    std::string out = std::string(cwd) + "/" + path;
    std::free(cwd);
    return out;
}

namespace {

// The folder holds no file of TARN.EXE's name, in any spelling.
[[gnu::cold]] void refuse_none_in(const std::string& folder, const std::string& other, const OpenOptions& options,
                                  Refusal& refusal) {
    options.say(message(Msg::CannotOpen).data());
    refusal.name = other.empty() ? folder : other;
    refusal.reason = other.empty() ? kNoneInFolder : not_a_file_reason(other);
    refusal.error = ENOENT;
}

// The file would not open, for `error`; `name` is what the user asked for.
[[gnu::cold]] void refuse_open(const std::string& path, const std::string& name, int error, const OpenOptions& options,
                               Refusal& refusal) {
    options.say(message(Msg::CannotOpen).data());
    refusal.name = name;
    refusal.reason = files::open_failure_reason(path, error);
    refusal.error = error;
}

}  // namespace

Medium open_medium(const Where& where, const OpenOptions& options, Refusal& refusal) {
    std::string path = where.path;
    // IMAGE::PATH as the user wrote it, so the message names what was asked for.
    const std::string asked = where.kind == Where::InImage ? "::" + where.inner : std::string();
    if (where.kind == Where::Folder) {
        std::string other;
        path = tarn_path(where.path, other);
        if (path.empty()) {
            refuse_none_in(where.path, other, options, refusal);
            return {};
        }
    }
    // A block device is a disk of its own; the file calls are a file's.
    struct stat named {};
    if (where.kind != Where::Folder && ::stat(path.c_str(), &named) == 0 && S_ISBLK(named.st_mode))
        return open_device(where, options, refusal);
    const int fd = options.file_ops.open(path.c_str(), !options.read_only);
    if (fd < 0) {
        refuse_open(path, path + asked, errno, options, refusal);
        return {};
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    Disk file = file_disk(fd, path, options.file_ops);
    Medium medium;
    if (where.kind != Where::InImage && starts_as_program(fd)) {
        medium.disk = std::move(file);
        medium.path = path;
    } else {
        medium = open_in_image(std::move(file), fd, path, where, options, refusal);
        if (!medium.disk) refusal.name = path + asked;
    }
    if (known) {
        medium.device = st.st_dev;
        medium.inode = st.st_ino;
    }
    return medium;
}

}  // namespace colorblock
