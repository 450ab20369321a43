/*
 * Finds the FAT volumes in a disk image or device and, in them, the one file to edit or the folder
 * to list. read_disk tells what the bytes are (no image, a disk read through QEMU, a fixed VHD, a
 * bare FAT volume or a partition table) and fills a DiskLayout, whose reader the later steps share
 * and which counts what was read. The sector size and the device flag must be in that reader
 * before read_disk runs. Opening then searches the volumes in scope, insists on a single match,
 * and walks to it again with a reader that keeps what it reads, for the save to check. Refusals
 * travel as Refused exceptions, reworded on the way out with the partition or the device.
 */
#include "images/disk_image.h"
#include "images/emulator_image.h"
#include "images/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>


namespace images {
namespace {

constexpr std::uint64_t kSearchBytes = 64ull << 20;  // folders read in a search, at most

// What a VHD of disk type `type` (in its footer) is.
[[noreturn]] void refuse_vhd(std::uint32_t type) {
    // Only these two types carry the hint to make a raw copy; others are named by number. The
    // caller lets type 2 through and never calls this for it.
    if (type == 3 || type == 4) {
        Refused refused;
        refused.reason = said(type == 3 ? Msg::DynamicVhd : Msg::DifferencingVhd);
        refused.hint = Refused::Hint::RawCopy;
        throw refused;
    }
    refuse(said(Msg::VhdOfType, {std::to_string(type)}));
}

// A partition of one of these types is taken as FAT without reading it; a first sector is looked
// at only for a type in none of the three lists.
bool is_fat_type(std::uint8_t t) { return t == 0x01 || t == 0x04 || t == 0x06 || t == 0x0B || t == 0x0C || t == 0x0E; }
// Such a partition holds a chain of boot records rather than a file system; partitions() follows
// it.
bool is_extended(std::uint8_t t) { return t == 0x05 || t == 0x0F || t == 0x85; }
// Types known to hold no FAT file system: NTFS and exFAT (and hidden), Linux
// swap, LVM and RAID, the BSDs, Mac HFS. A partition of any other type is
// looked at: tools leave FAT file systems in Linux (0x83) partitions too.
bool is_not_fat(std::uint8_t t) {
    for (int known : {0x07, 0x17, 0x27, 0x82, 0x8E, 0xA5, 0xA6, 0xA9, 0xAF, 0xFD})
        if (t == known) return true;
    return false;
}
// The most boot records followed in one extended partition. A chain that never repeats would pass
// the loop check for as long as the disk lasts, so this ends it.
constexpr std::size_t kMostLogical = 128;

// Whether sector 0 holds a partition table: the signature, a boot flag of
// 0 or 0x80 in each entry, and at least one entry in use.
bool looks_like_mbr(const std::uint8_t* s) {
    if (s[510] != 0x55 || s[511] != 0xAA) return false;
    bool used = false;
    for (int i = 0; i < 4; ++i) {
        // Four entries of 16 bytes from 446 end at 510, just where the signature begins.
        const std::uint8_t* e = s + 446 + 16 * i;
        if (e[0] != 0x00 && e[0] != 0x80) return false;
        if (e[4] != 0) used = true;
    }
    return used;
}

Volume volume_of(const std::uint8_t* entry, std::uint64_t base, int number, const Reader& reader) {
    const std::uint64_t disk_bytes = reader.disk_bytes;
    Volume v;
    // Bytes 8 and 12 of an entry hold the start and the length, counted in the reader's sectors: a
    // start of 63 with base 0 and 512-byte sectors is byte 32256. Widening to 64 bits before
    // multiplying keeps large disks from overflowing.
    v.start = base + static_cast<std::uint64_t>(le32(entry + 8)) * reader.lba_bytes;
    v.bytes = static_cast<std::uint64_t>(le32(entry + 12)) * reader.lba_bytes;
    v.partition = number;
    if (le32(entry + 12) == 0) damaged(said(Msg::PartitionEmpty, {std::to_string(number)}));
    // The start is tested first so that the subtraction cannot wrap, and start + bytes is never
    // formed. A partition that ends exactly at the disk's end passes.
    if (v.start > disk_bytes || v.bytes > disk_bytes - v.start)
        damaged(said(naming(Msg::PartitionPastEnd, reader.on_device), {std::to_string(number)}));
    return v;
}

// Whether a partition of a type that does not say FAT starts with a FAT boot
// sector; what is read to tell is not kept for the save's check.
bool fat_inside(Reader& reader, const std::uint8_t* entry, std::uint64_t base) {
    const std::uint64_t start = base + static_cast<std::uint64_t>(le32(entry + 8)) * reader.lba_bytes;
    // An entry that is empty or out of reach is only passed over here, where volume_of would
    // refuse the whole image: its type never claimed FAT.
    if (le32(entry + 12) == 0 || start > reader.disk_bytes || reader.disk_bytes - start < 512) return false;
    std::uint8_t s[512];
    // The flag matters because partitions() runs a second time with a keeping reader; the caller's
    // setting is put back after the read.
    const bool keeping = reader.keeping;
    reader.keeping = false;
    reader.read(start, s, sizeof s);
    reader.keeping = keeping;
    // NTFS and exFAT name themselves in the eight bytes from offset 3, padded with spaces; the
    // comparison keeps them out even if the sector passes looks_like_fat.
    return looks_like_fat(s) && std::memcmp(s + 3, "EXFAT   ", 8) != 0 && std::memcmp(s + 3, "NTFS    ", 8) != 0;
}

// The FAT partitions, numbered as fdisk numbers them: 1-4 by their slot,
// logical ones from 5 along the chain of extended boot records. `types`
// gets the types of the partitions in use, each once.
std::vector<Volume> partitions(Reader& reader, const std::uint8_t* mbr, std::vector<std::uint8_t>* types = nullptr) {
    std::vector<Volume> volumes;
    int logical = 5;
    const auto seen_type = [&](std::uint8_t t) {
        if (types != nullptr && t != 0 && std::find(types->begin(), types->end(), t) == types->end()) types->push_back(t);
    };
    // The type is noted before the answer is known, so a refusal can list the types of partitions
    // that turned out not to be FAT.
    const auto holds_fat = [&](const std::uint8_t* e, std::uint64_t base) {
        seen_type(e[4]);
        return is_fat_type(e[4]) || (!is_extended(e[4]) && !is_not_fat(e[4]) && e[4] != 0 && fat_inside(reader, e, base));
    };
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = mbr + 446 + 16 * i;
        if (e[4] == 0xEE) refuse(said(Msg::Gpt));
        if (holds_fat(e, 0)) volumes.push_back(volume_of(e, 0, i + 1, reader));
        if (!is_extended(e[4])) continue;
        // volume_of also checks that the extended partition lies within the disk, before its first
        // boot record is read.
        const Volume extended = volume_of(e, 0, i + 1, reader);
        std::set<std::uint64_t> seen;
        std::uint64_t ebr = extended.start;
        for (;;) {
            // A boot record met twice means the chain runs in a circle.
            if (!seen.insert(ebr).second) damaged(said(Msg::LogicalLoop));
            if (seen.size() > kMostLogical)
                refuse(said(Msg::TooManyLogical, {std::to_string(kMostLogical)}));
            std::uint8_t s[512];
            reader.read(ebr, s, sizeof s);
            if (s[510] != 0x55 || s[511] != 0xAA) damaged(said(Msg::EbrUnsigned));
            // The two entries count from different places: the logical partition from this boot
            // record, the next boot record from the start of the extended partition. With the
            // extended one at sector 1000, a next of 500 leads to sector 1500, and a partition at
            // 63 there starts at sector 1563.
            const std::uint8_t* own = s + 446;
            const std::uint8_t* next = s + 462;
            // An empty first entry uses up no number, but a partition that is not FAT does, so the
            // FAT ones after it keep their fdisk numbers.
            if (own[4] != 0) {
                if (holds_fat(own, ebr)) volumes.push_back(volume_of(own, ebr, logical, reader));
                ++logical;
            }
            // A start of 0 would lead back to the first boot record, so it ends the chain just as
            // a missing link does.
            if (!is_extended(next[4]) || le32(next + 8) == 0) break;
            ebr = extended.start + static_cast<std::uint64_t>(le32(next + 8)) * reader.lba_bytes;
            if (ebr >= extended.start + extended.bytes) damaged(said(Msg::LogicalOutside));
        }
    }
    return volumes;
}

// A match of the search; `volume` is a copy made after open_volume has run on it.
struct Place {
    Volume volume;
    std::string path;
};

}  // namespace

