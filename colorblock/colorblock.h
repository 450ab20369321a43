// TARN.EXE as a file format: the known builds, where each keeps its color
// table, the ten color items split from it, and the in-place save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The ten color items: foreground byte (bits 0-3), background byte (bits 4-7).
extern std::uint8_t blkf_attr, blkb_attr;              // Blocked text
extern std::uint8_t errorf_attr, errorb_attr;          // Error messages
extern std::uint8_t text_fore_attr, text_back_attr;    // Text area
extern std::uint8_t statf_line_attr, statb_line_attr;  // Status line
extern std::uint8_t cursf_line_attr, cursb_line_attr;  // Cursor line
extern std::uint8_t boxf_attr, boxb_attr;              // Box borders
extern std::uint8_t popf_attr, popb_attr;              // Popup windows
extern std::uint8_t menuf_attr, menub_attr;            // Menu items
extern std::uint8_t menu_self_attr, menu_selb_attr;    // Selected menu items
extern std::uint8_t eoff_line_attr, eofb_line_attr;    // EOF line/indicator

extern std::uint8_t zfattr, zbattr;  // the working pair a chooser works on

void FindVersion();
void SetTarnVals();
void Xlate_File_Attr(std::uint16_t pos);
void Save_Colors();

namespace colorblock {

constexpr int kBlockBytes = 512;
constexpr int kUnknownBuild = 5;
constexpr int kItemCount = 10;

// A color item with the position of its byte, in the order they are split.
struct ColorItem {
    const char* name;
    std::uint16_t* pos;
    std::uint8_t* fore;
    std::uint8_t* back;
};
extern const ColorItem color_items[kItemCount];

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

extern const char* search_dir;  // where TARN.EXE is looked up; "." but in tests or when named
extern std::string tarn_file;   // TARN.EXE named by the user; "" looks it up in search_dir
extern std::string opened_path; // the name TARN.EXE was opened by, or last tried
extern int open_errno;          // why that open failed
extern bool read_only;          // open without write access (nothing is saved then)
extern std::FILE* message_to;   // where say() prints; nullptr: standard output
extern bool block_read_whole;   // the color block was positioned and read in full
extern bool save_failed;        // a save was refused or failed; the run ends with 1
extern bool saved;              // a save wrote the block

// Start-up file steps; open_tarn prints the message and returns false when it cannot open.
bool open_tarn();
void read_disc_info();
void read_color_block();
void split_color_items();
// Says why and returns false when the color block must not be written.
bool may_save();
// Closes TARN.EXE; after a save, a failed close is reported.
void close_tarn();

// Messages for standard output. While held (the screen is up) they are kept
// and printed by release_messages once the terminal is back.
void say(const char* line);
void hold_messages();
void release_messages();
// Prints again what was printed before hold_messages, once: for a terminal
// that has wiped it.
void repeat_earlier_messages();

void reset();

}  // namespace colorblock
