/*
 * Checks one fuzz input against a model of the file worked out separately from the program.
 * check_input splits the input into item colors, a fault byte and the bytes of TARN.EXE; run_steps
 * opens that file, compares what was recognized, sets the colors, saves and closes, with one call
 * made to fail if the fault byte says so. Afterwards the file must equal the original or the
 * original with the new colors, and the reported results must fit. The program's globals and
 * faults are shared, so inputs run one at a time.
 */
#include "tests/support/fuzz/file_check.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "colorblock/colorblock.h"
#include "tests/support/fuzz/scratch.h"
#include "tests/support/scratch.h"

namespace filecheck {
namespace {

using scratch::read_file;
using fuzzscratch::write_file;

using Block = std::array<std::uint8_t, colorblock::kBlockBytes>;

// What the file itself says, worked out apart from the program: a block
// holds only the bytes the file has (zero past its end).
struct Layout {
    // A reference, so the vector has to outlive the Layout.
    const std::vector<std::uint8_t>& file;

    Block block(std::size_t n) const {
        Block b{};
        const std::size_t from = n * colorblock::kBlockBytes;
        for (std::size_t i = 0; i < b.size() && from + i < file.size(); ++i) b[i] = file[from + i];
        return b;
    }
    // False as soon as the file lacks even the block's last byte, although block() would still
    // return it, filled up with zeros.
    bool whole(std::size_t n) const { return (n + 1) * colorblock::kBlockBytes <= file.size(); }
    static bool version_at(const Block& b, std::size_t at) {
        return std::memcmp(b.data() + at, colorblock::kVersionText, sizeof colorblock::kVersionText) == 0;
    }
    // The first match wins, so the order of the tests decides for a file that carries the version
    // text in several of these places. run_steps expects the program to choose the same build. The
    // number is one more than the build's index in colorblock::builds.
    int build() const {
        const Block b78 = block(78);
        if (version_at(b78, 504)) return 1;
        if (version_at(b78, 312)) return 2;
        if (version_at(block(82), 256)) return 4;
        if (version_at(block(84), 206)) return 3;
        return colorblock::kUnknownBuild;
    }
};

// Fault injection for the calls the save makes.
struct Faults {
    // Calls count from 1 and only while armed, so exactly one call fails and later ones of its
    // kind go through. When the save makes fewer than nth such calls, fired stays false and the
    // run is judged as one without a fault.
    FaultKind kind = kNoFault;
    int nth = 0;
    bool armed = false;
    bool fired = false;
    int calls = 0;  // calls of the faulty kind since arming

