#include "images/fat_volume.h"

#include <algorithm>
#include <cstring>

namespace colorblock::image {
namespace {

bool power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// "NAME    EXT" as "NAME.EXT", in lower case where Windows marks a part so
// (byte 12); bytes past ASCII as '?'.
std::string short_name(const std::uint8_t* e) {
    auto part = [](const std::uint8_t* from, int n, bool lower) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            // A slash would split the name in a path.
            const bool odd = from[i] < 0x20 || from[i] >= 0x7F || from[i] == '/' || from[i] == '\\';
            char c = odd ? '?' : static_cast<char>(from[i]);
            if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            s += c;
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::string name = part(e, 8, (e[12] & 0x08) != 0);
    if (!name.empty() && e[0] == 0x05) name[0] = '?';  // 0xE5 in the character set, kept as 0x05
    const std::string ext = part(e + 8, 3, (e[12] & 0x10) != 0);
    return ext.empty() ? name : name + "." + ext;
}

void put_utf8(std::string& out, std::uint32_t c) {
    if (c >= 0x10000) {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A long name as UTF-8; "" when it has what no message or path may show (a
// control, a slash, half a surrogate pair): the short name stands for it then.
std::string long_name_of(const std::u16string& pieces) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::uint32_t c = pieces[i];
        if (c == 0 || c == 0xFFFF) break;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '/' || c == '\\' || (c >= 0xDC00 && c <= 0xDFFF)) return "";
        if (c >= 0xD800 && c <= 0xDBFF) {
            const std::uint32_t low = i + 1 < pieces.size() ? pieces[i + 1] : 0;
            if (low < 0xDC00 || low > 0xDFFF) return "";
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        put_utf8(out, c);
    }
    return out;
}

std::uint8_t short_checksum(const std::uint8_t* e) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

constexpr int kDirectoryLimit = 65536;                  // directories searched in one volume
constexpr std::uint64_t kDirectoryBytes = 65536 * 32;  // the most a directory holds
// A search goes no deeper than this below the root: twice what a DOS path of
// 64 characters can reach. Its folders' paths are no longer than kPathBytes,
// and it looks at no more than kSearchEntries entries and follows no more
// than kSearchClusters clusters in all (folders may share a chain), so what
// it holds stays small and it ends soon whatever the image.
constexpr int kDepthLimit = 64;
constexpr std::size_t kPathBytes = 1024;
constexpr std::uint64_t kSearchEntries = 1u << 18;
constexpr std::uint64_t kSearchClusters = 1u << 20;  // of the folders' chains, followed in all
constexpr std::uint64_t kMostClusters = 0x0FFFFFF5;  // cluster numbers FAT32 has for data

}  // namespace

bool looks_like_fat(const std::uint8_t* s) {
    const bool jump = s[0] == 0xEB || s[0] == 0xE9;
    const bool signature = s[510] == 0x55 && s[511] == 0xAA;
    const bool named = std::memcmp(s + 54, "FAT", 3) == 0 || std::memcmp(s + 82, "FAT", 3) == 0;
    return jump && (signature || named);
}

void refuse_other_file_systems(const std::uint8_t* s) {
    if (std::memcmp(s + 3, "EXFAT   ", 8) == 0) refuse("an exFAT file system, which Huemark does not read");
    if (std::memcmp(s + 3, "NTFS    ", 8) == 0) refuse("an NTFS file system, which Huemark does not read");
}

void open_volume(Reader& reader, Volume& v) {
    std::uint8_t s[512];
    reader.read(v.start, s, sizeof s);
    refuse_other_file_systems(s);
    if (!looks_like_fat(s)) refuse("no FAT file system where one should begin");
    v.sector_bytes = le16(s + 11);
    v.cluster_sectors = s[13];
    const std::uint32_t reserved = le16(s + 14);
    const std::uint32_t fats = s[16];
    const std::uint32_t root_entries = le16(s + 17);
    const std::uint32_t total = le16(s + 19) != 0 ? le16(s + 19) : le32(s + 32);
    const std::uint32_t fat16_sectors = le16(s + 22);
    v.fat_sectors = fat16_sectors != 0 ? fat16_sectors : le32(s + 36);

    if (v.sector_bytes < 512 || v.sector_bytes > 4096 || !power_of_two(v.sector_bytes))
        damaged("bytes per sector is " + std::to_string(v.sector_bytes));
    if (!power_of_two(v.cluster_sectors))
        damaged("sectors per cluster is " + std::to_string(v.cluster_sectors));
    if (reserved == 0) damaged("no reserved sectors");
    if (fats == 0) damaged("no FAT");
    if (v.fat_sectors == 0) damaged("the FAT has no sectors");
    if (total == 0) damaged("the file system has no sectors");
    if (static_cast<std::uint64_t>(total) * v.sector_bytes > v.bytes)
        damaged("the file system is larger than the room it has (truncated?)");

    v.fat_sector = reserved;
    v.root_sectors = (root_entries * 32 + v.sector_bytes - 1) / v.sector_bytes;
    const std::uint64_t before_data =
        static_cast<std::uint64_t>(reserved) + static_cast<std::uint64_t>(fats) * v.fat_sectors + v.root_sectors;
    if (before_data >= total) damaged("its FATs and root directory fill it");
    v.root_sector = static_cast<std::uint32_t>(reserved + fats * v.fat_sectors);
    v.data_sector = static_cast<std::uint32_t>(before_data);
    const std::uint64_t clusters = (total - before_data) / v.cluster_sectors;
    if (clusters == 0) damaged("it has no data clusters");
    if (clusters > kMostClusters) damaged("more clusters than FAT32 can number");
    v.clusters = static_cast<std::uint32_t>(clusters);
    v.fat_bits = v.clusters < 4085 ? 12 : v.clusters < 65525 ? 16 : 32;
    if (v.fat_bits == 32) {
        if (root_entries != 0 || fat16_sectors != 0) damaged("a FAT32 file system with a FAT16 root directory");
        v.root_cluster = le32(s + 44) & 0x0FFFFFFF;
        if (v.root_cluster < 2 || v.root_cluster > v.clusters + 1) damaged("its root directory is outside it");
    } else if (root_entries == 0) {
        damaged("a FAT" + std::to_string(v.fat_bits) + " file system without a root directory");
    }
    const std::uint64_t entries = static_cast<std::uint64_t>(v.fat_sectors) * v.sector_bytes * 8 /
                                  static_cast<std::uint64_t>(v.fat_bits == 32 ? 32 : v.fat_bits);
    if (entries < static_cast<std::uint64_t>(v.clusters) + 2) damaged("the FAT is too small for its clusters");
}

std::uint32_t Tree::next_cluster(std::uint32_t cluster) {
    const std::uint64_t fat = volume_.start + static_cast<std::uint64_t>(volume_.fat_sector) * volume_.sector_bytes;
    const std::uint64_t offset = volume_.fat_bits == 12   ? cluster + cluster / 2
                                 : volume_.fat_bits == 16 ? static_cast<std::uint64_t>(cluster) * 2
                                                          : static_cast<std::uint64_t>(cluster) * 4;
    std::uint8_t bytes[4] = {};
    const std::size_t width = volume_.fat_bits == 32 ? 4 : 2;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint64_t sector = (offset + i) / volume_.sector_bytes;
        auto found = fat_cache_.find(sector);
        if (found == fat_cache_.end())
            found = fat_cache_.emplace(sector, reader_.read(fat + sector * volume_.sector_bytes, volume_.sector_bytes)).first;
        bytes[i] = found->second[(offset + i) % volume_.sector_bytes];
    }
    if (volume_.fat_bits == 12) {
        const std::uint16_t pair = le16(bytes);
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
    while (clusters.size() < wanted) {
        if (c == 0x0FFFFFFF) {
            if (at_least_bytes == 0 && !clusters.empty()) break;
            damaged(std::string("the cluster chain of ") + what + " is shorter than its size");
        }
        if (c == 0x0FFFFFF7) {
            const char* mark = volume_.fat_bits == 12 ? "0xFF7" : volume_.fat_bits == 16 ? "0xFFF7" : "0x0FFFFFF7";
            damaged(std::string("the cluster chain of ") + what + " meets a cluster marked bad (" + mark + ")");
        }
        if (c < 2 || c > volume_.clusters + 1)
            damaged(std::string("the cluster chain of ") + what + " leaves the file system (cluster " +
                    std::to_string(c) + ")");
        if (seen_[c]) damaged(std::string("the cluster chain of ") + what + " loops");
        seen_[c] = true;
        clusters.push_back(c);
        ++followed_;
        if (clusters.size() < wanted || at_least_bytes == 0) c = next_cluster(c);
    }
    if (at_least_bytes == 0 && c != 0x0FFFFFFF) damaged(std::string(what) + " longer than FAT allows");
    return clusters;
}

std::vector<Tree::Entry> Tree::directory(std::uint32_t cluster) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> runs;  // offset, bytes
    if (cluster == 0 && volume_.fat_bits != 32) {
        runs.emplace_back(volume_.start + static_cast<std::uint64_t>(volume_.root_sector) * volume_.sector_bytes,
                          volume_.root_sectors * volume_.sector_bytes);
    } else {
        for (std::uint32_t c : chain(cluster == 0 ? volume_.root_cluster : cluster, 0, "a directory"))
            runs.emplace_back(volume_.cluster_at(c), volume_.cluster_bytes());
    }
    std::vector<Entry> entries;
    std::u16string pieces;  // the long name gathered so far, last piece first
    int expected = 0;
    std::uint8_t checksum = 0;
    for (const auto& [at, bytes] : runs) {
        const std::vector<std::uint8_t> data = reader_.read(at, bytes);
        for (std::size_t i = 0; i + 32 <= data.size(); i += 32) {
            const std::uint8_t* e = data.data() + i;
            if (e[0] == 0x00) return entries;
            if (e[0] == 0xE5) {
                expected = 0;
                continue;
            }
            if ((e[11] & 0x3F) == 0x0F) {
                const int seq = e[0] & 0x1F;
                if ((e[0] & 0x40) != 0) {
                    pieces.clear();
                    expected = seq;
                    checksum = e[13];
                } else if (seq != expected || e[13] != checksum) {
                    expected = 0;
                    continue;
                }
                if (seq == 0) {
                    expected = 0;
                    continue;
                }
                std::u16string piece;
                for (int at_char : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30})
                    piece += static_cast<char16_t>(le16(e + at_char));
                pieces = piece + pieces;
                expected = seq - 1;
                continue;
            }
            Entry entry;
            entry.short_name = short_name(e);
            entry.attributes = e[11];
            entry.cluster = static_cast<std::uint32_t>(le16(e + 26)) |
                            (volume_.fat_bits == 32 ? static_cast<std::uint32_t>(le16(e + 20)) << 16 : 0);
            entry.size = le32(e + 28);
            if (expected == 0 && !pieces.empty() && checksum == short_checksum(e)) entry.long_name = long_name_of(pieces);
            pieces.clear();
            expected = 0;
            if ((entry.attributes & 0x08) != 0) continue;  // the volume label
            entries.push_back(entry);
        }
    }
    return entries;
}

