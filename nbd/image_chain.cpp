// The chain of an image in one of QEMU's formats, read from the headers by
// hand: qemu-img info would itself open a qcow2's data file and a VMDK's
// extents, by any protocol they name, to inspect them.
#include "nbd/image_chain.h"
#include "nbd/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "base/files.h"
#include "base/text.h"

namespace nbd::chain {
namespace {

constexpr std::uint32_t kQcow2BackingFormat = 0xE2792ACA;  // header extensions
constexpr std::uint32_t kQcow2DataFile = 0x44415441;
constexpr std::uint64_t kQcow2ExternalData = 1u << 2;  // an incompatible feature
constexpr std::uint64_t kQedBacking = 1u << 0;         // features
constexpr std::uint64_t kQedBackingIsRaw = 1u << 2;
constexpr std::size_t kVmdkParentBytes = 20 * 512;     // where QEMU looks for the parent's name
constexpr std::size_t kVmdkDescriptorBytes = (1u << 20) - 1;
constexpr std::size_t kMostNameBytes = 1023;

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
std::uint64_t le64(const std::uint8_t* p) { return static_cast<std::uint64_t>(le32(p + 4)) << 32 | le32(p); }

// Up to n bytes at `at`; fewer at the file's end or on a failed read.
std::vector<std::uint8_t> read_at(int fd, std::uint64_t at, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

// A name as C reads it: up to its first NUL.
std::string c_string(const std::uint8_t* p, std::size_t n) {
    const void* nul = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p),
                       nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n);
}

// As QEMU tells a protocol ("nbd:", "json:", "file:"): a colon before any slash.
bool names_a_protocol(const std::string& name) {
    const std::size_t stop = name.find_first_of(":/");
    return stop != std::string::npos && name[stop] == ':';
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string last_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a level names, read from its headers.
struct Names {
    std::string backing;          // "" for none
    bool backing_named = false;   // a backing file is named (its name may be empty)
    std::string backing_format;   // as the header names it; "" to tell by its first bytes
    bool data_file = false;       // a qcow2 that keeps its data elsewhere
    std::string data_file_name;
    bool has_extents = false;     // a VMDK descriptor's extents (a monolithic sparse file is its own)
    std::vector<std::string> extents;
    std::string refusal;          // the header itself is refused
};

void qcow2_names(int fd, Names& names) {
    const std::vector<std::uint8_t> h = read_at(fd, 0, 104);
    if (h.size() < 72) return;  // QEMU refuses it, with its own words
    const std::uint32_t version = be32(&h[4]);
    const std::uint32_t cluster_bits = be32(&h[20]);
    if ((version != 2 && version != 3) || cluster_bits < 9 || cluster_bits > 21) return;
    const std::uint64_t cluster = 1u << cluster_bits;
    const std::uint64_t backing_at = be64(&h[8]);
    const std::uint32_t backing_bytes = be32(&h[16]);
    std::uint64_t extensions_at = 72;
    if (version == 3) {
        if (h.size() < 104) return;
        if (be64(&h[72]) & kQcow2ExternalData) names.data_file = true;
        extensions_at = be32(&h[100]);
    }
    if (backing_at != 0) {
        names.backing_named = true;
        if (backing_bytes > kMostNameBytes) {
            names.refusal = said(Msg::NameTooLong, {std::to_string(kMostNameBytes)});
            return;
        }
        const std::vector<std::uint8_t> name = read_at(fd, backing_at, backing_bytes);
        names.backing = c_string(name.data(), name.size());
    }
    // The header extensions, up to the backing file's name or the first cluster's end.
    const std::uint64_t end = backing_at != 0 && backing_at < cluster ? backing_at : cluster;
    if (extensions_at >= end) return;
    const std::vector<std::uint8_t> ext = read_at(fd, extensions_at, static_cast<std::size_t>(end - extensions_at));
    for (std::size_t at = 0; at + 8 <= ext.size();) {
        const std::uint32_t type = be32(&ext[at]);
        const std::uint32_t length = be32(&ext[at + 4]);
        if (type == 0 || length > ext.size() - at - 8) break;
        const std::uint8_t* data = &ext[at + 8];
        if (type == kQcow2BackingFormat) names.backing_format = c_string(data, length);
        if (type == kQcow2DataFile) {
            names.data_file = true;
            names.data_file_name = c_string(data, length);
        }
        at += 8 + (static_cast<std::size_t>(length) + 7) / 8 * 8;
    }
}

void qed_names(int fd, Names& names) {
    const std::vector<std::uint8_t> h = read_at(fd, 0, 64);
    if (h.size() < 64 || !(le64(&h[16]) & kQedBacking)) return;
    names.backing_named = true;
    if (le64(&h[16]) & kQedBackingIsRaw) names.backing_format = "raw";
    const std::uint32_t bytes = le32(&h[60]);
    if (bytes > kMostNameBytes) {
        names.refusal = said(Msg::NameTooLong, {std::to_string(kMostNameBytes)});
        return;
    }
    const std::vector<std::uint8_t> name = read_at(fd, le32(&h[56]), bytes);
    names.backing = c_string(name.data(), name.size());
}

// Each extent's name in a descriptor, read as QEMU reads its lines: the
// same scan from each line's start. Every line that names a file counts,
// whatever its access or type, so that no extent QEMU may open is missed.
std::vector<std::string> extent_names(const std::string& descriptor) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < descriptor.size();) {
        char access[11] = {}, type[11] = {}, name[512] = {};
        std::int64_t sectors = 0, offset = 0;
        const int matched = std::sscanf(descriptor.c_str() + at, "%10s %" SCNd64 " %10s \"%511[^\n\r\"]\" %" SCNd64,
                                        access, &sectors, type, name, &offset);
        if (matched >= 4) names.emplace_back(name);
        const std::size_t line_end = descriptor.find('\n', at);
        if (line_end == std::string::npos) break;
        at = line_end + 1;
    }
    return names;
}

