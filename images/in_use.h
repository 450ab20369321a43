// Whether another program is using a disk image: has it open for writing
// (as fuser finds it, through /proc) or holds a lock on it (flock, POSIX or
// open-file-description record locks; QEMU takes the latter). Another
// Huemark is no such program: it takes the lock before it writes and checks
// again all it read, so it is told apart by a mark it leaves on its
// descriptor (or by its name).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "images/messages.h"

namespace images {

// Marks our descriptor of the image as Huemark's, for other Huemarks to see.
void mark_as_huemark(int fd);

// `fd` is our own descriptor of the image; our own descriptors do not
// count. "" when no other program uses the image, else which one:
// "qemu-system-i386 (pid 4242)", or kUnnamed when it cannot be named.
inline constexpr const char* kUnnamed = message(Msg::Unnamed).data();
std::string in_use_elsewhere(int fd);
// The same, with the processes looked for in `proc`, a folder laid out as
// /proc is. One that shows none, as /proc does of another user's processes
// or under hidepid, leaves the record-lock probe alone to tell. nullptr
// makes no look at all, and finds no one.
std::string in_use_seen_in(int fd, const char* proc);
// A file by its identity, as fstat gives it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};
// The first program other than a Huemark that has one of `files` open for
// writing, named as above; "" for none. Through /proc alone: for the files
// an image reads besides itself (an overlay's backing files), which readers
// beside it (a VM on another overlay of the same file) may lock as they read.
std::string writing_elsewhere(const FileId* files, std::size_t count);

// The start-up look through `proc`, as in_use_seen_in makes it: through
// the real /proc, beside the terminal's set-up on a thread of its own; any
// other look, or where no thread can be started, at once on this one.
void start_look(int fd, const char* proc);
// Waits for the start-up look; what it found ("" when none was started).
std::string look_result();
// Waits for the look, if any, and forgets it.
void end_look();

}  // namespace images
