// Files as the program writes, locks and finds them, and the text of a
// system error as its messages word it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace files {

// The text of a system error as it stands inside a line: strerror's, its
// capital dropped ("no space left on device"); an abbreviation's stays ("I/O").
std::string system_reason(int error);
// Why a file could not be opened, in a few words: "no such file", "is a
// directory", "not a regular file", "permission denied", or the error's.
std::string open_failure_reason(const std::string& path, int error);

// A file open_regular opened, or why not.
struct RegularFile {
    int fd = -1;               // -1 when it is not open
    int error = 0;             // errno of the step that failed
    bool not_regular = false;  // opened, but a folder, a FIFO, a device...: closed again (error 0)
    struct stat info {};       // fstat's, once opened
};
// Opens `name` (in the folder open on `folder`, or as named with AT_FDCWD)
// with `flags` (O_RDONLY, O_RDWR, O_CREAT, O_NOFOLLOW, O_APPEND...) and
// `mode` for a file made, and keeps it only if it is a regular file: a FIFO
// or a device cannot hang the open (O_NONBLOCK, cleared once the file is
// known to be regular), a terminal does not become ours (O_NOCTTY), and no
// child inherits it (O_CLOEXEC).
RegularFile open_regular(int folder, const char* name, int flags, mode_t mode = 0);

// Reads from fd's position to the end of the file, or `limit` bytes, into
// `text`, a chunk at a time (no buffer on the stack, which may be small, and
// no more room taken than read). Again after a signal; a descriptor left
// non-blocking by whoever started us is waited on, as a blocking read would
// be. False with errno set, `text` holding what was read.
bool read_up_to(int fd, std::size_t limit, std::string& text);

// Writes every byte at fd's position, again after a signal. Allocates
// nothing and calls only write(2): a crash handler uses it. False with errno
// set; ENOSPC for a write that took nothing.
bool write_all(int fd, const void* bytes, std::size_t length);
inline bool write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// An exclusive flock(2) on fd, tried `tries` times (at least once) 10 ms
// apart while another open file holds it; a signal's interruption is no try.
// Allocates nothing. False with errno set: EWOULDBLOCK when it is still held.
bool lock(int fd, int tries);

constexpr mode_t kPrivateMode = 0600;  // the user's alone
constexpr mode_t kCommonMode = 0666;   // whatever the umask lets others have

// How write_whole_file puts the text at its path.
enum class Put {
    // The file opened where it is and cut to nothing: a link is followed, a
    // FIFO or a device is written into, a file there keeps its mode, owner
    // and other names; a new one gets the mode less the umask. A failure
    // after the open leaves the file short.
    InPlace,
    // Whole or not at all: a new file in the same folder, given the mode
    // (the umask aside), synced, then renamed over the path. A failure
    // leaves what was there.
    Replace,
    // As Replace, but linked to the path, which never replaces: a file made
    // there meanwhile is kept, and the write fails with `exists` set.
    Keep,
    // Where the name leads, as InPlace would write (a link followed, a FIFO
    // or a device written into), but a regular file, there or new, is made
    // whole beside it, synced, then renamed over it: a failure leaves what
    // was there. It keeps the mode of the file it replaces (not its owner
    // or other names); a new one gets the mode less the umask.
    InPlaceWhole,
};

struct WriteResult {
    int error = 0;          // errno of the step that failed; 0: written
    std::string where;      // what it failed on: the path, or its folder when no file could be made there
    bool opening = false;   // InPlace, InPlaceWhole: no file could be opened there (else a write, the close or the rename failed)
    bool exists = false;    // Keep: a file is at the path, and is kept
    bool written() const { return error == 0; }
    // "WHERE: reason"; "" when written.
    std::string why() const { return written() ? std::string() : where + ": " + system_reason(error); }
};
WriteResult write_whole_file(const std::string& path, std::string_view text, Put how, mode_t mode);
// The same for Replace and Keep, the file `name` of a folder open on
// `folder` (named `folder_name` in the result), which is not looked up again.
WriteResult write_whole_file_at(int folder, const std::string& folder_name, const std::string& name,
                                std::string_view text, Put how, mode_t mode);

// A folder opened for openat.
struct OpenedFolder {
    int fd = -1;         // -1 when it could not be opened
    int error = 0;       // errno of the step that failed
    std::string where;   // the folder it failed on
    bool link = false;   // that folder is a symbolic link, which was not followed
};
// Opens the folder `path` for openat, followed as it is named; with `make`,
// it and those above it that are missing are made, each 0700. The caller
// owns the descriptor.
OpenedFolder open_folder(const std::string& path, bool make);
// Opens the folder `name` of the folder open on `above` (`above_name` in the
// result), made 0700 first with `make`: through a symbolic link only where
// `above` is the user's own (or root's) and writable by no one else, since
// another user who may write there could have planted the link.
OpenedFolder open_folder_in(int above, const std::string& above_name, const std::string& name, bool make);

// The XDG base folders, $XDG_DATA_HOME and $XDG_STATE_HOME, else
// ~/.local/share and ~/.local/state: a variable that is empty or not
// absolute is passed over, as the rules say. "" when HOME is not set either.
// Read at each call.
std::string data_home();
std::string state_home();

}  // namespace files
