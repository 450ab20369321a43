// Recognizing the build, reading the color block, splitting and joining the
// color items, and writing the block back in place.
#include "colorblock/colorblock.h"
#include "colorblock/container.h"
#include "colorblock/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int fp = -1;
std::int16_t SIZE = colorblock::kBlockBytes;
DiscInfo disc_info = {};
std::uint8_t buff[kBuffSize] = {};
std::int32_t numread = 0;
std::uint8_t TarnVersion = 0;
std::uint16_t TarnSector = 0;
std::uint16_t BTPos, EMPos, TAPos, SLPos, CLPos, BBPos, MGPos, PMPos, HLPos, MIPos, SIPos, EFPos,
    HSPos;

namespace colorblock {

std::string tarn_path();

//                              version block, at, color block, table base
const Build builds[4] = {{78, 504, 79, 70},
                         {78, 312, 78, 390},
                         {84, 206, 84, 284},
                         {82, 256, 82, 334}};

const char* search_dir = ".";
std::string tarn_file;
std::string opened_path;
int open_errno = 0;
bool none_in_folder = false;
std::string not_a_file;
bool read_only = false;
bool block_read_whole = false;
bool save_failed = false;
bool save_incurable = false;
bool saved = false;
void (*save_step)(SaveStep step) = nullptr;
BlockCopy build_test_reads[kBuildTestReads] = {};
int build_test_read_count = 0;

namespace {

const char* const kChangedOnDisk = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";

// The thirteen positions in table order.
std::uint16_t* const table_positions[kElementCount] = {&BTPos, &EMPos, &TAPos, &SLPos, &CLPos,
                                            &BBPos, &MGPos, &PMPos, &HLPos, &MIPos,
                                            &SIPos, &EFPos, &HSPos};

// Reads block N into buff; false when positioning failed or the block was short.
// Bytes the block does not hold read as zero, and a read made after a failed
// positioning is discarded: the build test and the split must never see bytes
// of another block, or the save could write a block at the wrong place.
// When `keep` is given, the bytes read are copied there.
bool block_read(std::uint16_t block, const char* seek_message, BlockCopy* keep = nullptr) {
    std::memset(buff, 0, sizeof buff);
    const bool positioned = container_seek(static_cast<long>(block) * kBlockBytes) == 0;
    if (!positioned) say(seek_message);
    const std::size_t wanted = static_cast<std::size_t>(SIZE);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = container_read(buff + got, wanted - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    numread = static_cast<std::int32_t>(got);
    const bool whole = numread == SIZE;
    if (!whole) say("eof reached\n");
    if (!positioned) std::memset(buff, 0, sizeof buff);
    if (keep != nullptr) {
        keep->block = block;
        keep->length = positioned ? got : 0;
        std::memcpy(keep->bytes, buff, keep->length);
    }
    return positioned && whole;
}

bool version_at(std::uint16_t at) {
    return std::memcmp(buff + at, kVersionText, sizeof kVersionText) == 0;
}

void report_error(const char* what) {
    // Through QEMU the failure is qemu-nbd's, in its own words; errno says only EIO.
    const std::string qemu = container_failure();
    const std::string line = std::string(what) + ": " + (qemu.empty() ? system_reason(errno) : qemu) + "\n";
    say(line.c_str());
    save_failed = true;
}

void refuse(const char* line) {
    say(line);
    save_failed = true;
}

// Writes the first `wanted` bytes of block at the file position; `done`
// counts those that reached the file, whatever happens.
bool write_block(const std::uint8_t* block, std::size_t wanted, std::size_t& done) {
    done = 0;
    while (done < wanted) {
        const ssize_t n = container_write(block + done, wanted - done);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the color block again into `to`; false when it cannot be had whole.
bool read_again(std::uint8_t* to, std::size_t wanted, bool& at_end) {
    at_end = false;
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = container_read(to + got, wanted - got);
        if (n < 0) return false;
        if (n == 0) {
            at_end = true;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool positioned_at(long offset, const char* refusal) {
    if (container_seek(offset) == 0) return true;
    say("  seek error\n");
    refuse(refusal);
    return false;
}

bool positioned_at_block(long offset) {
    return positioned_at(offset, "TARN.EXE not saved: it could not be positioned at its color block\n");
}

// A block the build test read, read again and compared byte for byte. When
// it is the color block, `color_now` holds what the file has there now.
bool still_as_read(const BlockCopy& read, long color_offset, const std::uint8_t* color_now) {
    if (read.length == 0) return true;  // nothing was read there, nothing to compare
    const long offset = static_cast<long>(read.block) * kBlockBytes;
    const std::uint8_t* now = color_now;
    std::uint8_t again[kBuffSize];
    if (offset != color_offset) {
        if (!positioned_at(offset, "TARN.EXE not saved: it could not be positioned where its build was recognized\n"))
            return false;
        bool at_end = false;
        if (!read_again(again, read.length, at_end)) {
            if (at_end) refuse(kChangedOnDisk);
            else report_error("TARN.EXE not saved: read error");
            return false;
        }
        now = again;
    }
    if (std::memcmp(now, read.bytes, read.length) == 0) return true;
    refuse(kChangedOnDisk);
    return false;
}

// The save proper, with the lock held: first that the file is still the one
// opened and still holds, byte for byte, the block read at start-up; so
// nothing another program (or another Huemark) wrote since is undone.
void checked_save() {
    const long offset = static_cast<long>(TarnSector) * kBlockBytes;
    const std::size_t length = static_cast<std::size_t>(SIZE);

    struct stat opened {}, named {};
    if (file_ops.stat_fd(fp, &opened) != 0) {
        report_error("TARN.EXE not saved: it could not be examined");
        return;
    }
    const bool named_now = file_ops.stat_path(opened_path.c_str(), &named) == 0;
    if (!named_now && errno != ENOENT && errno != ENOTDIR) {
        report_error("TARN.EXE not saved: it could not be examined");
        return;
    }
    if (opened.st_nlink == 0 || !named_now || named.st_ino != opened.st_ino ||
        named.st_dev != opened.st_dev) {
        refuse("TARN.EXE not saved: it was removed or replaced since Huemark opened it\n");
        return;
    }
    if (!container_holds(opened, offset, length)) {
        refuse("TARN.EXE not saved: it no longer holds the whole color block\n");
        return;
    }
    if (!container_unchanged()) {
        refuse(kChangedOnDisk);
        return;
    }
    if (!positioned_at_block(offset)) return;
    std::uint8_t on_disk[kBuffSize];
    bool at_end = false;
    if (!read_again(on_disk, length, at_end)) {
        if (at_end) refuse("TARN.EXE not saved: it no longer holds the whole color block\n");
        else report_error("TARN.EXE not saved: read error");
        return;
    }
    if (std::memcmp(on_disk, buff, length) != 0) {
        refuse(kChangedOnDisk);
        return;
    }
    // What recognized the build: another build's version text written since,
    // or this one's gone, would make the block land at the wrong place.
    for (int i = 0; i < build_test_read_count; ++i)
        if (!still_as_read(build_test_reads[i], offset, on_disk)) return;

    if (!positioned_at_block(offset)) return;
    if (save_step != nullptr) save_step(SaveStep::Writing);
    // Recording the save took a moment: a file cut short meanwhile would get
    // the block past its new end, with a hole before it.
    struct stat now {};
    const bool examined = file_ops.stat_fd(fp, &now) == 0;
    if (!examined || !container_holds(now, offset, length)) {
        if (examined) refuse("TARN.EXE not saved: it no longer holds the whole color block\n");
        else report_error("TARN.EXE not saved: it could not be examined");
        if (save_step != nullptr) save_step(SaveStep::Failed);
        return;
    }
    std::uint8_t original[kBuffSize];
    std::memcpy(original, buff, sizeof buff);
    for (const ColorItem& item : color_items)
        buff[*item.pos] = attr_of(item);
    std::size_t reached = 0;
    if (!write_block(buff, length, reached)) {
        const int error = errno;
        // Bytes of the new block that reached the file are put back, so a
        // failed save is no partial save. The same count is written back: a
        // file-size limit that cut the write short lets that much through again.
        std::size_t restored = 0;
        const bool untouched = reached == 0 || (container_seek(offset) == 0 &&
                                                write_block(original, reached, restored));
        std::memcpy(buff, original, sizeof buff);
        errno = error;
        report_error(untouched ? "TARN.EXE not saved: write error"
                               : "error writing TARN.EXE, its color block may be damaged");
        if (save_step != nullptr) save_step(SaveStep::Failed);
        return;
    }
    saved = true;
    if (container_sync() != 0) report_error("error syncing TARN.EXE");
    if (save_step != nullptr) save_step(SaveStep::Written);
}

}  // namespace

bool open_tarn() {
    opened_path = tarn_file.empty() ? tarn_path() : tarn_file;
    none_in_folder = opened_path.empty();
    if (none_in_folder) {  // nothing to open: no spelling of the name is a regular file
        opened_path = not_a_file.empty() ? std::string(search_dir) : not_a_file;
        errno = ENOENT;
    }
    fp = none_in_folder ? -1 : file_ops.open(opened_path.c_str());
    if (fp < 0) {
        open_errno = errno;
        fp = -1;
        say("cannot open TARN.EXE file\n");
        return false;
    }
    if (!open_container()) {
        file_ops.close(fp);
        fp = -1;
        return false;
    }
    return true;
}

// The drive's sector size does not matter here: the layouts count 512-byte blocks.
void read_disc_info() {
    disc_info = DiscInfo{1, 0xF8, 0, kBlockBytes};
    SIZE = static_cast<std::int16_t>(disc_info.bytes_per_sector);
}

void read_color_block() { block_read_whole = block_read(TarnSector, "seek error in TARN.EXE\n"); }

void split_color_items() {
    for (const ColorItem& item : color_items) {
        Xlate_File_Attr(*item.pos);
        *item.fore = zfattr;
        *item.back = zbattr;
    }
}

std::uint8_t attr_on_disk(int item) { return buff[*color_items[item].pos]; }

bool load_tarn() {
    if (!open_tarn()) return false;
    read_disc_info();
    FindVersion();
    SetTarnVals();
    read_color_block();
    split_color_items();
    return true;
}

void close_tarn() {
    if (fp < 0) return;
    const int fd = fp;
    fp = -1;
    close_container();
    if (file_ops.close(fd) != 0 && saved) report_error("error closing TARN.EXE");
}

void reset() {
    close_container();
    if (fp >= 0) file_ops.close(fp);
    fp = -1;
    named_as_image = false;
    image_inner.clear();
    inner_name.clear();
    open_reason.clear();
    image_bytes_read = 0;
    opened_path.clear();
    tarn_file.clear();
    open_errno = 0;
    none_in_folder = false;
    not_a_file.clear();
    read_only = false;
    SIZE = kBlockBytes;
    disc_info = DiscInfo{};
    std::memset(buff, 0, sizeof buff);
    numread = 0;
    TarnVersion = 0;
    TarnSector = 0;
    for (std::uint16_t* pos : table_positions) *pos = 0;
    for (const ColorItem& item : color_items) *item.fore = *item.back = 0;
    zfattr = zbattr = 0;
    block_read_whole = false;
    for (BlockCopy& read : build_test_reads) read = BlockCopy{};
    build_test_read_count = 0;
    save_failed = false;
    save_incurable = false;
    saved = false;
    save_step = nullptr;
    reset_messages();
}

}  // namespace colorblock

using namespace colorblock;

// The builds in the order they are tested: build 4 before build 3. Builds
// 1 and 2 keep their version text in the same block, which is read once.
void FindVersion() {
    constexpr std::uint8_t kTestOrder[] = {1, 2, 4, 3};
    int block_in_buff = -1;
    build_test_read_count = 0;
    for (const std::uint8_t version : kTestOrder) {
        const Build& b = builds[version - 1];
        if (b.version_block != block_in_buff) {
            block_read(b.version_block, "  seek error\n", &build_test_reads[build_test_read_count++]);
            block_in_buff = b.version_block;
        }
        if (version_at(b.version_at)) {
            TarnVersion = version;
            return;
        }
    }
    TarnVersion = kUnknownBuild;
}

void SetTarnVals() {
    if (TarnVersion < 1 || TarnVersion > 4) return;
    const Build& b = builds[TarnVersion - 1];
    TarnSector = b.color_block;
    for (int k = 0; k < kElementCount; ++k) *table_positions[k] = static_cast<std::uint16_t>(b.table_base + 2 * k);
}

void Xlate_File_Attr(std::uint16_t pos) { set_working_attr(pos < kBuffSize ? buff[pos] : 0); }

const char* colorblock::block_unusable() {
    if (TarnVersion < 1 || TarnVersion > 4) return "the build of Tarn was not recognized";
    if (!block_read_whole) return "its color block could not be read whole";
    return nullptr;
}

bool colorblock::may_save() {
    const char* const why = block_unusable();
    if (why == nullptr) return true;
    const std::string line = std::string("TARN.EXE not saved: ") + why + "\n";
    refuse(line.c_str());
    save_incurable = true;  // the file as it is can never be saved
    return false;
}

// Writes the color block back where it was read, or refuses and says why;
// a failure leaves the old block in place as far as the file lets us.
void Save_Colors() {
    if (!may_save()) return;
    // An emulator that has the image keeps its own copy of the FAT and the
    // directories, and may write them back over ours. Another Huemark does
    // not: the lock waits out its save, and the checked save finds what it
    // wrote.
    if (file_ops.lock(fp) != 0) {
        const int error = errno;
        const std::string holder = error == EWOULDBLOCK ? container_in_use() : std::string();
        errno = error;
        if (!holder.empty()) refuse(("TARN.EXE not saved: the image is in use by " + holder + "\n").c_str());
        else if (error == EWOULDBLOCK) refuse("TARN.EXE not saved: another program keeps it locked\n");
        else report_error("TARN.EXE not saved: it could not be locked");
        container_end_save();
        return;
    }
    const std::string holder = container_in_use();
    if (!holder.empty()) refuse(("TARN.EXE not saved: the image is in use by " + holder + "\n").c_str());
    else if (const std::string why = container_start_save(); !why.empty()) refuse(why.c_str());
    else checked_save();
    file_ops.unlock(fp);
    container_end_save();
}
