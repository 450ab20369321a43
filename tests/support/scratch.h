// What the tests, the fuzzers and their checks share about files: a scratch
// folder of their own, and a whole file read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scratch {

// Where a scratch folder is made: under $TMPDIR (else /tmp), or on a memory
// file system where there is one (/dev/shm), for runs that sync every write.
enum class Where { Temporary, Memory };

// Makes a fresh folder, huemark-NAME-XXXXXX, private to the user; "" when
// it cannot be made (errno says why).
std::string make_folder(std::string_view name, Where where = Where::Temporary);
// Removes the folder and everything in it, folders a test left unwritable too.
void remove_folder(const std::string& dir);

// A whole file's bytes, or its text; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);

}  // namespace scratch
