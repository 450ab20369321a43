// The look through /proc allocates nothing: it runs on a thread of its own,
// and an allocation that failed there would end the run while the main
// thread goes on drawing. Every buffer is a small one on the stack.
#include "images/in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace images {
namespace {

// A byte past the end of any image, read-locked by every Huemark that has
// the image open for update: other programs' locks are looked for below it.
constexpr off_t kHuemarkMark = 0x7FFFFFFFFFFF0000;
constexpr const char* kMarkInFdinfo = " 9223372036854710272 ";  // its start, before its end in a lock line
constexpr std::size_t kHolderBytes = 96;  // "NAME (pid N)", NAME cut at 64

bool all_digits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Calls `each` with the name of every entry of the folder open on `dir`
// until it returns false.
template <class Each>
[[gnu::noinline]] void each_entry(int dir, Each each) {
    alignas(dirent64) char buffer[2048];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) return;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (!each(entry->d_name)) return;
            at += entry->d_reclen;
        }
    }
}

// The start of a small file below `dir`, NUL-terminated; false when it cannot be read.
bool read_start(int dir, const char* name, char* to, std::size_t size) {
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    while (got + 1 < size) {
        const ssize_t n = ::read(fd, to + got, size - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    to[got] = '\0';
    return true;
}

// How another process has the image open, from the fdinfo of one descriptor.
struct Use {
    bool writing = false;
    bool locking = false;  // holds a lock other than the mark
    bool huemark = false;  // holds the mark
};

// Its flags line and the lock lines after it; the first 2 KiB hold a score of them.
// Each of these keeps its buffers in a frame of its own, not inlined.
[[gnu::noinline]] Use use_of(int proc, const char* fdinfo) {
    Use use;
    char text[2048];
    if (!read_start(proc, fdinfo, text, sizeof text)) return use;
    for (char* line = text; line != nullptr && *line != '\0';) {
        char* const end = std::strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        if (std::strncmp(line, "flags:", 6) == 0) {
            const long flags = std::strtol(line + 6, nullptr, 8);
            use.writing = (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
        } else if (std::strncmp(line, "lock:", 5) == 0) {
            if (std::strstr(line, kMarkInFdinfo) != nullptr) use.huemark = true;
            else use.locking = true;
        }
        line = end != nullptr ? end + 1 : nullptr;
    }
    return use;
}

// A process's name as its command line gives it (the comm field cuts names
// at 15 characters), in printable ASCII, at most 64 characters; "" when it
// cannot be read. `proc` is /proc open, or -1.
[[gnu::noinline]] void name_of(int proc, long pid, char* name, std::size_t size) {
    char path[48], text[256];
    name[0] = '\0';
    std::snprintf(path, sizeof path, "%ld/cmdline", pid);
    const char* from = text;
    if (!read_start(proc, path, text, sizeof text) || text[0] == '\0') {
        std::snprintf(path, sizeof path, "%ld/comm", pid);
        if (!read_start(proc, path, text, sizeof text)) return;
        text[std::strcspn(text, "\n")] = '\0';
    } else if (const char* slash = std::strrchr(text, '/')) {
        from = slash + 1;
    }
    std::size_t n = 0;
    for (; from[n] != '\0' && n < 64 && n + 1 < size; ++n) name[n] = from[n] >= 0x20 && from[n] <= 0x7E ? from[n] : '?';
    name[n] = '\0';
}

void holder_named(int proc, long pid, char* holder) {
    char name[72];
    name_of(proc, pid, name, sizeof name);
    std::snprintf(holder, kHolderBytes, message(Msg::Holder).data(), name[0] != '\0' ? name : message(Msg::AProgram).data(), pid);
}

// The files looked for: any of them, open for writing, or (unless
// `writers_only`) locked.
struct Sought {
    const FileId* files;
    std::size_t count;
    bool writers_only;
    bool device = false;  // files[0].device is a block device's number, whichever node opened it
    bool is(const struct stat& st) const {
        if (device) return S_ISBLK(st.st_mode) && st.st_rdev == files[0].device;
        for (std::size_t i = 0; i < count; ++i)
            if (files[i].device == st.st_dev && files[i].inode == st.st_ino) return true;
        return false;
    }
};

// Whether process `pid` (its folder in /proc open on `proc`) uses the files
// sought as they say, and is not a Huemark. `ours_lock` is set when it is a
// Huemark's (a Huemark's qemu-nbd, handed its marked descriptor) that holds
// locks of its own on them, as QEMU takes them.
[[gnu::noinline]] bool holds_it(int proc, const char* pid, const Sought& sought, bool& ours_lock) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "%.24s/fd", pid);
    const int fds = ::openat(proc, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return false;
    bool using_it = false, huemark = false, locking = false;
    // Each descriptor's file looked at from the folder: no path walk from / for each.
    each_entry(fds, [&](const char* fd) {
        struct stat st {};
        if (!all_digits(fd) || ::fstatat(fds, fd, &st, 0) != 0) return true;
        if (!sought.is(st)) return true;
        char fdinfo[96];
        std::snprintf(fdinfo, sizeof fdinfo, "%.24s/fdinfo/%.24s", pid, fd);
        const Use use = use_of(proc, fdinfo);
        using_it = using_it || use.writing || (use.locking && !sought.writers_only);
        locking = locking || use.locking;
        huemark = huemark || use.huemark;
        return true;
    });
    ::close(fds);
    if (huemark && locking) ours_lock = true;
    if (!using_it || huemark) return false;
    // A Huemark between its open and its mark goes by its name.
    char name[72];
    name_of(proc, std::strtol(pid, nullptr, 10), name, sizeof name);
    return std::strcmp(name, "huemark") != 0;
}

// The first other process that has the image open for writing or locked
// and is not a Huemark, into `holder`; false for none. `proc` is /proc open
// (read from its start each time), or -1. `ours_lock` as holds_it sets it.
bool holder_in_proc(int proc, const Sought& sought, char* holder, bool& ours_lock) {
    if (proc < 0 || ::lseek(proc, 0, SEEK_SET) != 0) return false;
    const long self = ::getpid();
    bool found = false;
    each_entry(proc, [&](const char* pid) {
        if (!all_digits(pid) || std::strtol(pid, nullptr, 10) == self) return true;
        if (holds_it(proc, pid, sought, ours_lock)) {
            holder_named(proc, std::strtol(pid, nullptr, 10), holder);
            found = true;
        }
        return !found;
    });
    return found;
}

// A record lock (POSIX or open file description) below the mark that would
// keep us from writing, for when /proc does not show its holder; who holds
// it where that can be told.
bool record_locked(int fd, int proc, char* holder) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = kHuemarkMark;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return false;
    if (probe.l_pid > 0) holder_named(proc, probe.l_pid, holder);
    else std::snprintf(holder, kHolderBytes, "%s", kUnnamed);
    return true;
}

// The look itself, through the processes in `proc_path`, into `holder` ("" for none).
void look_for_holder(int fd, const char* proc_path, char* holder) {
    holder[0] = '\0';
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const bool device = S_ISBLK(st.st_mode);
    const FileId image{device ? st.st_rdev : st.st_dev, device ? 0 : st.st_ino};
    const Sought sought{&image, 1, false, device};
    const int proc = ::open(proc_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ours_lock = false;
    // A lock taken (or moved, as QEMU does) while /proc was read: looked for
    // once more. One that names no process, where another Huemark's qemu-nbd
    // holds locks on the image, is taken for its own: QEMU's locks then keep
    // our save off if it is not.
    if (!holder_in_proc(proc, sought, holder, ours_lock) && record_locked(fd, proc, holder) &&
        std::strcmp(holder, kUnnamed) == 0 && !holder_in_proc(proc, sought, holder, ours_lock) && ours_lock)
        holder[0] = '\0';
    if (proc >= 0) ::close(proc);
}

// The start-up look and its thread.
struct Look {
    pthread_t thread{};
    bool running = false;
    bool done = false;
    int fd = -1;
    char found[kHolderBytes] = {};
    ~Look() {
        if (running) pthread_join(thread, nullptr);
    }
} look;

void* look_on_thread(void*) {
    look_for_holder(look.fd, "/proc", look.found);
    return nullptr;
}

}  // namespace

std::string in_use_elsewhere(int fd) { return in_use_seen_in(fd, "/proc"); }

std::string in_use_seen_in(int fd, const char* proc) {
    if (proc == nullptr) return "";
    char holder[kHolderBytes];
    look_for_holder(fd, proc, holder);
    return holder;
}

std::string writing_elsewhere(const FileId* files, std::size_t count) {
    char holder[kHolderBytes] = {};
    if (count == 0) return holder;
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ours_lock = false;
    holder_in_proc(proc, Sought{files, count, true, false}, holder, ours_lock);
    if (proc >= 0) ::close(proc);
    return holder;
}

void mark_as_huemark(int fd) {
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = kHuemarkMark;
    mark.l_len = 1;
    // Where the mark cannot be taken, other Huemarks go by the name alone.
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

void start_look(int fd, const char* proc) {
    end_look();
    look.fd = fd;
    look.done = true;
    // Any other look (a test's, the fuzzer's none) is made at once.
    bool started = false;
    if (proc != nullptr && std::strcmp(proc, "/proc") == 0) {
        // Signals stay with the main thread, which handles the break keys; a
        // small stack, so that little memory is enough for it.
        sigset_t all, before;
        sigfillset(&all);
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) == 0) {
            pthread_attr_setstacksize(&attributes, 128 * 1024);
            pthread_sigmask(SIG_SETMASK, &all, &before);
            started = pthread_create(&look.thread, &attributes, look_on_thread, nullptr) == 0;
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            pthread_attr_destroy(&attributes);
        }
    }
    look.running = started;
    if (!started) std::snprintf(look.found, sizeof look.found, "%s", in_use_seen_in(fd, proc).c_str());
}

std::string look_result() {
    if (look.running) {
        pthread_join(look.thread, nullptr);
        look.running = false;
    }
    return look.done ? std::string(look.found) : std::string();
}

void end_look() {
    look_result();
    look = Look{};
}

}  // namespace images
