// A disk image in one of QEMU's own formats (qcow2, dynamic VHD, VMDK, VDI,
// VHDX, QED, Parallels), read and written through QEMU's block layer: a
// qemu-nbd of our own, started over socket activation and spoken to through
// libnbd. libnbd is loaded only when such an image is opened, so a run on
// any other file maps none of it. One disk is open at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nbd {

struct Format {
    const char* driver;  // QEMU's name, given to qemu-nbd as -f would be
    const char* title;   // "qcow2 image", for messages and the notice line
};

// The format an image's first bytes name; nullptr when they name none of these.
const Format* format_of(const std::uint8_t* head, std::size_t n);
// The format of QEMU's name `driver`; nullptr for none of these.
const Format* format_named(const char* driver);

// A file of an open image's chain, as the file system knows it.
struct ChainFile {
    dev_t device = 0;
    ino_t inode = 0;
    const char* role = "";  // "image", "backing file" or "extent"
};

enum class Access {
    SharedRead,  // read-only, beside a running VM that has the image (force-share)
    Read,        // read-only, refused while another holds QEMU's write lock
    Write,       // takes QEMU's write lock
};

enum class Outcome {
    Open,
    Missing,  // no libnbd or no qemu-nbd here
    Locked,   // QEMU's lock refused: another program has the image
    Refused,  // QEMU cannot open it; the reason is QEMU's
};

// How long qemu-nbd may take to greet us, or to answer a call, unless the
// call is given another time.
inline constexpr int kAnswerMs = 10000;

// Opens the image open on `fd`, named `path`, as `format`, once its chain
// of files is found to reach nothing beyond plain local files; qemu-nbd is
// handed each of them by its descriptor. The files of the chain, the image
// first, go into `files` when it is given. Anything but Open leaves no
// process behind and says why in `reason`, in one line. qemu-nbd may take
// `answer_ms` to greet us, and as long to answer once connected.
Outcome open_disk(int fd, const std::string& path, const Format& format, Access access, std::string& reason,
                  std::vector<ChainFile>* files = nullptr, int answer_ms = kAnswerMs);
bool disk_open();
std::uint64_t disk_size();
// Bytes read from and written to the disk opened last, kept past its end
// until the next open.
std::uint64_t disk_bytes_read();
std::uint64_t disk_bytes_written();

// n bytes at `at` of the disk, whole or not at all. Every call, the
// disconnect too, waits answer_ms at most: then qemu-nbd, which stopped
// answering, is killed and reaped, and the disk is closed.
bool read_at(std::uint64_t at, void* to, std::size_t n, std::string& reason, int answer_ms = kAnswerMs);
bool write_at(std::uint64_t at, const void* from, std::size_t n, std::string& reason, int answer_ms = kAnswerMs);
bool flush(std::string& reason, int answer_ms = kAnswerMs);
// A clean end: disconnect, wait for qemu-nbd (answer_ms at most), and check that it ended well.
bool close_disk(std::string& reason, int answer_ms = kAnswerMs);
// Ends qemu-nbd at once and reaps it, whatever it was doing: for every other way out.
void end_disk();
// Stops qemu-nbd's process group, or continues it, as the terminal's job
// control stops and continues ours.
void hold_server(bool stop);

pid_t server_pid();  // -1 when none runs
bool library_loaded();

// What is loaded and run; replaceable, so tests can take either away.
extern const char* library_file;   // "libnbd.so.0"
extern const char* server_program; // "qemu-nbd", looked up in PATH

}  // namespace nbd
