// TARN.EXE as a file format: the known builds, where each keeps its color
// table, the split of its bytes into the color items, and the in-place save.
// The names of the format's own steps and state are plain functions and
// globals; what is around them (the path that names TARN.EXE, the medium it
// is on, a refusal, a save's outcome) is values passed and returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/signals.h"
#include "colorblock/disk.h"
#include "colorblock/items.h"
#include "colorblock/messages.h"

constexpr std::size_t kBuffSize = 1025;

struct DiscInfo {
    std::uint8_t sectors_per_cluster;
    std::uint8_t media_descriptor;
    std::uint16_t clusters;
    std::uint16_t bytes_per_sector;
};

namespace colorblock {
struct Tarn;
}

extern colorblock::Tarn* fp;            // TARN.EXE, open for update; nullptr when closed
extern std::int16_t SIZE;               // length of every block transfer
extern DiscInfo disc_info;              // the drive's allocation information
extern std::uint8_t buff[kBuffSize];    // the block last read
extern std::int32_t numread;            // bytes the last read delivered
extern std::uint8_t TarnVersion;        // 1-4: the build found; 5: none
extern std::uint16_t TarnSector;        // block number of the color block

// Positions of the thirteen color bytes in the color block.
extern std::uint16_t BTPos, EMPos, TAPos, SLPos, CLPos, BBPos, MGPos, PMPos, HLPos, MIPos, SIPos,
    EFPos, HSPos;

// Reads up to three blocks of fp to recognize the build and sets TarnVersion.
void FindVersion();
// Sets TarnSector and the thirteen positions from TarnVersion; nothing for 5.
void SetTarnVals();
// Splits the byte of buff at pos into the working pair.
void Xlate_File_Attr(std::uint16_t pos);
// Joins the ten items into buff and writes the color block of fp back in
// place, through the checked save; a refusal or a failure is said.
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

// Where the file layer's lines go: a callback with its user's pointer.
struct Say {
    void (*line)(void* user, const char* text);
    void* user;
    void operator()(const char* text) const { line(user, text); }
};
// Standard output, and standard error for the runs whose output is their own.
extern const Say kToStandardOutput;
extern const Say kToStandardError;

// The path the user gave, parsed once.
struct Where {
    enum Kind {
        Folder,   // searched for TARN.EXE as DOS would open it
        File,     // TARN.EXE itself, or a disk image that holds it, whatever its name
        InImage,  // IMAGE::PATH: the file must be a disk image
    } kind = Folder;
    std::string path = ".";  // the folder, the file, or the image
    std::string inner;       // InImage: what follows "::", "N:PATH" or "PATH"; "" searches the image
};
// PATH as the command line gives it: "" is the current folder; a folder is
// searched; IMAGE::PATH names a file inside the regular file IMAGE, unless a
// file has that very name; anything else is the file.
Where parse_path(const std::string& given);

// Why a file's color block is not used when the file has no DOS program's
// signature (MZ or ZM) at its start, is no disk image either, and is of no
// known build.
inline constexpr const char* kNeither = message(Msg::Neither).data();
// What a folder search that found nothing says after "huemark: DIR: ".
inline constexpr const char* kNoneInFolder = message(Msg::NoneInFolder).data();

// Why TARN.EXE could not be opened, or a save not be made.
struct Refusal {
    // What the user may do about an image refused, which the command line words.
    enum class Hint {
        None,
        RawCopy,   // a raw copy of the image, which qemu-img makes, would be read
        NameOne,   // several matched: one of `choices` is to be named
        NamePath,  // TARN.EXE is to be named inside the image
    };
    std::string name;        // the open's: what it names, the file, the folder or IMAGE::PATH as given
    std::string reason;      // in words
    Hint hint = Hint::None;
    std::vector<std::string> choices;  // NameOne: each as "::PATH" ("::N:PATH") after the image's name
    std::string image;       // the image refused, for the hint's words
    bool incurable = false;  // no later try on this file as it is can get past it
    int error = 0;           // the open's: its errno when the file would not open; 0 when what it holds was refused
    std::uint64_t image_bytes_read = 0;  // of a disk image, up to the refusal
};

// How the open goes about it.
struct OpenOptions {
    FileOps file_ops = real_file_ops;  // the plain file's calls
    bool read_only = false;            // nothing is saved: the file is opened for reading alone
    Say say = kToStandardOutput;       // where the file steps' lines go, and the save's
    // Where the look for another program that holds a disk image goes: a
    // folder laid out as /proc is; nullptr makes no look, finding no one.
    const char* proc = "/proc";
    int answer_ms = 10000;  // how long qemu-nbd may take to greet us, or to answer any call
    // Where a block device's holders are looked for, "" for the system's own
    // (/proc/self/mountinfo, /sys): a test's fixtures in their place.
    std::string mountinfo;
    std::string sysfs;
};

