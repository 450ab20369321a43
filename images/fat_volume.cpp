// A FAT volume's boot sector, checked before it is trusted, and its FAT:
// the cluster after a cluster, and a chain followed until it covers what
// it must, every cluster inside the volume and none twice. The directories
// those chains hold are read and searched in fat_directories.cpp.
#include "images/fat_volume.h"
#include "images/messages.h"

#include <cstring>

namespace images {
namespace {

// Decodes a FAT boot sector into a Volume and follows cluster chains through the FAT it describes.
// open_volume fills in the sizes, positions and entry width that next_cluster and chain compute
// with, so it has to succeed before a chain is followed. next_cluster turns the end and bad marks
// of all three widths into their FAT32 values, which lets chain test one set. A failed check
// leaves by exception, through refuse or damaged.
bool power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

constexpr std::uint64_t kDirectoryBytes = 65536 * 32;  // the most a directory holds
// Numbers start at 2, so this many clusters end at 0x0FFFFFF6, just below the bad mark 0x0FFFFFF7.
constexpr std::uint64_t kMostClusters = 0x0FFFFFF5;    // cluster numbers FAT32 has for data

}  // namespace

bool looks_like_fat(const std::uint8_t* s) {
    const bool jump = s[0] == 0xEB || s[0] == 0xE9;
    const bool signature = s[510] == 0x55 && s[511] == 0xAA;
    const bool named = std::memcmp(s + 54, "FAT", 3) == 0 || std::memcmp(s + 82, "FAT", 3) == 0;
    return jump && (signature || named);
}

void refuse_other_file_systems(const std::uint8_t* s) {
    if (std::memcmp(s + 3, "EXFAT   ", 8) == 0) refuse(said(Msg::ExFat));
    if (std::memcmp(s + 3, "NTFS    ", 8) == 0) refuse(said(Msg::Ntfs));
}

void open_volume(Reader& reader, Volume& v) {
    std::uint8_t s[512];
    reader.read(v.start, s, sizeof s);
    // Has to come first: exFAT and NTFS sectors also carry a jump and the 55 AA signature, so they
    // would pass looks_like_fat and be reported as damaged FAT.
    refuse_other_file_systems(s);
    if (!looks_like_fat(s)) refuse(said(Msg::NoFatHere));
    v.sector_bytes = le16(s + 11);
    v.cluster_sectors = s[13];
    const std::uint32_t reserved = le16(s + 14);
    const std::uint32_t fats = s[16];
    const std::uint32_t root_entries = le16(s + 17);
    const std::uint32_t total = le16(s + 19) != 0 ? le16(s + 19) : le32(s + 32);
    const std::uint32_t fat16_sectors = le16(s + 22);
    v.fat_sectors = fat16_sectors != 0 ? fat16_sectors : le32(s + 36);

    if (v.sector_bytes < 512 || v.sector_bytes > 4096 || !power_of_two(v.sector_bytes))
        damaged(said(Msg::BytesPerSector, {std::to_string(v.sector_bytes)}));
    // Zero fails here too, which keeps the division by cluster_sectors below defined.
    if (!power_of_two(v.cluster_sectors))
        damaged(said(Msg::SectorsPerCluster, {std::to_string(v.cluster_sectors)}));
    if (reserved == 0) damaged(said(Msg::NoReserved));
    if (fats == 0) damaged("no FAT");
    if (v.fat_sectors == 0) damaged(said(Msg::FatNoSectors));
    if (total == 0) damaged(said(Msg::NoSectors));
    if (static_cast<std::uint64_t>(total) * v.sector_bytes > v.bytes)
        damaged(said(Msg::LargerThanRoom));

    v.fat_sector = reserved;
    // Rounded up to whole sectors: 512 entries of 32 bytes take 32 sectors of 512.
    v.root_sectors = (root_entries * 32 + v.sector_bytes - 1) / v.sector_bytes;
    const std::uint64_t before_data =
        static_cast<std::uint64_t>(reserved) + static_cast<std::uint64_t>(fats) * v.fat_sectors + v.root_sectors;
    // Summed in 64 bits because fats * fat_sectors can pass 32; once below total, the narrowing
    // casts that follow lose nothing.
    if (before_data >= total) damaged(said(Msg::FatsFillIt));
    v.root_sector = static_cast<std::uint32_t>(reserved + fats * v.fat_sectors);
    v.data_sector = static_cast<std::uint32_t>(before_data);
    const std::uint64_t clusters = (total - before_data) / v.cluster_sectors;
    if (clusters == 0) damaged(said(Msg::NoDataClusters));
    if (clusters > kMostClusters) damaged(said(Msg::TooManyClusters));
    v.clusters = static_cast<std::uint32_t>(clusters);
    // The cluster count alone decides the width, whatever type name the sector carries: 4084
    // clusters make FAT12, 4085 FAT16, 65525 FAT32.
    v.fat_bits = v.clusters < 4085 ? 12 : v.clusters < 65525 ? 16 : 32;
    if (v.fat_bits == 32) {
        if (root_entries != 0 || fat16_sectors != 0) damaged(said(Msg::Fat32WithFat16Root));
        v.root_cluster = le32(s + 44) & 0x0FFFFFFF;
        if (v.root_cluster < 2 || v.root_cluster > v.clusters + 1) damaged(said(Msg::RootOutside));
    } else if (root_entries == 0) {
        damaged(said(Msg::NoRoot, {std::to_string(v.fat_bits)}));
    }
    // Counted in bits for FAT12's sake: 9 sectors of 512 bytes hold 3072 entries. Covering
    // clusters + 2 keeps next_cluster inside the FAT for every number chain accepts.
    const std::uint64_t entries = static_cast<std::uint64_t>(v.fat_sectors) * v.sector_bytes * 8 /
                                  static_cast<std::uint64_t>(v.fat_bits == 32 ? 32 : v.fat_bits);
    if (entries < static_cast<std::uint64_t>(v.clusters) + 2) damaged(said(Msg::FatTooSmall));
}

std::uint32_t Tree::next_cluster(std::uint32_t cluster) {
    const std::uint64_t fat = volume_.start + static_cast<std::uint64_t>(volume_.fat_sector) * volume_.sector_bytes;
    const std::uint64_t offset = volume_.fat_bits == 12   ? cluster + cluster / 2
                                 : volume_.fat_bits == 16 ? static_cast<std::uint64_t>(cluster) * 2
                                                          : static_cast<std::uint64_t>(cluster) * 4;
    std::uint8_t bytes[4] = {};
    const std::size_t width = volume_.fat_bits == 32 ? 4 : 2;
    // Byte by byte, since a FAT12 entry can straddle two sectors: cluster 341 lies at offset 511,
    // its second byte in the next 512-byte sector.
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint64_t sector = (offset + i) / volume_.sector_bytes;
        auto found = fat_cache_.find(sector);
        if (found == fat_cache_.end())
            found = fat_cache_.emplace(sector, reader_.read(fat + sector * volume_.sector_bytes, volume_.sector_bytes)).first;
        bytes[i] = found->second[(offset + i) % volume_.sector_bytes];
    }
    if (volume_.fat_bits == 12) {
        const std::uint16_t pair = le16(bytes);
        // Two entries share three bytes: cluster 4 is the low 12 bits at offset 6, cluster 5 the
        // high 12 bits at offset 7.
        const std::uint32_t entry = cluster % 2 != 0 ? pair >> 4 : pair & 0x0FFF;
        return entry >= 0xFF8 ? 0x0FFFFFFF : entry == 0xFF7 ? 0x0FFFFFF7 : entry;
    }
    if (volume_.fat_bits == 16) {
        const std::uint32_t entry = le16(bytes);
        return entry >= 0xFFF8 ? 0x0FFFFFFF : entry == 0xFFF7 ? 0x0FFFFFF7 : entry;
    }
    const std::uint32_t entry = le32(bytes) & 0x0FFFFFFF;
    return entry >= 0x0FFFFFF8 ? 0x0FFFFFFF : entry;
}

