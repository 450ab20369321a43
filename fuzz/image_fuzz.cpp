// libFuzzer target: arbitrary bytes (after one attribute byte) as a disk
// image, searched for TARN.EXE, saved and read again. Aborts when a refused
// image or save was changed, or a save changed more than one 512-byte run
// or does not read back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nbd/nbd_disk.h"
#include "tests/support/fuzz/image_check.h"
#include "tests/support/fuzz/scratch.h"

namespace {
std::string scratch;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzzscratch::set_up("imagefuzz");
    // An input that looks like one of QEMU's formats starts no qemu-nbd: QEMU reads those.
    nbd::server_program = "huemark-fuzzing-starts-no-qemu-nbd";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No other program has the fuzzer's scratch images: none is looked for.
    const std::string why = imagecheck::check_image(data, size, scratch, nullptr);
    if (!why.empty()) {
        std::fprintf(stderr, "image_fuzz: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