void read_disk(DiskLayout& disk, int fd, std::uint64_t size, const std::string& shown, bool named_as_image,
               const Options& options) {
    Reader& reader = disk.reader;
    reader.fd = fd;
    std::uint8_t head[512] = {};
    std::size_t head_bytes = size < sizeof head ? static_cast<std::size_t>(size) : sizeof head;
    // Read straight from the file, since whether the reader has to go through QEMU is not known
    // yet.
    if (!read_whole(fd, 0, head, head_bytes)) refuse_for_now(said(Msg::NotRead));
    reader.bytes_read += head_bytes;
    // What to do with bytes that are no image: refuse if the user named them as one, else return
    // with is_image still false, so the caller can take the file as it is.
    auto plain = [&] {
        if (named_as_image) refuse(said(naming(Msg::NotAnImage, reader.on_device)));
    };
    // A DOS program starts with "MZ"; settled here, it is never offered to QEMU.
    if (head_bytes >= 2 && head[0] == 'M' && head[1] == 'Z') return plain();
    disk.qemu = open_qemu_disk(fd, shown, head, head_bytes, options);
    const QemuImage& qemu = disk.qemu;
    reader.disk_bytes = size;
    if (qemu.title != nullptr) {
        // This points into `disk` itself, and so does a copy of the reader, so `disk` must stay in
        // place as long as either is used.
        reader.qemu = &disk.qemu;
        reader.disk_bytes = qemu.bytes;
        // What was read first is the header of the image format; the disk's own first sector has
        // to be fetched through the reader.
        std::memset(head, 0, sizeof head);
        head_bytes = qemu.bytes < sizeof head ? static_cast<std::size_t>(qemu.bytes) : sizeof head;
        reader.read(0, head, head_bytes);
    }
    refuse_other_file_systems(head);  // read as zeros past a short file's end

    bool vhd = false;
    const bool through_qemu = reader.qemu != nullptr;
    // A VHD ends in a 512-byte footer; 1024 bytes is the least that leaves a sector of disk in
    // front of it.
    if (!through_qemu && size >= 1024) {
        std::uint8_t footer[512];
        if (!read_whole(fd, size - 512, footer, sizeof footer)) refuse_for_now(said(Msg::NotRead));
        reader.bytes_read += sizeof footer;
        if (std::memcmp(footer, "conectix", 8) == 0) {
            const std::uint32_t type = be32(footer + 60);
            if (type != 2) refuse_vhd(type);
            // A fixed VHD is the raw disk followed by the footer, which must not count as disk: a
            // file of 1049088 bytes holds a disk of 1048576.
            reader.disk_bytes = size - 512;
            vhd = true;
        }
    }
    const std::string what = through_qemu ? said(Msg::WithoutFatQemu, {qemu.title}) : said(Msg::WithoutFatVhd);
    if (head_bytes < 512) {
        if (through_qemu) refuse(what);
        return plain();
    }

    // No partition table: the whole disk is one volume, whose partition number 0 marks it as such
    // for the code below.
    if (looks_like_fat(head)) {
        Volume v;
        v.bytes = reader.disk_bytes;
        disk.volumes.push_back(v);
    } else {
        std::uint8_t cd[5] = {};
        // ISO 9660 descriptors start at sector 16 of 2048 bytes, with "CD001" after a type byte:
        // 16 * 2048 + 1 = 32769. This comes before the partition table because a CD image made to
        // boot from USB has one as well. A failed fetch only means it is not taken for a CD.
        if (reader.disk_bytes >= 32769 + 5 && reader.fetch(32769, cd, sizeof cd) && std::memcmp(cd, "CD001", 5) == 0)
            refuse(said(Msg::Iso));
        if (!looks_like_mbr(head)) {
            if (vhd || through_qemu) refuse(what);
            return plain();
        }
        std::vector<std::uint8_t> types;
        disk.volumes = partitions(reader, head, &types);
        if (disk.volumes.empty()) {
            std::string listed;
            // Gives a list such as "0x07, 0x82"; each type is there once. It stays empty when no
            // entry with a type was met.
            for (std::uint8_t t : types) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", t);
                listed += (listed.empty() ? "" : ", ") + std::string(hex);
            }
            const bool on_device = reader.on_device;
            refuse(listed.empty() ? said(naming(Msg::NoFatPartition, on_device))
                                  : said(naming(Msg::NoFatPartitionTypes, on_device), {listed}));
        }
    }
    // Set last, so it is true only once at least one FAT volume has been found.
    disk.is_image = true;
}

