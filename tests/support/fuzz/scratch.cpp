/*
 * Gives a fuzz run one folder to work in, and reads and writes whole files. set_up() keeps the
 * path in a global for the exit handler, so a second call would leave the first folder behind. The
 * two file functions do not depend on it.
 */
#include "tests/support/fuzz/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzscratch {
namespace {

std::string scratch;

void remove_scratch() {
    // With an error_code a failed removal does not throw, which in an exit handler would end the
    // process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

std::string set_up(const char* target) {
    // A memory file system when there is one: every input is written and synced.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/huemark-" + target + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror(target);
        std::abort();
    }
    scratch = pattern;
    std::atexit(remove_scratch);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    return scratch;
}

bool write_file(const std::string& path, const std::uint8_t* bytes, std::size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = n == 0 || std::fwrite(bytes, 1, n, f) == n;
    // Buffered bytes may fail to reach the file only at fclose, so its result counts too.
    return std::fclose(f) == 0 && written;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    std::uint8_t chunk[8192];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

}  // namespace fuzzscratch