// The clusters of a chain from `first`, until its end or until `at_least_bytes`
// are covered; every cluster inside the volume, none twice.
std::vector<std::uint32_t> Tree::chain(std::uint32_t first, std::uint64_t at_least_bytes, const char* what) {
    std::vector<std::uint32_t> clusters;
    // One map of the volume's clusters for every chain, cleared after each.
    if (seen_.empty()) seen_.resize(static_cast<std::size_t>(volume_.clusters) + 2);
    // A destructor, so that a chain refused midway also takes its marks out of seen_ and the next
    // chain does not appear to loop.
    struct Clear {
        std::vector<bool>& seen;
        const std::vector<std::uint32_t>& clusters;
        ~Clear() {
            for (std::uint32_t c : clusters) seen[c] = false;
        }
    } clear{seen_, clusters};
    // A directory holds at most 65536 entries of 32 bytes.
    const std::uint64_t wanted = at_least_bytes == 0 ? (kDirectoryBytes + volume_.cluster_bytes() - 1) / volume_.cluster_bytes()
                                                      : (at_least_bytes + volume_.cluster_bytes() - 1) / volume_.cluster_bytes();
    std::uint32_t c = first;
    // With a size given, 10000 bytes in 4096-byte clusters want 3; a size of 0 means a directory,
    // whose length only its end mark tells.
    while (clusters.size() < wanted) {
        if (c == 0x0FFFFFFF) {
            if (at_least_bytes == 0 && !clusters.empty()) break;
            damaged(said(Msg::ChainShort, {what}));
        }
        if (c == 0x0FFFFFF7) {
            const char* mark = volume_.fat_bits == 12 ? "0xFF7" : volume_.fat_bits == 16 ? "0xFFF7" : "0x0FFFFFF7";
            damaged(said(Msg::ChainBad, {what, mark}));
        }
        // Free entries (0) stop here as well, and seen_ may be indexed by c only after this test.
        if (c < 2 || c > volume_.clusters + 1)
            damaged(said(Msg::ChainLeaves, {what, std::to_string(c)}));
        if (seen_[c]) damaged(said(Msg::ChainLoops, {what}));
        seen_[c] = true;
        clusters.push_back(c);
        ++followed_;
        // A file's last wanted cluster is not looked up, so a chain running on past the file's
        // size is accepted.
        if (clusters.size() < wanted || at_least_bytes == 0) c = next_cluster(c);
    }
    // A directory that reached the maximum must end exactly there; c already holds what follows
    // its last cluster.
    if (at_least_bytes == 0 && c != 0x0FFFFFFF) damaged(said(Msg::LongerThanFat, {what}));
    return clusters;
}

}  // namespace images
