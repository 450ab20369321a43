// The in-place save of the color block. With TARN.EXE locked, the checked
// save makes sure first that the file is still the one opened and still
// holds, byte for byte, what was read to recognize the build and the color
// block; only then does it join the items into the block and write it where
// it was read. A write that fails is put back as far as it reached, so a
// failed save is no partial save. Whoever keeps a record of saves is told
// how it goes (save_step). Reading and locating the block are colorblock.cpp's.
#include "colorblock/colorblock.h"
#include "colorblock/container.h"
#include "colorblock/messages.h"
#include "colorblock/save_internal.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/signals.h"

namespace colorblock {

void report_error(const char* what) {
    // Through QEMU the failure is qemu-nbd's, in its own words; errno says only EIO.
    const std::string qemu = container_failure();
    const std::string line = std::string(what) + ": " + (qemu.empty() ? files::system_reason(errno) : qemu) + "\n";
    say(line.c_str());
    save_failed = true;
}

namespace {

const char* const kChangedOnDisk = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";

void refuse(const char* line) {
    say(line);
    save_failed = true;
}

// The file was cut short since it was read: as it is now, no later save of
// it can get past its short color block either.
void refuse_cut_short() {
    refuse("TARN.EXE not saved: it no longer holds the whole color block\n");
    save_incurable = true;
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

// The file is still the one opened, it still holds the whole color block,
// and for an image, what led to TARN.EXE reads as it did.
bool still_the_file_opened(long offset, std::size_t length) {
    struct stat opened {}, named {};
    if (file_ops.stat_fd(fp, &opened) != 0) {
        report_error("TARN.EXE not saved: it could not be examined");
        return false;
    }
    const bool named_now = file_ops.stat_path(opened_path.c_str(), &named) == 0;
    if (!named_now && errno != ENOENT && errno != ENOTDIR) {
        report_error("TARN.EXE not saved: it could not be examined");
        return false;
    }
    if (opened.st_nlink == 0 || !named_now || named.st_ino != opened.st_ino ||
        named.st_dev != opened.st_dev) {
        refuse("TARN.EXE not saved: it was removed or replaced since Huemark opened it\n");
        return false;
    }
    if (!container_holds(opened, offset, length)) {
        refuse_cut_short();
        return false;
    }
    if (!container_unchanged()) {
        refuse(kChangedOnDisk);
        return false;
    }
    return true;
}

// The color block, and every block the build test read, still hold byte for
// byte what was read at start-up.
bool blocks_still_as_read(long offset, std::size_t length) {
    if (!positioned_at_block(offset)) return false;
    std::uint8_t on_disk[kBuffSize];
    bool at_end = false;
    if (!read_again(on_disk, length, at_end)) {
        if (at_end) refuse_cut_short();
        else report_error("TARN.EXE not saved: read error");
        return false;
    }
    if (std::memcmp(on_disk, buff, length) != 0) {
        refuse(kChangedOnDisk);
        return false;
    }
    // What recognized the build: another build's version text written since,
    // or this one's gone, would make the block land at the wrong place.
    for (int i = 0; i < build_test_read_count; ++i)
        if (!still_as_read(build_test_reads[i], offset, on_disk)) return false;
    return true;
}

// Recording the save took a moment: a file cut short meanwhile would get
// the block past its new end, with a hole before it.
bool still_holds_block(long offset, std::size_t length) {
    struct stat now {};
    const bool examined = file_ops.stat_fd(fp, &now) == 0;
    if (examined && container_holds(now, offset, length)) return true;
    if (examined) refuse_cut_short();
    else report_error("TARN.EXE not saved: it could not be examined");
    return false;
}

// Joins the items into buff and writes the block at the position; a write
// that fails is undone as far as it went, and buff keeps the old block. From
// the first byte written until the block is synced (an image's flushed, and
// its qemu-nbd ended) and the record of how it went is in the history, a
// signal that would end the run waits: the save is finished, and the run
// then ends as after any save, never as one that saved nothing.
void write_joined_block(long offset, std::size_t length) {
    const signals::Held held;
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

// The save proper, with the lock held: first that the file is still the one
// opened and still holds, byte for byte, the block read at start-up; so
// nothing another program (or another Huemark) wrote since is undone.
void checked_save() {
    const long offset = static_cast<long>(TarnSector) * kBlockBytes;
    const std::size_t length = static_cast<std::size_t>(SIZE);
    if (!still_the_file_opened(offset, length) || !blocks_still_as_read(offset, length)) return;
    if (!positioned_at_block(offset)) return;
    if (save_step != nullptr) save_step(SaveStep::Writing);
    if (!still_holds_block(offset, length)) {
        if (save_step != nullptr) save_step(SaveStep::Failed);
        return;
    }
    write_joined_block(offset, length);
}

}  // namespace

}  // namespace colorblock

using namespace colorblock;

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