// The text of a descriptor, as QEMU reads it: from `at`, up to its first NUL.
std::string descriptor_text(int fd, std::uint64_t at, std::size_t most) {
    const std::vector<std::uint8_t> bytes = read_at(fd, at, most);
    return c_string(bytes.data(), bytes.size());
}

// A monolithic sparse VMDK whose capacity is 0 holds a descriptor of extents.
bool holds_descriptor(const std::vector<std::uint8_t>& h) {
    return h.size() >= 44 && std::memcmp(h.data(), "KDMV", 4) == 0 && le64(&h[12]) == 0 && le64(&h[28]) != 0;
}

void vmdk_names(int fd, Names& names) {
    const std::vector<std::uint8_t> h = read_at(fd, 0, 512);
    const bool sparse = h.size() >= 4 && std::memcmp(h.data(), "KDMV", 4) == 0;
    if (!sparse || holds_descriptor(h)) {
        names.has_extents = true;
        names.extents = extent_names(descriptor_text(fd, sparse ? le64(&h[28]) * 512 : 0, kVmdkDescriptorBytes));
    }
    const std::string parent_lines = descriptor_text(fd, sparse ? 512 : 0, kVmdkParentBytes);
    const std::string key = "parentFileNameHint";
    const std::size_t found = parent_lines.find(key);
    if (found == std::string::npos) return;
    names.backing_named = true;
    names.backing_format = "vmdk";
    const std::size_t from = found + key.size() + 2;  // past `="`
    const std::size_t quote = parent_lines.find('"', from);
    if (from > parent_lines.size() || quote == std::string::npos) {
        names.refusal = said(Msg::ParentUnquoted);
        return;
    }
    names.backing = parent_lines.substr(from, quote - from);
}

Names names_in(int fd, const Format& format) {
    Names names;
    const std::string driver = format.driver;
    if (driver == "qcow2") qcow2_names(fd, names);
    else if (driver == "qed") qed_names(fd, names);
    else if (driver == "vmdk") vmdk_names(fd, names);
    return names;
}

// Opens a file the chain names, read-only and only if it is a regular file;
// "" or why not.
std::string open_named(const std::string& path, int& fd, struct stat& st) {
    fd = -1;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        return said(Msg::CannotBeOpened, {error == ENOENT ? said(Msg::NoSuchFile) : files::system_reason(error)});
    }
    if (!S_ISREG(st.st_mode)) return said(Msg::NotRegular);
    // No device or FIFO is opened, even one put in its place meanwhile.
    const files::RegularFile file = files::open_regular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (file.fd < 0 && !file.not_regular) return said(Msg::CannotBeOpened, {files::system_reason(file.error)});
    if (file.fd < 0 || file.info.st_dev != st.st_dev || file.info.st_ino != st.st_ino) {
        if (file.fd >= 0) ::close(file.fd);
        return said(Msg::NotRegular);
    }
    fd = file.fd;
    return "";
}

bool supports_backing(const Format* format) {
    if (format == nullptr) return false;
    const std::string driver = format->driver;
    return driver == "qcow2" || driver == "qed" || driver == "vmdk";
}

// A JSON string: the quote, the backslash and the controls escaped.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

using Seen = std::set<std::pair<dev_t, ino_t>>;

// Opens the file at `path` that a level names `name`, and adds it to the
// chain as `role`; "" or why it is refused (`again` for a file already in it).
std::string add_file(Chain& chain, Seen& seen, const std::string& path, const std::string& name, const char* role,
                     const char* again) {
    File file{-1, path, name, {0, 0, role}};
    struct stat st {};
    const std::string why = open_named(path, file.fd, st);
    if (!why.empty()) return why;
    file.identity = {st.st_dev, st.st_ino, role};
    chain.files.push_back(std::move(file));
    return seen.insert({st.st_dev, st.st_ino}).second ? "" : again;
}

}  // namespace

Chain::~Chain() {
    for (const File& f : files)
        if (f.fd >= 0) ::close(f.fd);
}