std::vector<Volume> in_scope(const std::vector<Volume>& volumes, std::string& path, bool on_device) {
    std::size_t digits = 0;
    while (digits < path.size() && std::isdigit(static_cast<unsigned char>(path[digits]))) ++digits;
    // A prefix is one to five digits and a colon, few enough for stoi to fit an int: "2:/GAMES"
    // selects partition 2 and leaves "/GAMES" in `path`. Anything else leaves `path` alone and
    // keeps every volume in scope. The size test comes before path[digits] is read.
    if (digits == 0 || digits >= 6 || digits >= path.size() || path[digits] != ':') return volumes;
    const int n = std::stoi(path.substr(0, digits));
    std::vector<Volume> scope;
    // "1:" is also accepted for a disk without a partition table, whose only volume has number 0.
    for (const Volume& v : volumes)
        if (v.partition == n || (v.partition == 0 && n == 1)) scope.push_back(v);
    if (scope.empty()) refuse(said(naming(Msg::NoFatPartitionN, on_device), {std::to_string(n)}));
    path = path.substr(digits + 1);
    return scope;
}

namespace {

// Names the partition in a reason that says the image is damaged.
[[noreturn]] void rethrow_in(const Volume& v, Refused& refused) {
    const std::string lead = said(Msg::Damaged);
    // rfind from position 0 tests whether the reason starts with the lead; a reason of another
    // kind, or on an unpartitioned disk, is passed on unchanged.
    if (v.partition != 0 && refused.reason.rfind(lead, 0) == 0)
        refused.reason = said(Msg::DamagedPartition, {std::to_string(v.partition), refused.reason.substr(lead.size())});
    throw refused;
}

// On a device, a reason that the image is damaged says the device's data
// is: the structures read anywhere below say it as an image's.
void name_the_device(Refused& refused) {
    const std::string lead = said(Msg::Damaged);
    // said builds its new string before the assignment replaces the reason, so the view into the
    // old text holds while it is read.
    if (refused.reason.rfind(lead, 0) == 0)
        refused.reason = said(Msg::DamagedOnDevice, {std::string_view(refused.reason).substr(lead.size())});
}

std::vector<std::string> folder_names(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                                      const Options& options, DiskKind kind);

}  // namespace

