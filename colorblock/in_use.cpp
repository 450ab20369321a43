#include "colorblock/in_use.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace colorblock::image {
namespace {

bool all_digits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A byte past the end of any image, read-locked by every Huemark that has
// the image open for update: other programs' locks are looked for below it.
constexpr off_t kHuemarkMark = 0x7FFFFFFFFFFF0000;

// How another process has the image open, from the fdinfo of one descriptor.
struct Use {
    bool writing = false;
    bool locking = false;  // holds a lock other than the mark
    bool huemark = false;  // holds the mark
};

Use use_of(const std::string& fdinfo) {
    Use use;
    std::FILE* f = std::fopen(fdinfo.c_str(), "re");
    if (f == nullptr) return use;
    const std::string mark = " " + std::to_string(kHuemarkMark) + " ";
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "flags:", 6) == 0) {
            const long flags = std::strtol(line + 6, nullptr, 8);
            use.writing = (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
        } else if (std::strncmp(line, "lock:", 5) == 0) {
            if (std::strstr(line, mark.c_str()) != nullptr) use.huemark = true;
            else use.locking = true;
        }
    }
    std::fclose(f);
    return use;
}

// A process's name as its command line gives it (the comm field cuts names
// at 15 characters), printable ASCII only; "" when it cannot be read.
std::string name_of(long pid) {
    std::string name;
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "re")) {
        for (int c; (c = std::fgetc(f)) != EOF && c != '\0';) name += static_cast<char>(c);
        std::fclose(f);
    }
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (name.empty()) {
        if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
            for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) name += static_cast<char>(c);
            std::fclose(f);
        }
    }
    if (name.size() > 64) name.resize(64);
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    return name;
}

std::string named(long pid) {
    const std::string name = name_of(pid);
    return (name.empty() ? std::string("a program") : name) + " (pid " + std::to_string(pid) + ")";
}

// The first other process that has the image open for writing or locked
// and is not a Huemark; "" for none.
std::string holder_in_proc(const struct stat& image) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return "";
    const std::string self = std::to_string(::getpid());
    std::string holder;
    while (holder.empty()) {
        const dirent* p = ::readdir(proc);
        if (p == nullptr) break;
        if (!all_digits(p->d_name) || self == p->d_name) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;
        // Each descriptor's file looked at from the folder: no path walk from / for each.
        const int at = ::dirfd(fds);
        bool using_it = false, huemark = false;
        while (const dirent* d = ::readdir(fds)) {
            if (!all_digits(d->d_name)) continue;
            struct stat st {};
            if (::fstatat(at, d->d_name, &st, 0) != 0) continue;
            if (st.st_dev != image.st_dev || st.st_ino != image.st_ino) continue;
            const Use use = use_of(base + "/fdinfo/" + d->d_name);
            using_it = using_it || use.writing || use.locking;
            huemark = huemark || use.huemark;
        }
        ::closedir(fds);
        const long pid = std::strtol(p->d_name, nullptr, 10);
        // A Huemark between its open and its mark goes by its name.
        if (using_it && !huemark && name_of(pid) != "huemark") holder = named(pid);
    }
    ::closedir(proc);
    return holder;
}

constexpr const char* kUnnamed = "another program";

// A record lock (POSIX or open file description) below the mark that would
// keep us from writing, for when /proc does not show its holder; who holds
// it where that can be told.
std::string record_locked(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = kHuemarkMark;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return "";
    return probe.l_pid > 0 ? named(probe.l_pid) : kUnnamed;
}

// The start-up look and its thread.
struct Look {
    pthread_t thread{};
    bool running = false;
    bool done = false;
    int fd = -1;
    std::string found;
    bool failed = false;  // the thread could not finish it: it is made again here
    ~Look() {
        if (running) pthread_join(thread, nullptr);
    }
} look;

void* look_on_thread(void*) {
    try {
        look.found = in_use_check(look.fd);
    } catch (...) {
        look.failed = true;
    }
    return nullptr;
}

}  // namespace

std::string (*in_use_check)(int fd) = in_use_elsewhere;

void mark_as_huemark(int fd) {
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = kHuemarkMark;
    mark.l_len = 1;
    // Where the mark cannot be taken, other Huemarks go by the name alone.
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

std::string in_use_elsewhere(int fd) {
    struct stat image {};
    if (::fstat(fd, &image) != 0) return "";
    std::string holder = holder_in_proc(image);
    if (!holder.empty()) return holder;
    holder = record_locked(fd);
    // A lock taken (or moved, as QEMU does) while /proc was read: looked for once more.
    if (holder == kUnnamed) {
        const std::string named = holder_in_proc(image);
        if (!named.empty()) holder = named;
    }
    return holder;
}

void start_look(int fd) {
    end_look();
    look.fd = fd;
    look.done = true;
    // Signals stay with the main thread, which handles the break keys; a
    // small stack, so that little memory is enough for it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        started = pthread_create(&look.thread, &attributes, look_on_thread, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        pthread_attr_destroy(&attributes);
    }
    look.running = started;
    if (!started) look.found = in_use_check(fd);
}

std::string look_result() {
    if (look.running) {
        pthread_join(look.thread, nullptr);
        look.running = false;
    }
    if (look.failed) {
        look.failed = false;
        look.found = in_use_check(look.fd);
    }
    return look.done ? look.found : std::string();
}

void end_look() {
    look_result();
    look = Look{};
}

}  // namespace colorblock::image
