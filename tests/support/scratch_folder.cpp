/*
 * Makes the folder before the test body, which gtest skips if that fails; TearDown still runs.
 */
#include "tests/support/scratch_folder.h"

#include <cerrno>
#include <cstring>

namespace scratch {

void Folder::SetUp() {
    dir_ = make_folder(name_, where_);
    ASSERT_FALSE(dir_.empty()) << "no scratch folder: " << std::strerror(errno);
}

void Folder::TearDown() { remove_folder(dir_); }

}  // namespace scratch