namespace {

Found find_in_image(DiskLayout& disk, int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                    bool named_as_image, const Options& options, DiskKind kind) {
    // Needed before read_disk, which turns sector numbers into bytes and words its refusals by
    // these two.
    disk.reader.lba_bytes = kind.sector;
    disk.reader.on_device = kind.device;
    read_disk(disk, fd, size, shown, named_as_image, options);
    Found found;
    if (!disk.is_image) {
        // Not an image: only what QEMU reported is handed back, and the rest of `found` keeps its
        // defaults.
        found.qemu = disk.qemu;
        return found;
    }
    Reader& reader = disk.reader;
    const std::vector<Volume>& volumes = disk.volumes;
    const bool numbered = volumes.size() > 1;

    // Where to look: one partition for "N:PATH", every one otherwise.
    std::string path = inner;
    // These are copies, so open_volume fills in the ones in `scope` and leaves disk.volumes as
    // read.
    std::vector<Volume> scope = in_scope(volumes, path, kind.device);

    std::vector<Place> places;
    bool folder = false;  // PATH named a folder, searched for TARN.EXE
    // The allowance counts from what has been read so far, so finding the partitions uses up none
    // of it. It is set only when whole trees are searched for lack of a path.
    if (path.empty()) reader.limit = reader.bytes_read + kSearchBytes;
    for (Volume& v : scope) {
        try {
            open_volume(reader, v);
            Tree tree(reader, v);
            if (path.empty()) {
                for (const std::string& p : tree.find_tarn()) places.push_back(Place{v, p});
            } else {
                FileInVolume file;
                if (tree.resolve(path, file)) places.push_back(Place{v, file.path});
                // Stays true once any partition had such a folder; it only chooses the message
                // when nothing is found.
                folder = folder || tree.named_folder();
            }
        } catch (Refused& refused) {
            rethrow_in(v, refused);
        }
    }
    auto name_of = [&](const Place& p) {
        // Starts with "::" so that it can be put straight after the image's name; the partition
        // number, as in "::2:", appears only where there are several to tell apart.
        return "::" + (numbered ? std::to_string(p.volume.partition) + ":" : std::string()) + p.path;
    };
    if (places.empty())
        refuse(said(naming(path.empty() ? Msg::NoTarn : folder ? Msg::NoTarnInFolder : Msg::NoSuchFile, kind.device)));
    // One match must remain before anything is opened for editing; with more, the choices are
    // handed back for the user to name one.
    if (places.size() > 1) {
        std::vector<std::string> choices;
        for (const Place& p : places) choices.push_back(name_of(p));
        refuse_for_now(path.empty() ? said(naming(Msg::SeveralTarn, kind.device))
                                    : said(naming(Msg::SeveralFiles, kind.device), {path}),
                       Refused::Hint::NameOne, std::move(choices));
    }

    // Read again what leads to the one found, keeping it for the save's check.
    Reader keeper = reader;
    // The copy lifts the search limit and starts with nothing kept, so `kept` ends up with what
    // this one path depends on, not the whole search.
    keeper.limit = 0;
    keeper.keeping = true;
    keeper.kept.clear();
    // Partition number 0 means there is no table to keep. Otherwise sector 0 is read again, and
    // partitions() runs only for its reads of the extended boot records; its result is dropped.
    if (numbered || volumes[0].partition != 0) {
        std::uint8_t table[512];
        keeper.read(0, table, sizeof table);
        partitions(keeper, table);
    }
    found.volume = places[0].volume;
    open_volume(keeper, found.volume);
    Tree tree(keeper, found.volume);
    // The path resolved a moment ago, so failing now means the image changed in between.
    if (!tree.resolve(places[0].path, found.file)) refuse_for_now(said(Msg::WentAway));
    found.is_image = true;
    found.name = name_of(places[0]);
    found.kept = std::move(keeper.kept);
    found.disk_bytes = reader.disk_bytes;
    // The keeper began as a copy of the reader, so its count takes in the search as well as the
    // second walk.
    found.bytes_read = keeper.bytes_read;
    found.qemu = disk.qemu;
    return found;
}

}  // namespace

