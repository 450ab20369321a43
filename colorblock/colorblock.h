// TARN.EXE as a file format: the known builds, where each keeps its color
// table, the split of its bytes into the color items, and the in-place save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "colorblock/items.h"

constexpr std::size_t kBuffSize = 1025;

struct DiscInfo {
    std::uint8_t sectors_per_cluster;
    std::uint8_t media_descriptor;
    std::uint16_t clusters;
    std::uint16_t bytes_per_sector;
};

extern int fp;                          // TARN.EXE's descriptor, open for update; -1 when closed
extern std::int16_t SIZE;               // length of every block transfer
extern DiscInfo disc_info;              // the drive's allocation information
extern std::uint8_t buff[kBuffSize];    // the block last read
extern std::int32_t numread;            // bytes the last read delivered
extern std::uint8_t TarnVersion;        // 1-4: the build found; 5: none
extern std::uint16_t TarnSector;        // block number of the color block

// Positions of the thirteen color bytes in the color block.
extern std::uint16_t BTPos, EMPos, TAPos, SLPos, CLPos, BBPos, MGPos, PMPos, HLPos, MIPos, SIPos,
    EFPos, HSPos;

// Reads up to three blocks to recognize the build and sets TarnVersion.
void FindVersion();
// Sets TarnSector and the thirteen positions from TarnVersion; nothing for 5.
void SetTarnVals();
// Splits the byte of buff at pos into the working pair.
void Xlate_File_Attr(std::uint16_t pos);
// Joins the ten items into buff and writes the color block back in place.
void Save_Colors();

namespace colorblock {

constexpr int kBlockBytes = 512;
constexpr int kUnknownBuild = 5;
constexpr int kElementCount = 13;  // color bytes in the table, the ten items among them

// Where a known build keeps its version text and its color table.
struct Build {
    std::uint16_t version_block;
    std::uint16_t version_at;
    std::uint16_t color_block;
    std::uint16_t table_base;  // element k lies at table_base + 2k
};
extern const Build builds[4];  // builds 1 to 4
constexpr std::uint8_t kVersionText[4] = {'2', '.', '0', '7'};

// The file calls, unbuffered on TARN.EXE's descriptor, replaceable so tests
// can make each one fail. Failures return -1 with errno set.
struct FileOps {
    int (*open)(const char* path);  // for update; regular files only
    int (*seek)(int fd, long offset);
    ssize_t (*read)(int fd, void* to, std::size_t bytes);         // 0 at the end
    ssize_t (*write)(int fd, const void* from, std::size_t bytes);
    int (*lock)(int fd);  // exclusive; waits a moment for another holder, then fails with EWOULDBLOCK
    int (*unlock)(int fd);
    int (*stat_fd)(int fd, struct stat* st);
    int (*stat_path)(const char* path, struct stat* st);
    int (*sync)(int fd);
    int (*close)(int fd);
};
extern const FileOps real_file_ops;
extern FileOps file_ops;

// A block the build test read, kept as it was read: a save first finds
// every byte of it still there, so the build it writes is the file's build.
struct BlockCopy {
    std::uint16_t block;
    std::size_t length;  // bytes read; 0 when the block could not be positioned
    std::uint8_t bytes[kBuffSize];
};
constexpr int kBuildTestReads = 3;  // blocks 78, 82 and 84 at most
extern BlockCopy build_test_reads[kBuildTestReads];
extern int build_test_read_count;

extern const char* search_dir;  // where TARN.EXE is looked up; "." but in tests or when named
extern std::string tarn_file;   // TARN.EXE named by the user; "" looks it up in search_dir
extern std::string opened_path; // the name TARN.EXE was opened by, or last tried
extern int open_errno;          // why that open failed
extern bool none_in_folder;     // the folder search found no regular file under any spelling
extern std::string not_a_file;  // then, what it found under one that is not a regular file; "" for nothing
extern bool read_only;          // open without write access (nothing is saved then)
// TARN.EXE inside a disk image (the image is tarn_file then).
extern bool named_as_image;     // named as IMAGE::..., so the file must be an image
extern std::string image_inner; // what follows IMAGE::, "N:PATH" or "PATH"; "" searches the image
extern std::string inner_name;  // "::PATH" (or "::N:PATH") of the TARN.EXE found in an image; "" for a file
extern std::string open_reason; // why a file that opened was refused (an image Huemark cannot use)
// Why a file is refused that has no DOS program's signature (MZ or ZM) at
// its start and is no disk image either.
constexpr const char* kNeither = "neither a Tarn executable nor a disk image Huemark reads";
// Whether, at start-up, another program had the image open for writing or
// locked. The look runs while the terminal is set up; this waits for it.
bool image_in_use_at_start();
extern std::string image_format;  // "qcow2 image" for an image QEMU reads for us; "" otherwise
// A file such an image reads besides itself, as the file system knows it.
struct ImageFile {
    dev_t device = 0;
    ino_t inode = 0;
    const char* role = "";  // "backing file" or "extent"
};
// Those of the image open now; none for a plain file or another image.
std::vector<ImageFile> image_files();
// Stops or continues the image's qemu-nbd, if one runs, with our process.
void hold_helpers(bool stop);
extern std::uint64_t image_bytes_read;  // bytes of the image read, to find TARN.EXE and from it
extern bool block_read_whole;   // the color block was positioned and read in full
extern bool save_failed;        // a save was refused or failed; the run ends with 1
extern bool save_incurable;     // the refusal is one no later try on this file can get past
extern bool saved;              // a save wrote the block

// What a save tells whoever keeps a record of saves, with the lock held:
// Writing once every check has passed, just before the block is written
// (buff still holds the block as it is on disk, the items the new colors);
// then Written when the block reached the file, or Failed when it did not
// (the checks that follow Writing refused it, or the write failed). Unset,
// nothing is told.
enum class SaveStep { Writing, Written, Failed };
extern void (*save_step)(SaveStep step);

// Start-up file steps; open_tarn prints the message and returns false when it cannot open.
bool open_tarn();
void read_disc_info();
void read_color_block();
// Splits the ten items from buff, in table order.
void split_color_items();
// The attribute of color_items[item] as the block on disk holds it: its
// byte of buff, which keeps the block as read, and as written by a save.
std::uint8_t attr_on_disk(int item);
// The one way in: opens TARN.EXE (open_tarn), recognizes the build, reads
// the color block and splits the items. False when it cannot be opened.
bool load_tarn();
// Why the color block read is not one to print or to write: the build was
// not recognized, or the block was not read whole; nullptr when it is.
const char* block_unusable();
// Says why and returns false when the color block must not be written.
bool may_save();
// Closes TARN.EXE; after a save, a failed close is reported.
void close_tarn();

// Puts every global of the file layer, the items and the message hold back.
void reset();

}  // namespace colorblock
