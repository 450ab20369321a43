// What the fuzz targets and the checks share: a scratch folder on a memory
// file system where there is one, and whole-file writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzscratch {

// Makes the folder (removed at exit) and sends standard output, where the
// program's messages would drown libFuzzer's, to /dev/null. Aborts when it cannot.
std::string set_up(const char* target);

bool write_file(const std::string& path, const std::uint8_t* bytes, std::size_t n);

}  // namespace fuzzscratch