Found open_image(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                 bool named_as_image, const Options& options, DiskKind kind) {
    // Declared outside the try so that the handler can still tell how much was read before the
    // refusal.
    DiskLayout disk;
    try {
        return find_in_image(disk, fd, size, shown, inner, named_as_image, options, kind);
    } catch (Refused& refused) {
        refused.bytes_read = disk.reader.bytes_read;
        if (kind.device) name_the_device(refused);
        // Sends on the same exception, caught by reference, with the changes made to it above.
        throw;
    }
}

std::vector<std::string> list_folder(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                                     const Options& options, DiskKind kind) {
    try {
        return folder_names(fd, size, shown, inner, options, kind);
    } catch (Refused& refused) {
        if (kind.device) name_the_device(refused);
        throw;
    }
}

namespace {

std::vector<std::string> folder_names(int fd, std::uint64_t size, const std::string& shown, const std::string& inner,
                                      const Options& options, DiskKind kind) {
    DiskLayout disk;
    disk.reader.lba_bytes = kind.sector;
    disk.reader.on_device = kind.device;
    // A listing reads the image sharing it, as every run does.
    read_disk(disk, fd, size, shown, true, options);
    Reader& reader = disk.reader;
    std::string path = inner;
    // Noted before in_scope strips the prefix: "2:" leaves an empty path too, but it asks for one
    // partition and not for the list of them.
    const bool whole_disk = path.empty();  // "/" is the top folder, of each partition
    const std::vector<Volume> scope = in_scope(disk.volumes, path, kind.device);
    // The top of a disk of several FAT partitions: the partitions, as they are named.
    if (whole_disk && scope.size() > 1) {
        std::vector<std::string> names;
        for (const Volume& v : scope) names.push_back(std::to_string(v.partition) + ":/");
        return names;
    }
    reader.limit = reader.bytes_read + kSearchBytes;
    std::vector<std::vector<std::string>> found;
    std::vector<int> where;
    bool a_file = false;  // what was named is a file, in a partition that has no such folder
    for (Volume v : scope) {
        try {
            open_volume(reader, v);
            Tree tree(reader, v);
            std::vector<std::string> names;
            const Tree::Listing listing = tree.list(path, names);
            // A file in one partition does not stop the search, as another may have a folder of
            // that name; it only decides the message when none has.
            a_file = a_file || listing == Tree::Listing::File;
            if (listing == Tree::Listing::Folder) {
                found.push_back(std::move(names));
                where.push_back(v.partition);
            }
        } catch (Refused& refused) {
            rethrow_in(v, refused);
        }
    }
    if (found.empty()) refuse(said(a_file ? Msg::NotAFolder : naming(Msg::NoSuchFolder, kind.device)));
    // The same folder in several partitions is not merged: the user is asked to name one, by the
    // numbers in `where`, which runs in step with `found`.
    if (found.size() > 1) {
        std::vector<std::string> choices;
        for (const int n : where) choices.push_back("::" + std::to_string(n) + ":" + path);
        refuse_for_now(said(Msg::SeveralPartitions, {path}), Refused::Hint::NameOne, std::move(choices));
    }
    return found[0];
}

}  // namespace

}  // namespace images
