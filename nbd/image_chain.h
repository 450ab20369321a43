// The files an image in one of QEMU's formats reaches: its backing files,
// level by level, and the extents a VMDK descriptor lists. They are found
// in the headers themselves, before qemu-nbd opens anything, and qemu-nbd
// is then handed each of them by its descriptor, so that an image reaches
// no file, host or socket beyond its own chain of plain local files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "nbd/nbd_disk.h"

namespace nbd::chain {

// Backing files below the image, at most.
constexpr int kMostBackingFiles = 16;

struct File {
    int fd = -1;                     // ours, read-only; the image's own is the caller's
    std::string path;                // as reached: the image's, or a name resolved from its folder
    std::string named;               // as the file above names it, for messages
    ChainFile identity;
};

// One level of the chain: the image, then each backing file below it.
struct Level {
    std::size_t file = 0;            // in Chain::files
    const Format* format = nullptr;  // nullptr: raw
    std::string name;                // its file's name in the folder, as qemu-nbd looks its extents up beside it
    std::vector<std::size_t> extents;     // a VMDK descriptor's extent files, in Chain::files
    std::vector<std::string> extent_names;  // each as the descriptor names it, in its folder
};

struct Chain {
    std::vector<File> files;    // the image first
    std::vector<Level> levels;  // the image first
    std::string refusal;        // one line: what was refused; "" when nothing was

    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain();  // closes the descriptors it opened
};

// Looks at the image open on `fd`, named `path` (relative names in it
// resolve from that name's folder), of `format`, and at every file it
// names, opening each read-only and reading its headers, never through
// QEMU. `chain.refusal` says what it will not reach.
void inspect(int fd, const std::string& path, const Format& format, Chain& chain);

// What qemu-nbd is to open, as QEMU's json: form: each level's file at
// /dev/fd/(first_fd + its index in Chain::files), or for a level with
// extents at `room`/LEVEL/NAME, which link_names lists; every backing file
// read-only, and no backing file below the last level.
std::string json_of(const Chain& chain, int first_fd, const std::string& room, bool force_share);
// The links qemu-nbd's files are reached through in `room`: "LEVEL/NAME"
// and the /dev/fd/N each leads to.
std::vector<std::pair<std::string, std::string>> link_names(const Chain& chain, int first_fd);

}  // namespace nbd::chain