void Tree::search(std::uint32_t cluster, const std::string& path, std::vector<std::uint32_t>& on_path,
                  std::vector<std::string>& found, Count& count) {
    if (++count.directories > kDirectoryLimit) damaged("it has too many directories to search");
    if (on_path.size() > static_cast<std::size_t>(kDepthLimit) || path.size() > kPathBytes)
        damaged("folders nested too deep");
    // Only the folders and the finds are kept while those below are searched,
    // in the order the directory lists them; cluster 0 marks a find.
    std::vector<std::pair<std::string, std::uint32_t>> kept;
    {
        const std::vector<Entry> entries = directory(cluster);
        count.entries += entries.size();
        if (count.entries > kSearchEntries || followed_ > kSearchClusters)
            refuse("too many folders to search for TARN.EXE; name it as IMAGE::PATH");
        for (const Entry& e : entries) {
            if (e.short_name == "." || e.short_name == "..") continue;
            std::string name = path + "/" + e.name();
            if (e.is_dir()) {
                if (e.cluster == 0) damaged("a folder without clusters at " + name);
                kept.emplace_back(std::move(name), e.cluster);
            } else if (same_name(e.name(), "TARN.EXE") || same_name(e.short_name, "TARN.EXE")) {
                kept.emplace_back(std::move(name), 0);
            }
        }
    }
    for (auto& [name, at] : kept) {
        if (at == 0) {
            found.push_back(std::move(name));
            continue;
        }
        if (std::find(on_path.begin(), on_path.end(), at) != on_path.end() ||
            (volume_.fat_bits == 32 && at == volume_.root_cluster))
            damaged("a directory loop at " + name);
        on_path.push_back(at);
        search(at, name, on_path, found, count);
        on_path.pop_back();
    }
}