    // True when this call is the one to fail.
    bool hit(FaultKind call_kind) {
        if (!armed || call_kind != kind) return false;
        if (++calls != nth) return false;
        fired = true;
        errno = EIO;
        return true;
    }
} faults;

bool is_write_fault(FaultKind k) { return k == kWriteFails || k == kWriteShort; }

int seek(int fd, long offset) {
    if (faults.hit(kSaveSeekFails)) return -1;
    return colorblock::real_file_ops.seek(fd, offset);
}
ssize_t write(int fd, const void* from, std::size_t bytes) {
    // Both write faults count the same calls. The test for a write fault has to come first: hit()
    // is given the chosen kind itself, so a fault meant for sync would otherwise be used up by a
    // write.
    if (is_write_fault(faults.kind) && faults.hit(faults.kind)) {
        if (faults.kind == kWriteFails) return -1;
        // Half the bytes go out, but a single byte goes whole, since a write of 0 bytes would make
        // no progress.
        return colorblock::real_file_ops.write(fd, from, bytes > 1 ? bytes / 2 : bytes);
    }
    return colorblock::real_file_ops.write(fd, from, bytes);
}
int lock(int fd) {
    if (faults.hit(kLockFails)) return -1;
    return colorblock::real_file_ops.lock(fd);
}
int sync(int fd) {
    if (faults.hit(kSyncFails)) return -1;
    return colorblock::real_file_ops.sync(fd);
}
int close(int fd) {
    // The descriptor is given back either way; only the result is a failure.
    const int result = colorblock::real_file_ops.close(fd);
    if (faults.hit(kCloseFails)) return -1;
    return result;
}

// The entries go by position, so they must stay in the order of FileOps' members. The calls taken
// straight from real_file_ops never fail on purpose.
const colorblock::FileOps kFaultyOps = {colorblock::real_file_ops.open,    seek,
                                        colorblock::real_file_ops.read,    write,
                                        lock,                              colorblock::real_file_ops.unlock,
                                        colorblock::real_file_ops.stat_fd, colorblock::real_file_ops.stat_path,
                                        sync,                              close};

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// what completes the sentence "TARN.EXE should be ...". Only the first differing byte is named,
// with its offset.
std::string compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                    const char* what) {
    if (got.size() != want.size())
        return "TARN.EXE is " + std::to_string(got.size()) + " bytes long, not " +
               std::to_string(want.size());
    if (got == want) return "";
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return std::string("TARN.EXE should be ") + what + ", but byte " + std::to_string(i) +
                   " is " + hex(got[i]) + ", not " + hex(want[i]);
    return "";
}

// What the steps did.
struct Ran {
    bool as_image = false;  // the bytes read as a disk image, refused or holding a TARN.EXE
    bool written = false;   // a save wrote the block
    bool failed = false;    // a save was refused or failed, or its close
};

// Runs the file steps on TARN.EXE in `dir`; "" or what went wrong.
std::string run_steps(const std::string& dir, const Layout& layout, const std::uint8_t* items, int& build, Ran& ran,
                      const char* proc) {
    colorblock::OpenOptions options;
    options.file_ops = kFaultyOps;
    options.proc = proc;
    const colorblock::Opened opened = colorblock::open_tarn({colorblock::Where::Folder, dir, ""}, options);
    if (opened.tarn == nullptr) {
        // Bytes that read as a disk image Huemark cannot use: refused, with the reason.
        ran.as_image = true;
        // A refusal without a system error is an accepted outcome, and check_input then still
        // makes sure that the file is unchanged.
        if (opened.refusal.error == 0) return "";
        return "TARN.EXE could not be opened";
    }
    colorblock::Tarn& tarn = *opened.tarn;
    // Bytes that read as a disk image holding a TARN.EXE: the image fuzzer's part.
    if (!tarn.inner.empty()) {
        ran.as_image = true;
        colorblock::close_tarn();
        return "";
    }

    build = layout.build();
    if (TarnVersion != build)
        return "recognized build " + std::to_string(TarnVersion) + " where the file holds build " +
               std::to_string(build);
    // An unknown build has no entry in the table, and build - 1 must not be used as an index for
    // it; sector 0 is expected then.
    const std::size_t sector = build == colorblock::kUnknownBuild ? 0 : colorblock::builds[build - 1].color_block;
    if (TarnSector != sector) return "color block " + std::to_string(TarnSector) + ", not " + std::to_string(sector);
    if (tarn.block_whole != layout.whole(sector))
        return std::string("the color block counts as ") + (tarn.block_whole ? "whole" : "short");
    const Block color_block = layout.block(sector);
    for (const colorblock::ColorItem& item : colorblock::color_items) {
        // The foreground is the low half of the byte, the background the high half left in place:
        // 0x1E splits into 0x0E and 0x10.
        const std::uint8_t byte = color_block[*item.pos];
        if (*item.fore != (byte & 0x0F) || *item.back != (byte & 0xF0))
            return std::string(item.name) + " was split as " + hex(*item.fore) + "+" + hex(*item.back) +
                   " from " + hex(byte);
    }
    for (std::size_t i = 0; i < kItemBytes; ++i) colorblock::set_attr(colorblock::color_items[i], items[i]);
    // Armed only now, so that calls made while opening are not counted, and until after the close,
    // whose own failure is one of the cases.
    faults.armed = true;
    Save_Colors();
    ran.written = tarn.written;
    ran.failed = colorblock::close_tarn();
    faults.armed = false;
    return "";
}

}  // namespace

