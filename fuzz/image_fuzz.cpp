// libFuzzer target: arbitrary bytes (after one attribute byte) as a disk
// image, searched for TARN.EXE, saved and read again. Aborts when a refused
// image or save was changed, or a save changed more than one 512-byte run
// or does not read back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "colorblock/in_use.h"
#include "fuzz/image_check.h"

namespace {

std::string scratch;

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/huemark-imagefuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("image_fuzz: mkdtemp");
        std::abort();
    }
    scratch = pattern;
    std::atexit(remove_scratch);
    // No other program has the fuzzer's scratch images.
    colorblock::image::in_use_check = [](int, const std::string&) { return false; };
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string why = imagecheck::check_image(data, size, scratch);
    if (!why.empty()) {
        std::fprintf(stderr, "image_fuzz: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