// A block the build test read, kept as it was read: a save first finds
// every byte of it still there, so the build it writes is the file's build.
struct BlockCopy {
    std::uint16_t block = 0;
    std::size_t length = 0;  // bytes read; 0 when the block could not be positioned
    std::uint8_t bytes[kBuffSize] = {};
};
constexpr int kBuildTestReads = 3;  // blocks 78, 82 and 84 at most

// A file an image reads besides itself, as the file system knows it.
struct ImageFile {
    dev_t device = 0;
    ino_t inode = 0;
    const char* role = "";  // "backing file" or "extent"
};

// TARN.EXE, open: the medium it is on, how it is named, and what the build
// test and the block's read found, kept for the save's check.
struct Tarn {
    Disk disk;
    Say say = kToStandardOutput;  // where its lines go
    bool read_only = false;
    std::string path;    // the name it was opened by: its own, or its image's
    std::string name;    // as messages and the history name it: absolute, "::PATH" after an image's
    std::string inner;   // in an image: "::PATH" (or "::N:PATH"); "" for a file
    std::string format;  // "qcow2 image" for an image QEMU reads for us; "" otherwise
    dev_t device = 0;    // the file opened, as the file system knows it
    ino_t inode = 0;
    std::vector<ImageFile> image_files;  // the files such an image reads besides itself
    bool neither = false;  // no DOS program (no MZ or ZM at its start), and no disk image either
    bool on_device = false;  // on a block device, which the messages name as one
    BlockCopy reads[kBuildTestReads];
    int read_count = 0;
    bool block_whole = false;  // the color block was positioned and read in full
    bool locked = false;       // a save holds its lock, until end_save
    bool written = false;      // a save wrote the block: a failed close is then said too
    bool failed = false;       // a save was refused or failed, or the close after one
};

// What an open gives: TARN.EXE open (it is fp then), or why it is not.
struct Opened {
    Tarn* tarn = nullptr;
    Refusal refusal;  // when tarn is nullptr
};
// The one way in: opens what `where` names (saying "cannot open TARN.EXE
// file" where the design's file would not open), recognizes the build,
// reads the color block and splits the items.
Opened open_tarn(const Where& where, const OpenOptions& options = {});

// Why the color block read is not one to print or to write: the build was
// not recognized (kNeither for a file that is no DOS program), or the block
// was not read whole; nullptr when it is.
const char* block_unusable(const Tarn& tarn);
// Says why, marks the file failed and returns false when its block must not be written.
bool may_save(Tarn& tarn);

// The save, in three calls. check_save takes TARN.EXE's lock and makes every
// check: the file is still the one opened and still holds, byte for byte,
// what was read at start-up. Ready, the block may be written: the caller
// records it, then write_save writes it. Either way, end_save lets the lock go.
struct SaveCheck {
    bool ready = false;
    Refusal refusal;  // when not ready: why, as it was said
};
SaveCheck check_save(Tarn& tarn);
// What became of a save that was ready.
struct SaveOutcome {
    enum Kind {
        Written,  // the block reached the medium (see synced)
        Refused,  // looked at once more, the file no longer holds the block: nothing written
        Failed,   // the write failed
    } kind = Refused;
    Refusal refusal;          // Refused: why
    bool synced = true;       // Written: and was flushed to the medium
    std::size_t reached = 0;  // Failed: bytes of the new block that reached the medium
    bool put_back = true;     // Failed: those bytes were written back as they were
};
// Looks once more that the file holds the block, then joins the items into
// buff and writes the block where it was read, and flushes it. From the
// first byte written `hold` holds the signals that end a run; its caller
// lets them go once the outcome is recorded. A write that fails is put back
// as far as it reached, and buff then keeps the old block.
SaveOutcome write_save(Tarn& tarn, std::optional<signals::Held>& hold);
void end_save(Tarn& tarn);

// Closes fp; after a save, a failed close is said. Whether a save of it was
// refused or failed, or its close after one: a run then ends with 1.
bool close_tarn();

// Splits the ten items from buff, in table order.
void split_color_items();
// The attribute of color_items[item] as the block on disk holds it: its
// byte of buff, which keeps the block as read, and as written by a save.
std::uint8_t attr_on_disk(int item);

// Closes fp and puts every global of the file layer and the items back.
void reset();

}  // namespace colorblock
