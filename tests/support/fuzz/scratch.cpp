/*
 * Keeps the path of one scratch folder for the whole process, which set_up fills and an exit
 * handler removes, and writes the files that the checks open.
 */
#include "tests/support/fuzz/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/scratch.h"

namespace fuzzscratch {
namespace {

std::string folder;

void remove_at_exit() { scratch::remove_folder(folder); }

}  // namespace

std::string set_up(const char* target) {
    // A memory file system when there is one: every input is written and synced.
    folder = scratch::make_folder(target, scratch::Where::Memory);
    if (folder.empty()) {
        std::perror(target);
        std::abort();
    }
    // Registered after the string exists, so at exit the handler runs before the string is
    // destroyed.
    std::atexit(remove_at_exit);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    return folder;
}

bool write_file(const std::string& path, const std::uint8_t* bytes, std::size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = n == 0 || std::fwrite(bytes, 1, n, f) == n;
    // fclose comes first so that it runs after a failed write too; its own failure counts, since
    // buffered bytes may reach the file there.
    return std::fclose(f) == 0 && written;
}

}  // namespace fuzzscratch