void inspect(int fd, const std::string& path, const Format& format, Chain& chain) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        chain.refusal = said(Msg::NotExamined);
        return;
    }
    chain.files.push_back(File{-1, path, path, {st.st_dev, st.st_ino, "image"}});
    Seen seen{{st.st_dev, st.st_ino}};
    const Format* level_format = &format;
    for (int level = 0;; ++level) {
        const std::size_t index = chain.files.size() - 1;
        const File& file = chain.files[index];
        const int level_fd = file.fd >= 0 ? file.fd : fd;
        const std::string folder = folder_of(file.path);
        const std::string who = level == 0 ? said(Msg::It) : said(Msg::ItsBackingFile, {text::quoted(file.named)});
        chain.levels.push_back(Level{index, level_format, last_part(file.path), {}, {}});
        if (level_format == nullptr) return;  // raw: the chain ends
        const Names names = names_in(level_fd, *level_format);
        if (!names.refusal.empty()) {
            chain.refusal = level == 0 ? names.refusal : said(Msg::WhoSays, {who, names.refusal});
            return;
        }
        if (names.data_file) {
            chain.refusal = names.data_file_name.empty()
                                ? said(Msg::KeepsData, {who})
                                : said(Msg::KeepsDataIn, {who, text::quoted(names.data_file_name)});
            return;
        }
        for (const std::string& name : names.extents) {
            const std::string named = said(Msg::NamesExtent, {who, text::quoted(name)});
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                chain.refusal = said(Msg::NamedWhy, {named, message(Msg::NotInOwnFolder)});
                return;
            }
            const std::string why = add_file(chain, seen, folder + name, name, "extent", message(Msg::FileOfChain).data());
            if (!why.empty()) {
                chain.refusal = said(Msg::NamedWhy, {named, why});
                return;
            }
            if (holds_descriptor(read_at(chain.files.back().fd, 0, 512))) {
                chain.refusal = said(Msg::NamedWhy, {named, message(Msg::OwnDescriptor)});
                return;
            }
            chain.levels.back().extents.push_back(chain.files.size() - 1);
            chain.levels.back().extent_names.push_back(name);
        }
        if (names.has_extents) chain.levels.back().name = last_part(chain.files[index].path);
        if (!names.backing_named || names.backing.empty()) return;
        const std::string named = said(Msg::NamesBackingFile, {who, text::quoted(names.backing)});
        if (names_a_protocol(names.backing)) {
            chain.refusal = said(Msg::NamedWhy, {named, message(Msg::NotLocal)});
            return;
        }
        if (level == kMostBackingFiles) {
            chain.refusal = said(Msg::ChainTooLong, {std::to_string(kMostBackingFiles)});
            return;
        }
        const Format* below = nullptr;
        if (!names.backing_format.empty() && names.backing_format != "raw") {
            below = format_named(names.backing_format.c_str());
            if (below == nullptr) {
                chain.refusal = said(Msg::UnreadFormat, {named, text::quoted(names.backing_format)});
                return;
            }
        }
        const std::string why = add_file(chain, seen, names.backing[0] == '/' ? names.backing : folder + names.backing,
                                         names.backing, "backing file", message(Msg::LeadsBack).data());
        if (!why.empty()) {
            chain.refusal = said(Msg::NamedWhy, {named, why});
            return;
        }
        if (names.backing_format.empty()) {
            const std::vector<std::uint8_t> head = read_at(chain.files.back().fd, 0, 512);
            below = format_of(head.data(), head.size());
        }
        level_format = below;
    }
}

std::string json_of(const Chain& chain, int first_fd, const std::string& room, bool force_share) {
    std::string json;
    for (std::size_t l = chain.levels.size(); l-- > 0;) {
        const Level& level = chain.levels[l];
        const std::string file = level.extents.empty()
                                     ? "/dev/fd/" + std::to_string(first_fd + static_cast<int>(level.file))
                                     : room + "/" + std::to_string(l) + "/" + level.name;
        std::string node = "{\"driver\":\"" + std::string(level.format != nullptr ? level.format->driver : "raw") +
                           "\",\"file\":{\"driver\":\"file\",\"filename\":" + json_string(file) + "}";
        if (l > 0) node += ",\"read-only\":true";
        if (force_share) node += ",\"force-share\":true";
        if (supports_backing(level.format)) node += ",\"backing\":" + (json.empty() ? std::string("null") : json);
        json = node + "}";
    }
    return "json:" + json;
}

std::vector<std::pair<std::string, std::string>> link_names(const Chain& chain, int first_fd) {
    std::vector<std::pair<std::string, std::string>> links;
    for (std::size_t l = 0; l < chain.levels.size(); ++l) {
        const Level& level = chain.levels[l];
        if (level.extents.empty()) continue;
        const std::string folder = std::to_string(l) + "/";
        links.emplace_back(folder, "");  // the folder itself
        links.emplace_back(folder + level.name, "/dev/fd/" + std::to_string(first_fd + static_cast<int>(level.file)));
        for (std::size_t e = 0; e < level.extents.size(); ++e)
            links.emplace_back(folder + level.extent_names[e],
                               "/dev/fd/" + std::to_string(first_fd + static_cast<int>(level.extents[e])));
    }
    return links;
}

}  // namespace nbd::chain