// Puts the parts in the order in which check_input takes them apart.
std::vector<std::uint8_t> make_input(const std::uint8_t (&items)[kItemBytes], std::uint8_t fault,
                                     const std::vector<std::uint8_t>& tarn) {
    std::vector<std::uint8_t> input(std::begin(items), std::end(items));
    input.push_back(fault);
    input.insert(input.end(), tarn.begin(), tarn.end());
    return input;
}

std::string check_input(const std::uint8_t* data, std::size_t size, const std::string& dir, const char* proc) {
    if (size < kHeaderBytes) return "";
    const std::uint8_t* items = data;
    const std::vector<std::uint8_t> original(data + kHeaderBytes, data + size);
    const std::string path = dir + "/TARN.EXE";
    if (!write_file(path, original.data(), original.size())) return "cannot write " + path;

    // The program keeps its state in globals, so it is reset before and after the steps; otherwise
    // one input could affect the next.
    colorblock::reset();
    faults = Faults{};
    // The low three bits choose the kind of fault, the next two which call fails, from 1 to 4, and
    // the rest are ignored. 0x0A gives kind 2 on the second call.
    faults.kind = static_cast<FaultKind>(data[kItemBytes] & 7);
    faults.nth = 1 + ((data[kItemBytes] >> 3) & 3);

    const Layout layout{original};
    int build = 0;
    Ran ran;
    std::string why = run_steps(dir, layout, items, build, ran, proc);
    const bool as_image = ran.as_image;
    const bool saved = ran.written;
    const bool save_failed = ran.failed;
    colorblock::reset();
    if (!why.empty()) return why;
    if (as_image) return compare(read_file(path), original, "unchanged");

    std::vector<std::uint8_t> written = original;
    // The build is tested first, which keeps an unknown one from being used as an index.
    const bool savable = build != colorblock::kUnknownBuild &&
                         layout.whole(colorblock::builds[build - 1].color_block);
    if (savable) {
        // Items skip elements 6 and 8 of the table. An element takes two bytes, of which the first
        // is replaced: item 6 is element 7, so its color goes 14 bytes behind table_base. All
        // other bytes are expected to stay as they were.
        const int element_of_item[kItemBytes] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11};
        const colorblock::Build& b = colorblock::builds[build - 1];
        for (std::size_t i = 0; i < kItemBytes; ++i)
            written[b.color_block * std::size_t{colorblock::kBlockBytes} + b.table_base +
                    2 * static_cast<std::size_t>(element_of_item[i])] = items[i];
    }
    const std::vector<std::uint8_t> after = read_file(path);
    if (after.size() != original.size())
        return "TARN.EXE grew or shrank from " + std::to_string(original.size()) + " to " +
               std::to_string(after.size()) + " bytes";

    // With an unknown build or a short color block the save has to be refused, count as failed and
    // leave the file alone, whatever fault was chosen.
    if (!savable) {
        if (saved) return "a save was made that should have been refused";
        if (!save_failed) return "a refused save was not counted as failed";
        return compare(after, original, "unchanged");
    }
    // Also the case when the fault was waiting for a call that never came.
    if (!faults.fired) {
        if (!saved) return "a save that could be made was not";
        if (save_failed) return "a sound save was counted as failed";
        return compare(after, written, "saved");
    }
    // One failed call: the block is either saved whole or put back.
    if (!saved) {
        if (!save_failed) return "a save that did not write was not reported";
        return compare(after, original, "put back");
    }
    // Sync and close come after the block is written, so the new colors are there and the failure
    // must still be reported. A short write has to be carried on to the end and counts as success.
    // For the other kinds only the bytes are checked.
    if (faults.kind == kSyncFails || faults.kind == kCloseFails) {
        if (!save_failed) return "a failed sync or close after the save was not reported";
    } else if (faults.kind == kWriteShort) {
        if (save_failed) return "a short write was not completed";
    }
    return compare(after, written, "saved");
}

}  // namespace filecheck
