// Reading TARN.EXE: opening it through its container, recognizing the
// build from its version text, locating the color block and its thirteen
// positions, reading the block and splitting the ten items from it; the
// file layer's globals, and their reset. Every block the build test read is
// kept as read, for the save to compare against; the save itself, which
// joins the items and writes the block back in place, is save.cpp's.
#include "colorblock/colorblock.h"
#include "colorblock/container.h"
#include "colorblock/messages.h"
#include "colorblock/save_internal.h"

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
