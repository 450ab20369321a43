// The real file calls behind TARN.EXE, and how it is found.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"

namespace colorblock {
namespace {

// Opens a regular file for update (for reading alone when read_only is set).
// O_NONBLOCK keeps a FIFO or a device from hanging the open; it is cleared
// once the file is known to be regular.
std::FILE* open_for_update(const char* path) {
    const int fd = ::open(path, (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, read_only ? "rb" : "r+b");
    if (f == nullptr) ::close(fd);
    return f;
}

int seek_to(std::FILE* f, long offset) { return std::fseek(f, offset, SEEK_SET); }
std::size_t read_bytes(void* to, std::size_t n, std::FILE* f) { return std::fread(to, 1, n, f); }
std::size_t write_bytes(const void* from, std::size_t n, std::FILE* f) {
    return std::fwrite(from, 1, n, f);
}
int flush_file(std::FILE* f) { return std::fflush(f); }
int sync_file(std::FILE* f) { return ::fsync(::fileno(f)); }
int close_file(std::FILE* f) { return std::fclose(f); }

}  // namespace

const FileOps real_file_ops = {open_for_update, seek_to,   read_bytes, write_bytes,
                               flush_file,      sync_file, close_file};
FileOps file_ops = real_file_ops;

// "tarn.exe" as DOS names it; on a case-sensitive file system TARN.EXE,
// then any other spelling, first in name order.
std::string tarn_path() {
    const std::string dir = search_dir;
    for (const char* name : {"tarn.exe", "TARN.EXE"}) {
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
    }
    std::vector<std::string> matches;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d))
            if (::strcasecmp(entry->d_name, "tarn.exe") == 0) matches.emplace_back(entry->d_name);
        ::closedir(d);
    }
    if (matches.empty()) return dir + "/tarn.exe";
    return dir + "/" + *std::min_element(matches.begin(), matches.end());
}

}  // namespace colorblock
