// The directories of a FAT volume: their entries read, long names and all,
// every TARN.EXE searched for within bounds that keep the search small and
// short whatever the image, and a DOS path resolved or its folder listed.
// The boot sector and the FAT's chains are fat_volume.cpp's.
#include "images/fat_volume.h"
#include "images/messages.h"

#include <algorithm>

namespace images {
namespace {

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

// An entry of a folder that names no cluster, as the search, a path and a
// listing all meet it.
[[noreturn]] void no_clusters(const std::string& at) { damaged(said(Msg::FolderWithoutClusters, {at})); }

constexpr int kDirectoryLimit = 65536;  // directories searched in one volume
// A search goes no deeper than this below the root: twice what a DOS path of
// 64 characters can reach. Its folders' paths are no longer than kPathBytes,
// and it looks at no more than kSearchEntries entries and follows no more
// than kSearchClusters clusters in all (folders may share a chain), so what
// it holds stays small and it ends soon whatever the image.
constexpr int kDepthLimit = 64;
constexpr std::size_t kPathBytes = 1024;
constexpr std::uint64_t kSearchEntries = 1u << 18;
constexpr std::uint64_t kSearchClusters = 1u << 20;  // of the folders' chains, followed in all

}  // namespace

std::vector<Tree::Entry> Tree::directory(std::uint32_t cluster) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> runs;  // offset, bytes
    if (cluster == 0 && volume_.fat_bits != 32) {
        runs.emplace_back(volume_.start + static_cast<std::uint64_t>(volume_.root_sector) * volume_.sector_bytes,
                          volume_.root_sectors * volume_.sector_bytes);
    } else {
        for (std::uint32_t c : chain(cluster == 0 ? volume_.root_cluster : cluster, 0, message(Msg::ADirectory).data()))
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
    if (++count.directories > kDirectoryLimit) damaged(said(Msg::TooManyDirectories));
    if (on_path.size() > static_cast<std::size_t>(kDepthLimit) || path.size() > kPathBytes)
        damaged(said(Msg::NestedTooDeep));
    // Only the folders and the finds are kept while those below are searched,
    // in the order the directory lists them; cluster 0 marks a find.
    std::vector<std::pair<std::string, std::uint32_t>> kept;
    {
        const std::vector<Entry> entries = directory(cluster);
        count.entries += entries.size();
        if (count.entries > kSearchEntries || followed_ > kSearchClusters)
            refuse_for_now(said(Msg::TooManyFolders), Refused::Hint::NamePath);
        for (const Entry& e : entries) {
            if (e.short_name == "." || e.short_name == "..") continue;
            std::string name = path + "/" + e.name();
            if (e.is_dir()) {
                if (e.cluster == 0) no_clusters(name);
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
            damaged(said(Msg::DirectoryLoop, {name}));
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

Tree::Listing Tree::list(const std::string& path, std::vector<std::string>& names) {
    std::uint32_t dir = 0;
    std::string shown;
    const std::vector<std::string> parts = split_path(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::vector<Entry> entries = directory(dir);
        const auto named = [&](const Entry& e, bool as_dir) {
            return e.is_dir() == as_dir && (same_name(e.long_name, parts[i]) || same_name(e.short_name, parts[i]));
        };
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return named(e, true); });
        if (match == entries.end()) {
            const bool file = i + 1 == parts.size() &&
                              std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return named(e, false); });
            return file ? Listing::File : Listing::Nothing;
        }
        shown += "/" + match->name();
        if (match->short_name == ".") continue;
        if (match->short_name == ".." && match->cluster == 0) {
            dir = 0;
            continue;
        }
        if (match->cluster == 0) no_clusters(shown);
        dir = match->cluster;
    }
    for (const Entry& e : directory(dir)) {
        if (e.short_name == "." || e.short_name == "..") continue;
        names.push_back(e.name() + (e.is_dir() ? "/" : ""));
    }
    return Listing::Folder;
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
                if (match->cluster == 0 && match->short_name != ".") no_clusters(shown);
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

}  // namespace images
