// libFuzzer target: arbitrary bytes as TARN.EXE (after ten item bytes and
// a fault byte) through the file steps and the save. Aborts when a save
// touched more than the ten color bytes of the build, when a refused or
// failed save left the file changed, or when the file changed length.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nbd/nbd_disk.h"
#include "tests/support/fuzz/file_check.h"
#include "tests/support/fuzz/scratch.h"

namespace {
std::string scratch;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzzscratch::set_up("filefuzz");
    // An input that looks like one of QEMU's formats starts no qemu-nbd: QEMU reads those.
    nbd::server_program = "huemark-fuzzing-starts-no-qemu-nbd";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No other program has the fuzzer's scratch files: none is looked for.
    const std::string why = filecheck::check_input(data, size, scratch, nullptr);
    if (!why.empty()) {
        std::fprintf(stderr, "file_fuzz: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
