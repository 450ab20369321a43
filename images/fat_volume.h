// A FAT12, FAT16 or FAT32 file system inside a disk image: its boot sector
// checked before it is trusted, its directories searched, a file's cluster
// chain followed and bounded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "images/image_reader.h"

namespace images {

struct Volume {
    std::uint64_t start = 0;  // byte offset of the boot sector in the image
    std::uint64_t bytes = 0;  // room the partition gives it (or the rest of the disk)
    int partition = 0;        // as fdisk numbers it; 0 for a file system at the start of the disk

    std::uint32_t sector_bytes = 0;
    std::uint32_t cluster_sectors = 0;
    std::uint32_t fat_sector = 0;   // first sector of the first FAT
    std::uint32_t fat_sectors = 0;  // of one FAT
    std::uint32_t root_sector = 0;  // FAT12/16: the fixed root directory
    std::uint32_t root_sectors = 0;
    std::uint32_t root_cluster = 0;  // FAT32
    std::uint32_t data_sector = 0;   // cluster 2
    std::uint32_t clusters = 0;      // data clusters, numbered 2 to clusters + 1
    int fat_bits = 0;                // 12, 16 or 32

    std::uint32_t cluster_bytes() const { return sector_bytes * cluster_sectors; }
    std::uint64_t cluster_at(std::uint32_t cluster) const {
        return start + (static_cast<std::uint64_t>(data_sector) +
                        static_cast<std::uint64_t>(cluster - 2) * cluster_sectors) * sector_bytes;
    }
};

// Whether a boot sector looks meant as a FAT one (a jump and the boot
// signature or a FAT name), damaged or not.
bool looks_like_fat(const std::uint8_t* sector);
// Refuses a boot sector of a file system of another kind (exFAT, NTFS).
void refuse_other_file_systems(const std::uint8_t* sector);
// Reads the boot sector at volume.start and checks it; refuses a damaged one.
void open_volume(Reader& reader, Volume& volume);

// A file found in the volume.
struct FileInVolume {
    std::string path;  // "/TARN/TARN.EXE", the names as the directories hold them
    std::uint32_t size = 0;
    std::vector<std::uint32_t> clusters;  // enough for its size, in order
};

class Tree {
public:
    Tree(Reader& reader, const Volume& volume) : reader_(reader), volume_(volume) {}
    // Every TARN.EXE of the volume, in every directory.
    std::vector<std::string> find_tarn();
    // The file at a DOS path ('/' or '\\', any case), or TARN.EXE in the
    // folder at that path; false when there is none.
    bool resolve(const std::string& path, FileInVolume& file);
    // What a path gives to be listed.
    enum class Listing { Folder, File, Nothing };
    // The names in the folder at a DOS path ("" or "/" the root), folders
    // ending in '/', "." and ".." left out; File when the path's last name
    // is a file's, Nothing when there is no such folder.
    Listing list(const std::string& path, std::vector<std::string>& names);
    // Whether the path resolve was last given named a folder.
    bool named_folder() const { return named_folder_; }

private:
    struct Entry {
        std::string long_name, short_name;
        std::uint8_t attributes = 0;
        std::uint32_t cluster = 0;
        std::uint32_t size = 0;
        bool is_dir() const { return (attributes & 0x10) != 0; }
        const std::string& name() const { return long_name.empty() ? short_name : long_name; }
    };
    std::uint32_t next_cluster(std::uint32_t cluster);
    std::vector<std::uint32_t> chain(std::uint32_t first, std::uint64_t at_least_bytes, const char* what);
    std::vector<Entry> directory(std::uint32_t cluster);  // 0: the root
    struct Count {
        int directories = 0;
        std::uint64_t entries = 0;
    };
    void search(std::uint32_t cluster, const std::string& path, std::vector<std::uint32_t>& on_path,
                std::vector<std::string>& found, Count& count);

    Reader& reader_;
    const Volume& volume_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> fat_cache_;
    std::vector<bool> seen_;  // clusters of the chain being followed
    bool named_folder_ = false;
    std::uint64_t followed_ = 0;  // clusters of chains followed
};

}  // namespace images
