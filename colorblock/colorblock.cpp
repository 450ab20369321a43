// Recognizing the build, reading the color block, splitting and joining the
// color items, and writing the block back in place.
#include "colorblock/colorblock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

std::FILE* fp = nullptr;
std::int16_t SIZE = colorblock::kBlockBytes;
DiscInfo disc_info = {};
std::uint8_t buff[kBuffSize] = {};
std::int32_t numread = 0;
std::uint8_t TarnVersion = 0;
std::uint16_t TarnSector = 0;
std::uint16_t BTPos, EMPos, TAPos, SLPos, CLPos, BBPos, MGPos, PMPos, HLPos, MIPos, SIPos, EFPos,
    HSPos;

std::uint8_t blkf_attr, blkb_attr, errorf_attr, errorb_attr, text_fore_attr, text_back_attr,
    statf_line_attr, statb_line_attr, cursf_line_attr, cursb_line_attr, boxf_attr, boxb_attr,
    popf_attr, popb_attr, menuf_attr, menub_attr, menu_self_attr, menu_selb_attr, eoff_line_attr,
    eofb_line_attr;
std::uint8_t zfattr, zbattr;

namespace colorblock {

std::string tarn_path();

const ColorItem color_items[kItemCount] = {
    {"Blocked text", &BTPos, &blkf_attr, &blkb_attr},
    {"Error messages", &EMPos, &errorf_attr, &errorb_attr},
    {"Text area", &TAPos, &text_fore_attr, &text_back_attr},
    {"Status line", &SLPos, &statf_line_attr, &statb_line_attr},
    {"Cursor line", &CLPos, &cursf_line_attr, &cursb_line_attr},
    {"Box borders", &BBPos, &boxf_attr, &boxb_attr},
    {"Popup windows", &PMPos, &popf_attr, &popb_attr},
    {"Menu items", &MIPos, &menuf_attr, &menub_attr},
    {"Selected menu items", &SIPos, &menu_self_attr, &menu_selb_attr},
    {"EOF line/indicator", &EFPos, &eoff_line_attr, &eofb_line_attr},
};

//                              version block, at, color block, table base
const Build builds[4] = {{78, 504, 79, 70},
                         {78, 312, 78, 390},
                         {84, 206, 84, 284},
                         {82, 256, 82, 334}};

const char* search_dir = ".";
std::string tarn_file;
std::string tarn_opened;
int open_errno = 0;
bool read_only = false;
std::FILE* message_to = nullptr;
bool block_read_whole = false;
bool save_failed = false;
bool saved = false;

namespace {

// The thirteen positions in table order.
std::uint16_t* const table_positions[13] = {&BTPos, &EMPos, &TAPos, &SLPos, &CLPos,
                                            &BBPos, &MGPos, &PMPos, &HLPos, &MIPos,
                                            &SIPos, &EFPos, &HSPos};

bool holding = false;
char held[2048];
std::size_t held_length = 0;

// Reads block N into buff; false when positioning failed or the block was short.
// Bytes the block does not hold read as zero, and a read made after a failed
// positioning is discarded: the build test and the split must never see bytes
// of another block, or the save could write a block at the wrong place.
bool block_read(std::uint16_t block, const char* seek_message) {
    std::memset(buff, 0, sizeof buff);
    const bool positioned = file_ops.seek(fp, static_cast<long>(block) * kBlockBytes) == 0;
    if (!positioned) say(seek_message);
    const std::size_t wanted = static_cast<std::size_t>(SIZE);
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t n = file_ops.read(buff + got, wanted - got, fp);
        if (n == 0) break;
        got += n;
    }
    numread = static_cast<std::int32_t>(got);
    const bool whole = numread == SIZE;
    if (!whole) say("eof reached\n");
    if (!positioned) std::memset(buff, 0, sizeof buff);
    return positioned && whole;
}

bool version_at(std::uint16_t at) {
    return std::memcmp(buff + at, kVersionText, sizeof kVersionText) == 0;
}

void report_error(const char* what) {
    const std::string line = std::string(what) + ": " + std::strerror(errno) + "\n";
    say(line.c_str());
    save_failed = true;
}

bool write_block(const std::uint8_t* block) {
    const std::size_t wanted = static_cast<std::size_t>(SIZE);
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t n = file_ops.write(block + done, wanted - done, fp);
        if (n == 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

void say(const char* line) {
    if (!holding) {
        std::FILE* to = message_to != nullptr ? message_to : stdout;
        std::fputs(line, to);
        std::fflush(to);
        return;
    }
    const std::size_t n = std::min(std::strlen(line), sizeof held - 1 - held_length);
    std::memcpy(held + held_length, line, n);
    held_length += n;
    held[held_length] = '\0';
}

void hold_messages() { holding = true; }

void release_messages() {
    holding = false;
    if (held_length > 0) say(held);
    held_length = 0;
    held[0] = '\0';
}

bool open_tarn() {
    tarn_opened = tarn_file.empty() ? tarn_path() : tarn_file;
    fp = file_ops.open(tarn_opened.c_str());
    if (fp == nullptr) {
        open_errno = errno;
        say("cannot open TARN.EXE file\n");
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

void close_tarn() {
    if (fp == nullptr) return;
    std::FILE* f = fp;
    fp = nullptr;
    if (file_ops.close(f) != 0 && saved) report_error("error closing TARN.EXE");
}

void reset() {
    if (fp != nullptr) file_ops.close(fp);
    fp = nullptr;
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
    tarn_file.clear();
    tarn_opened.clear();
    open_errno = 0;
    read_only = false;
    message_to = nullptr;
    save_failed = false;
    saved = false;
    holding = false;
    held_length = 0;
    held[0] = '\0';
}

}  // namespace colorblock

using namespace colorblock;

void FindVersion() {
    block_read(78, "  seek error\n");
    if (version_at(504)) {
        TarnVersion = 1;
    } else if (version_at(312)) {
        TarnVersion = 2;
    } else {
        block_read(82, "  seek error\n");
        if (version_at(256)) {
            TarnVersion = 4;
        } else {
            block_read(84, "  seek error\n");
            TarnVersion = version_at(206) ? 3 : kUnknownBuild;
        }
    }
}

void SetTarnVals() {
    if (TarnVersion < 1 || TarnVersion > 4) return;
    const Build& b = builds[TarnVersion - 1];
    TarnSector = b.color_block;
    for (int k = 0; k < 13; ++k) *table_positions[k] = static_cast<std::uint16_t>(b.table_base + 2 * k);
}

void Xlate_File_Attr(std::uint16_t pos) {
    const std::uint8_t byte = pos < kBuffSize ? buff[pos] : 0;
    zfattr = byte & 0x0F;
    zbattr = byte & 0xF0;
}

bool colorblock::may_save() {
    if (TarnVersion < 1 || TarnVersion > 4) {
        say("TARN.EXE not saved: the build of Tarn was not recognized\n");
        save_failed = true;
        return false;
    }
    if (!block_read_whole) {
        say("TARN.EXE not saved: its color block could not be read whole\n");
        save_failed = true;
        return false;
    }
    return true;
}

// Writes the color block back where it was read, or refuses and says why;
// a failure leaves the old block in place as far as the file lets us.
void Save_Colors() {
    if (!may_save()) return;
    const long offset = static_cast<long>(TarnSector) * kBlockBytes;
    if (file_ops.seek(fp, offset) != 0) {
        say("  seek error\n");
        say("TARN.EXE not saved: it could not be positioned at its color block\n");
        save_failed = true;
        return;
    }
    std::uint8_t original[kBuffSize];
    std::memcpy(original, buff, sizeof buff);
    for (const ColorItem& item : color_items)
        buff[*item.pos] = static_cast<std::uint8_t>(*item.fore + *item.back);

    if (!write_block(buff) || file_ops.flush(fp) != 0) {
        const int error = errno;
        // Put the block back as it was, so a failed save is no partial save.
        const bool undone = file_ops.seek(fp, offset) == 0 && write_block(original) &&
                            file_ops.flush(fp) == 0;
        errno = error;
        report_error(undone ? "TARN.EXE not saved: write error"
                            : "error writing TARN.EXE, its color block may be damaged");
        return;
    }
    saved = true;
    if (file_ops.sync(fp) != 0) report_error("error syncing TARN.EXE");
}
