// The in-place save of the color block. With TARN.EXE locked, the checked
// save makes sure first that the file is still the one opened and still
// holds, byte for byte, what was read to recognize the build and the color
// block; only then does it join the items into the block and write it where
// it was read. A write that fails is put back as far as it reached, so a
// failed save is no partial save. Each step returns what became of it, for
// whoever keeps a record of saves to record it between the check and the
// write. Reading and locating the block are colorblock.cpp's.
#include "colorblock/colorblock.h"
#include "colorblock/open_internal.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace colorblock {

// The failures' lines are laid out with the code a run seldom calls.
[[gnu::cold]] void report_error(Tarn& tarn, const char* what, int error) {
    const std::string line = std::string(what) + ": " + tarn.disk.why(error) + "\n";
    tarn.say(line.c_str());
    tarn.failed = true;
}

namespace {

const char* const kChangedOnDisk = message(Msg::ChangedOnDisk).data();

// Says "TARN.EXE not saved: REASON", marks the file failed and keeps the reason.
[[gnu::cold]] bool refuse(Tarn& tarn, Refusal& refusal, const std::string& reason, bool incurable = false) {
    const std::string line = messages::filled(message(Msg::NotSaved), {reason});
    tarn.say(line.c_str());
    tarn.failed = true;
    refusal.reason = reason;
    refusal.incurable = incurable;
    return false;
}

// The same with WHAT and why the last call failed (the medium's words, or errno's).
[[gnu::cold]] bool refuse_for(Tarn& tarn, Refusal& refusal, const char* what) {
    return refuse(tarn, refusal, std::string(what) + ": " + tarn.disk.why(errno));
}

// The file was cut short since it was read: as it is now, no later save of
// it can get past its short color block either.
bool refuse_cut_short(Tarn& tarn, Refusal& refusal) {
    return refuse(tarn, refusal, std::string(message(Msg::NoLongerWhole)), true);
}

// Writes the first `wanted` bytes of block at the position; `done` counts
// those that reached the medium, whatever happens.
bool write_block(Disk& disk, const std::uint8_t* block, std::size_t wanted, std::size_t& done) {
    done = 0;
    while (done < wanted) {
        const ssize_t n = disk.write(block + done, wanted - done);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the color block again into `to`; false when it cannot be had whole.
bool read_again(Disk& disk, std::uint8_t* to, std::size_t wanted, bool& at_end) {
    at_end = false;
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = disk.read(to + got, wanted - got);
        if (n < 0) return false;
        if (n == 0) {
            at_end = true;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool positioned_at(Tarn& tarn, Refusal& refusal, std::uint64_t offset, const char* reason) {
    if (tarn.disk.seek(offset) == 0) return true;
    tarn.say("  seek error\n");
    return refuse(tarn, refusal, reason);
}

bool positioned_at_block(Tarn& tarn, Refusal& refusal, std::uint64_t offset) {
    return positioned_at(tarn, refusal, offset, message(Msg::NotPositionedAtBlock).data());
}

// A block the build test read, read again and compared byte for byte. When
// it is the color block, `color_now` holds what the file has there now.
bool still_as_read(Tarn& tarn, Refusal& refusal, const BlockCopy& read, std::uint64_t color_offset,
                   const std::uint8_t* color_now) {
    if (read.length == 0) return true;  // nothing was read there, nothing to compare
    const std::uint64_t offset = static_cast<std::uint64_t>(read.block) * kBlockBytes;
    const std::uint8_t* now = color_now;
    std::uint8_t again[kBuffSize];
    if (offset != color_offset) {
        if (!positioned_at(tarn, refusal, offset, message(Msg::NotPositionedAtBuild).data()))
            return false;
        bool at_end = false;
        if (!read_again(tarn.disk, again, read.length, at_end))
            return at_end ? refuse(tarn, refusal, kChangedOnDisk) : refuse_for(tarn, refusal, message(Msg::ReadError).data());
        now = again;
    }
    if (std::memcmp(now, read.bytes, read.length) == 0) return true;
    return refuse(tarn, refusal, kChangedOnDisk);
}

// The file is still the one opened, it still holds the whole color block,
// and for an image, what led to TARN.EXE reads as it did.
bool still_the_file_opened(Tarn& tarn, Refusal& refusal, std::uint64_t offset, std::size_t length) {
    Disk& disk = tarn.disk;
    struct stat opened {}, named {};
    if (disk.stat(opened) != 0) return refuse_for(tarn, refusal, message(Msg::NotExamined).data());
    const bool named_now = disk.stat_name(named) == 0;
    if (!named_now && errno != ENOENT && errno != ENOTDIR) return refuse_for(tarn, refusal, message(Msg::NotExamined).data());
    if (opened.st_nlink == 0 || !named_now || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
        return refuse(tarn, refusal, std::string(message(Msg::RemovedOrReplaced)));
    if (!disk.holds(opened, offset, length)) return refuse_cut_short(tarn, refusal);
    if (!disk.unchanged()) return refuse(tarn, refusal, kChangedOnDisk);
    return true;
}

// The color block, and every block the build test read, still hold byte for
// byte what was read at start-up.
bool blocks_still_as_read(Tarn& tarn, Refusal& refusal, std::uint64_t offset, std::size_t length) {
    if (!positioned_at_block(tarn, refusal, offset)) return false;
    std::uint8_t on_disk[kBuffSize];
    bool at_end = false;
    if (!read_again(tarn.disk, on_disk, length, at_end))
        return at_end ? refuse_cut_short(tarn, refusal) : refuse_for(tarn, refusal, message(Msg::ReadError).data());
    if (std::memcmp(on_disk, buff, length) != 0) return refuse(tarn, refusal, kChangedOnDisk);
    // What recognized the build: another build's version text written since,
    // or this one's gone, would make the block land at the wrong place.
    for (int i = 0; i < tarn.read_count; ++i)
        if (!still_as_read(tarn, refusal, tarn.reads[i], offset, on_disk)) return false;
    return true;
}

// Recording the save took a moment: a file cut short meanwhile would get
// the block past its new end, with a hole before it.
bool still_holds_block(Tarn& tarn, Refusal& refusal, std::uint64_t offset, std::size_t length) {
    struct stat now {};
    if (tarn.disk.stat(now) != 0) return refuse_for(tarn, refusal, message(Msg::NotExamined).data());
    return tarn.disk.holds(now, offset, length) || refuse_cut_short(tarn, refusal);
}

bool may_save(Tarn& tarn, Refusal& refusal) {
    const char* const why = block_unusable(tarn);
    // The file as it is can never be saved.
    return why == nullptr || refuse(tarn, refusal, why, true);
}

std::uint64_t block_offset() { return static_cast<std::uint64_t>(TarnSector) * kBlockBytes; }
std::size_t block_length() { return static_cast<std::size_t>(SIZE); }

}  // namespace

bool may_save(Tarn& tarn) {
    Refusal ignored;
    return may_save(tarn, ignored);
}

// An emulator that has the image keeps its own copy of the FAT and the
// directories, and may write them back over ours. Another Huemark does not:
// the lock waits out its save, and the checked save finds what it wrote.
SaveCheck check_save(Tarn& tarn) {
    SaveCheck check;
    Refusal& refusal = check.refusal;
    if (!may_save(tarn, refusal)) return check;
    Disk& disk = tarn.disk;
    if (disk.lock() != 0) {
        const int error = errno;
        const std::string holder = error == EWOULDBLOCK ? disk.holders() : std::string();
        errno = error;
        if (!holder.empty()) refuse(tarn, refusal, messages::filled(message(Msg::InUseBy), {holder}));
        else if (error == EWOULDBLOCK) refuse(tarn, refusal, std::string(message(Msg::KeptLocked)));
        else refuse_for(tarn, refusal, message(Msg::NotLocked).data());
        disk.end_save();
        return check;
    }
    tarn.locked = true;
    if (const std::string holder = disk.holders(); !holder.empty()) {
        refuse(tarn, refusal, messages::filled(message(Msg::InUseBy), {holder}));
        return check;
    }
    if (const std::string why = disk.begin_save(); !why.empty()) {
        refuse(tarn, refusal, why);
        return check;
    }
    // Nothing another program (or another Huemark) wrote since is undone.
    const std::uint64_t offset = block_offset();
    const std::size_t length = block_length();
    check.ready = still_the_file_opened(tarn, refusal, offset, length) &&
                  blocks_still_as_read(tarn, refusal, offset, length) && positioned_at_block(tarn, refusal, offset);
    return check;
}

SaveOutcome write_save(Tarn& tarn, std::optional<signals::Held>& hold) {
    SaveOutcome outcome;
    const std::uint64_t offset = block_offset();
    const std::size_t length = block_length();
    if (!still_holds_block(tarn, outcome.refusal, offset, length)) return outcome;
    // From the first byte written until the block is synced (an image's
    // flushed, and its qemu-nbd ended) and the record of how it went is in
    // the history, a signal that would end the run waits: the save is
    // finished, and the run then ends as after any save, never as one that
    // saved nothing.
    hold.emplace();
    Disk& disk = tarn.disk;
    std::uint8_t original[kBuffSize];
    std::memcpy(original, buff, sizeof buff);
    for (const ColorItem& item : color_items) buff[*item.pos] = attr_of(item);
    if (!write_block(disk, buff, length, outcome.reached)) {
        const int error = errno;
        // Bytes of the new block that reached the medium are put back, so a
        // failed save is no partial save. The same count is written back: a
        // file-size limit that cut the write short lets that much through again.
        std::size_t restored = 0;
        outcome.put_back = outcome.reached == 0 ||
                           (disk.seek(offset) == 0 && write_block(disk, original, outcome.reached, restored));
        std::memcpy(buff, original, sizeof buff);
        report_error(tarn, message(outcome.put_back ? Msg::WriteErrorNotSaved : Msg::WriteErrorDamaged).data(),
                     error);
        outcome.kind = SaveOutcome::Failed;
        return outcome;
    }
    tarn.written = true;
    outcome.kind = SaveOutcome::Written;
    if (disk.flush() != 0) {
        report_error(tarn, message(Msg::SyncError).data(), errno);
        outcome.synced = false;
    }
    return outcome;
}

void end_save(Tarn& tarn) {
    if (!tarn.locked) return;
    tarn.locked = false;
    tarn.disk.unlock();
    tarn.disk.end_save();
}

}  // namespace colorblock

using namespace colorblock;

// Writes the color block back where it was read, or refuses and says why;
// a failure leaves the old block in place as far as the medium lets us.
void Save_Colors() {
    Tarn& tarn = *fp;
    if (check_save(tarn).ready) {
        std::optional<signals::Held> hold;
        write_save(tarn, hold);
    }
    end_save(tarn);
}