std::vector<std::string> Tree::find_tarn() {
    std::vector<std::string> found;
    std::vector<std::uint32_t> on_path;
    Count count;
    search(0, "", on_path, found, count);
    return found;
}

bool Tree::list(const std::string& path, std::vector<std::string>& names) {
    std::uint32_t dir = 0;
    std::string shown;
    for (const std::string& part : split_path(path)) {
        const std::vector<Entry> entries = directory(dir);
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.is_dir() && (same_name(e.long_name, part) || same_name(e.short_name, part));
        });
        if (match == entries.end()) return false;
        shown += "/" + match->name();
        if (match->short_name == ".") continue;
        if (match->short_name == ".." && match->cluster == 0) {
            dir = 0;
            continue;
        }
        if (match->cluster == 0) damaged("a directory without clusters at " + shown);
        dir = match->cluster;
    }
    for (const Entry& e : directory(dir)) {
        if (e.short_name == "." || e.short_name == "..") continue;
        names.push_back(e.name() + (e.is_dir() ? "/" : ""));
    }
    return true;
}

bool Tree::resolve(const std::string& path, FileInVolume& file) {
    std::vector<std::string> parts = split_path(path);
    named_folder_ = false;
    if (parts.empty()) {  // the root folder
        if (path.find_first_of("/\\") == std::string::npos) return false;
        parts.push_back("TARN.EXE");
        named_folder_ = true;
    }
    std::uint32_t dir = 0;
    std::string shown;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::vector<Entry> entries = directory(dir);
        const auto named = [&](const Entry& e, const std::string& name, bool as_dir) {
            return e.is_dir() == as_dir && (same_name(e.long_name, name) || same_name(e.short_name, name));
        };
        auto match = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return named(e, parts[i], !last); });
        // A folder named last is searched for TARN.EXE, as a folder on disk is.
        if (match == entries.end() && last && !named_folder_ &&
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return named(e, parts[i], true); })) {
            parts.push_back("TARN.EXE");
            named_folder_ = true;
            --i;
            continue;
        }
        if (match == entries.end()) return false;
        shown += "/" + match->name();
        if (!last) {
            if (match->short_name == ".." && match->cluster == 0) {
                dir = 0;
            } else {
                if (match->cluster == 0 && match->short_name != ".") damaged("a directory without clusters at " + shown);
                if (match->short_name != ".") dir = match->cluster;
            }
            continue;
        }
        file.path = shown;
        file.size = match->size;
        if (match->size == 0) return true;
        file.clusters = chain(match->cluster, match->size, shown.c_str());
    }
    return true;
}

}  // namespace colorblock::image
