// Reading TARN.EXE: opening what the path names, recognizing the build from
// its version text, locating the color block and its thirteen positions,
// reading the block and splitting the ten items from it; the file layer's
// globals, and their reset. Every block the build test read is kept as
// read, for the save to compare against; the save itself, which joins the
// items and writes the block back in place, is save.cpp's.
#include "colorblock/colorblock.h"
#include "colorblock/open_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/files.h"

colorblock::Tarn* fp = nullptr;
std::int16_t SIZE = colorblock::kBlockBytes;
DiscInfo disc_info = {};
std::uint8_t buff[kBuffSize] = {};
std::int32_t numread = 0;
std::uint8_t TarnVersion = 0;
std::uint16_t TarnSector = 0;
std::uint16_t BTPos, EMPos, TAPos, SLPos, CLPos, BBPos, MGPos, PMPos, HLPos, MIPos, SIPos, EFPos,
    HSPos;

namespace colorblock {

//                              version block, at, color block, table base
const Build builds[4] = {{78, 504, 79, 70},
                         {78, 312, 78, 390},
                         {84, 206, 84, 284},
                         {82, 256, 82, 334}};

namespace {

void print_to(void* user, const char* text) {
    std::FILE* to = static_cast<std::FILE*>(user);
    std::fputs(text, to);
    std::fflush(to);
}

}  // namespace

const Say kToStandardOutput = {print_to, stdout};
const Say kToStandardError = {print_to, stderr};

namespace {

// The thirteen positions in table order.
std::uint16_t* const table_positions[kElementCount] = {&BTPos, &EMPos, &TAPos, &SLPos, &CLPos,
                                            &BBPos, &MGPos, &PMPos, &HLPos, &MIPos,
                                            &SIPos, &EFPos, &HSPos};

// Reads block N of the file into buff; false when positioning failed or the
// block was short. Bytes the block does not hold read as zero, and a read
// made after a failed positioning is discarded: the build test and the
// split must never see bytes of another block, or the save could write a
// block at the wrong place. When `keep` is given, the bytes read are copied there.
bool block_read(Tarn& tarn, std::uint16_t block, const char* seek_message, BlockCopy* keep = nullptr) {
    std::memset(buff, 0, sizeof buff);
    Disk& disk = tarn.disk;
    const bool positioned = disk.seek(static_cast<std::uint64_t>(block) * kBlockBytes) == 0;
    if (!positioned) tarn.say(seek_message);
    const std::size_t wanted = static_cast<std::size_t>(SIZE);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = disk.read(buff + got, wanted - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    numread = static_cast<std::int32_t>(got);
    const bool whole = numread == SIZE;
    if (!whole) tarn.say(message(Msg::EofReached).data());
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

// The layouts count 512-byte blocks whatever the medium's sector: a larger
// one is written by the medium as a read-modify-write of the whole sector.
void read_disc_info(const Disk& disk) {
    disc_info = DiscInfo{1, 0xF8, 0, static_cast<std::uint16_t>(disk.sector_bytes())};
    SIZE = kBlockBytes;
}

void read_color_block(Tarn& tarn) { tarn.block_whole = block_read(tarn, TarnSector, message(Msg::SeekErrorInTarn).data()); }

// The builds in the order they are tested: build 4 before build 3. Builds
// 1 and 2 keep their version text in the same block, which is read once.
void find_version(Tarn& tarn) {
    constexpr std::uint8_t kTestOrder[] = {1, 2, 4, 3};
    int block_in_buff = -1;
    tarn.read_count = 0;
    for (const std::uint8_t version : kTestOrder) {
        const Build& b = builds[version - 1];
        if (b.version_block != block_in_buff) {
            block_read(tarn, b.version_block, message(Msg::SeekError).data(), &tarn.reads[tarn.read_count++]);
            block_in_buff = b.version_block;
        }
        if (version_at(b.version_at)) {
            TarnVersion = version;
            return;
        }
    }
    TarnVersion = kUnknownBuild;
}

}  // namespace

Opened open_tarn(const Where& where, const OpenOptions& options) {
    close_tarn();
    Opened opened;
    Medium medium = open_medium(where, options, opened.refusal);
    if (!medium.disk) return opened;
    fp = new Tarn{};
    Tarn& tarn = *fp;
    tarn.disk = std::move(medium.disk);
    tarn.say = options.say;
    tarn.read_only = options.read_only;
    tarn.path = medium.path;
    tarn.inner = medium.inner;
    tarn.name = tarn.disk.name();
    tarn.format = tarn.disk.kind();
    tarn.neither = medium.neither;
    tarn.on_device = medium.on_device;
    tarn.device = medium.device;
    tarn.inode = medium.inode;
    tarn.image_files = std::move(medium.image_files);
    read_disc_info(tarn.disk);
    FindVersion();
    SetTarnVals();
    read_color_block(tarn);
    split_color_items();
    opened.tarn = fp;
    return opened;
}

void split_color_items() {
    for (const ColorItem& item : color_items) {
        Xlate_File_Attr(*item.pos);
        *item.fore = zfattr;
        *item.back = zbattr;
    }
}

std::uint8_t attr_on_disk(int item) { return buff[*color_items[item].pos]; }

const char* block_unusable(const Tarn& tarn) {
    if (TarnVersion < 1 || TarnVersion > 4) return message(tarn.neither ? Msg::Neither : Msg::UnknownBuild).data();
    if (!tarn.block_whole) return message(Msg::BlockNotWhole).data();
    return nullptr;
}

bool close_tarn() {
    if (fp == nullptr) return false;
    Tarn* const tarn = fp;
    fp = nullptr;
    if (tarn->disk.close() != 0 && tarn->written) report_error(*tarn, message(Msg::CloseError).data(), errno);
    const bool failed = tarn->failed;
    delete tarn;
    return failed;
}

void reset() {
    if (fp != nullptr) {
        Tarn* const tarn = fp;
        fp = nullptr;
        tarn->disk.close();
        delete tarn;
    }
    SIZE = kBlockBytes;
    disc_info = DiscInfo{};
    std::memset(buff, 0, sizeof buff);
    numread = 0;
    TarnVersion = 0;
    TarnSector = 0;
    for (std::uint16_t* pos : table_positions) *pos = 0;
    for (const ColorItem& item : color_items) *item.fore = *item.back = 0;
    zfattr = zbattr = 0;
}

}  // namespace colorblock

using namespace colorblock;

void FindVersion() { find_version(*fp); }

void SetTarnVals() {
    if (TarnVersion < 1 || TarnVersion > 4) return;
    const Build& b = builds[TarnVersion - 1];
    TarnSector = b.color_block;
    for (int k = 0; k < kElementCount; ++k) *table_positions[k] = static_cast<std::uint16_t>(b.table_base + 2 * k);
}

void Xlate_File_Attr(std::uint16_t pos) { set_working_attr(pos < kBuffSize ? buff[pos] : 0); }
