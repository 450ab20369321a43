// Reads of a disk image: bounded to the image, counted, and kept when asked,
// so that the save can read again every structure that led to the color block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace images {

struct QemuImage;

// Why an image is refused (thrown inside the reader, caught where the image
// is opened): a reason, and what may be done about it, which whoever shows
// the reason words for the user.
struct Refused {
    enum class Hint {
        None,
        RawCopy,   // a raw copy of it, which QEMU can make, would be read
        NameOne,   // several matched: one of `choices` is to be named
        NamePath,  // TARN.EXE is to be named as IMAGE::PATH
    };
    std::string reason;
    Hint hint = Hint::None;
    std::vector<std::string> choices;  // NameOne: each as "::PATH" ("::N:PATH") after the image's name
    bool incurable = true;             // the image as it is will never be read so
    std::uint64_t bytes_read = 0;      // of the image, up to the refusal
};
[[noreturn]] void refuse(const std::string& reason);
[[noreturn]] void damaged(const std::string& what);  // "the image is damaged: " + what
// A refusal another try may get past: the image could not be read, or QEMU
// would not open it, or what to read is to be named.
[[noreturn]] void refuse_for_now(const std::string& reason, Refused::Hint hint = Refused::Hint::None,
                                 std::vector<std::string> choices = {});

struct Kept {
    std::uint64_t at;
    std::vector<std::uint8_t> bytes;
};

// A run of the disk read whole and kept, for the reads that fall in it.
struct ReadRun {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t used = 0;  // when it was last read from, in reads
};

// Past kExactReads reads (a search through many folders), the structures
// are read in aligned runs of kRunBytes, the last kRunsKept of them kept:
// through QEMU each read is a round trip, and the folders and the FAT of a
// tree lie mostly together. A read of a few folders reads no more than it
// asks for; what is kept stays within kRunsKept * kRunBytes.
constexpr std::uint64_t kExactReads = 32;
constexpr std::size_t kRunBytes = 256 * 1024;
constexpr std::size_t kRunsKept = 4;

struct Reader {
    int fd = -1;
    std::uint64_t disk_bytes = 0;  // the disk: the image file, less a VHD footer
    std::uint32_t lba_bytes = 512; // a partition table's sector: a device's logical sector, 512 for a file
    bool on_device = false;        // a block device, which the reasons name as one
    std::uint64_t bytes_read = 0;  // every byte read through here
    std::uint64_t limit = 0;       // when not 0, reading more is refused: a search must end
    bool keeping = false;          // reads are kept while set
    QemuImage* qemu = nullptr;     // the disk QEMU serves, in place of the file's bytes
    std::vector<Kept> kept;
    std::uint64_t reads = 0;       // of read(), so far
    std::vector<ReadRun> runs;         // the runs kept, kRunsKept at most

    // Reads n bytes at `at` of the disk, unbounded and uncounted; false when short or failed.
    bool fetch(std::uint64_t at, void* to, std::size_t n) const;

    // Reads n bytes at `at`; refuses the image when they are not all inside it.
    void read(std::uint64_t at, void* to, std::size_t n);
    std::vector<std::uint8_t> read(std::uint64_t at, std::size_t n);

private:
    // Reads them through the runs, reading the runs that are not kept; false when that failed.
    bool read_in_runs(std::uint64_t at, std::uint8_t* to, std::size_t n);
    const ReadRun* run_at(std::uint64_t start);
};

// Reads n bytes at `at` of the file whole (pread, retried); false when short or failed.
bool read_whole(int fd, std::uint64_t at, void* to, std::size_t n);

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
           static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
}

}  // namespace images
