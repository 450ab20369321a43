// The user's themes and the folders Huemark keeps files in.
#include "themes/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colorblock/messages.h"
#include "themes/files_internal.h"

namespace themes {

namespace {

constexpr std::size_t kNameLimit = 64;
constexpr std::size_t kAboutLimit = 60;
constexpr const char* kSuffix = ".theme";

// $VAR/huemark, or ~/FALLBACK/huemark. The XDG rules ignore a variable
// that is empty or not absolute.
std::string xdg_dir(const char* var, const char* fallback) {
    const char* base = std::getenv(var);
    if (base != nullptr && base[0] == '/') return std::string(base) + "/huemark";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + fallback + "/huemark";
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The first comment of a theme file, as a few words; "" if it has none.
std::string first_comment(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    char chunk[512];
    struct stat st {};
    ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, chunk, sizeof chunk) : -1;
    ::close(fd);
    std::string text(chunk, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos || text.find_first_not_of(" \t\r\n") != hash) return "";
    std::string about;
    for (std::size_t i = hash + 1; i < text.size() && text[i] != '\n'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (about.size() == kAboutLimit) {
            about += "...";
            break;
        }
        about += static_cast<char>(c);
    }
    const std::size_t first = about.find_first_not_of(' ');
    return first == std::string::npos ? "" : about.substr(first);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void sync_folder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reason(const std::string& what) { return what + ": " + colorblock::system_reason(errno); }

std::string user_theme_dir() {
    const std::string dir = xdg_dir("XDG_DATA_HOME", ".local/share");
    return dir.empty() ? dir : dir + "/themes";
}

std::string state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

bool valid_theme_name(std::string_view name) {
    if (name.empty() || name.size() > kNameLimit || name[0] == '.' || name[0] == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

std::string user_theme_path(const std::string& name) {
    const std::string dir = user_theme_dir();
    return dir.empty() ? dir : dir + "/" + name + kSuffix;
}

Source find_theme(const std::string& given) {
    if (given == "-") return {Source::Stdin, "", nullptr};
    if (exists(given) || given.find('/') != std::string::npos || given.empty()) return {Source::File, given, nullptr};
    if (const std::string mine = user_theme_path(given); !mine.empty() && exists(mine))
        return {Source::User, mine, nullptr};
    if (const BuiltinTheme* builtin = find_builtin(given)) return {Source::Builtin, "", builtin};
    return {Source::Missing, "", nullptr};
}

std::vector<ListedTheme> list_themes() {
    std::vector<ListedTheme> mine;
    const std::string dir = user_theme_dir();
    if (DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str())) {
        const std::size_t suffix = std::strlen(kSuffix);
        while (const dirent* entry = ::readdir(d)) {
            const std::string file = entry->d_name;
            if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, kSuffix) != 0) continue;
            const std::string name = file.substr(0, file.size() - suffix);
            struct stat st {};
            if (!valid_theme_name(name) || ::stat((dir + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            mine.push_back({name, first_comment(dir + "/" + file), true, false});
        }
        ::closedir(d);
    }
    const auto by_name = [](const ListedTheme& a, const ListedTheme& b) { return a.name < b.name; };
    std::sort(mine.begin(), mine.end(), by_name);
    std::vector<ListedTheme> listed = mine;
    std::vector<ListedTheme> builtin;
    for (const BuiltinTheme& t : builtin_themes()) {
        const bool hidden = std::any_of(mine.begin(), mine.end(), [&](const ListedTheme& m) { return m.name == t.name; });
        builtin.push_back({t.name, t.about, false, hidden});
    }
    std::sort(builtin.begin(), builtin.end(), by_name);
    listed.insert(listed.end(), builtin.begin(), builtin.end());
    return listed;
}

std::string make_private_dirs(const std::string& dir) {
    if (dir.empty()) return "no folder for it: neither HOME nor the XDG variable is set";
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return reason(part);
    }
    return private_dir_fault(dir);
}

std::string private_dir_fault(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return reason(dir);
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return reason(dir);
    }
    // Another user who may write in it could plant a link where Huemark writes.
    if (st.st_uid != ::geteuid()) return dir + ": refused: the folder belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return dir + ": refused: others may write in the folder (mode " + mode + ")";
    }
    return "";
}

std::string write_file_whole(const std::string& path, const std::string& text, bool replace, bool* exists_now) {
    if (exists_now != nullptr) *exists_now = false;
    const std::string dir = folder_of(path);
    std::string temp = dir + "/.huemark-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return reason(dir);
    bool sound = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    std::string why = sound ? "" : reason(path);
    if (::close(fd) != 0 && sound) {
        why = reason(path);
        sound = false;
    }
    if (sound && replace && ::rename(temp.c_str(), path.c_str()) != 0) {
        why = reason(path);
        sound = false;
    }
    if (sound && !replace) {
        // link() never replaces: a file made meanwhile under that name is kept.
        if (::link(temp.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST && exists_now != nullptr) *exists_now = true;
            why = reason(path);
            sound = false;
        }
        ::unlink(temp.c_str());
    }
    if (!sound) ::unlink(temp.c_str());
    else sync_folder(dir);
    return why;
}

}  // namespace themes
