// libFuzzer target: arbitrary bytes as TARN.EXE (after ten item bytes and
// a fault byte) through the file steps and the save. Aborts when a save
// touched more than the ten color bytes of the build, when a refused or
// failed save left the file changed, or when the file changed length.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "images/in_use.h"
#include "nbd/nbd_disk.h"
#include "tests/support/fuzz/file_check.h"
#include "tests/support/fuzz/scratch.h"

namespace {
std::string scratch;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzzscratch::set_up("filefuzz");
    // No other program has the fuzzer's scratch files, and an input that
    // looks like one of QEMU's formats starts no qemu-nbd: QEMU reads those.
    images::in_use_check = [](int) { return std::string(); };
    nbd::server_program = "huemark-fuzzing-starts-no-qemu-nbd";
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
