// libFuzzer target: arbitrary bytes as TARN.EXE (after ten item bytes and
// a fault byte) through the file steps and the save. Aborts when a save
// touched more than the ten color bytes of the build, when a refused or
// failed save left the file changed, or when the file changed length.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/file_check.h"

namespace {

std::string scratch;

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system when there is one: every input is written and synced.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/huemark-filefuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("file_fuzz: mkdtemp");
        std::abort();
    }
    scratch = pattern;
    std::atexit(remove_scratch);
    // The program's messages would drown libFuzzer's, which go to standard error.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string why = filecheck::check_input(data, size, scratch);
    if (!why.empty()) {
        std::fprintf(stderr, "file_fuzz: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
