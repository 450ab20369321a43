// The user's themes and the folders Huemark keeps files in.
#include "themes/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "themes/files_internal.h"
#include "themes/messages.h"

namespace themes {

namespace {

constexpr std::size_t kAboutLimit = 60;
constexpr const char* kSuffix = ".theme";
// Held as a bare pointer and later turned into a std::string, so the text behind it must end in a
// NUL.
constexpr const char* kNoFolder = message(Msg::NoFolder).data();

// Huemark's folder in an XDG base folder; "" without the base folder.
constexpr const char* kOurFolder = "huemark";
// An empty base stays empty, so callers can test the result for "no folder" and never get
// "/huemark" at the root.
std::string ours_in(const std::string& base) { return base.empty() ? base : base + "/" + kOurFolder; }

// Follows links, and any failure of stat counts as absent: a dangling link does not exist here,
// nor does a path that may not be searched.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The first comment of a theme file, as a few words; "" if it has none.
std::string first_comment(const std::string& path) {
    const int fd = files::open_regular(AT_FDCWD, path.c_str(), O_RDONLY).fd;
    if (fd < 0) return "";
    std::string text;
    files::read_up_to(fd, 512, text);
    ::close(fd);
    const std::size_t hash = text.find('#');
    // Only blanks and line ends may come before the '#'; a comment after the first item is not
    // taken as the description.
    if (hash == std::string::npos || text.find_first_not_of(" \t\r\n") != hash) return "";
    std::string about;
    for (std::size_t i = hash + 1; i < text.size() && text[i] != '\n'; ++i) {
        // Unsigned, because where char is signed the bytes from 0x80 up would compare below 0x20
        // and be dropped with the control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // Checked before adding, so exactly 60 bytes stay as they are, and a 61st printable one
        // turns the text into 60 bytes and "...".
        if (about.size() == kAboutLimit) {
            about += "...";
            break;
        }
        about += static_cast<char>(c);
    }
    const std::size_t first = about.find_first_not_of(' ');
    return first == std::string::npos ? "" : about.substr(first);
}

}  // namespace

// Reads errno as it stands, so call it before anything else that may change it, such as close.
std::string reason(const std::string& what) { return said(Msg::SystemWhy, {what, files::system_reason(errno)}); }

std::string user_theme_dir() {
    const std::string dir = ours_in(files::data_home());
    return dir.empty() ? dir : dir + "/themes";
}

std::string state_dir() { return ours_in(files::state_home()); }

bool valid_theme_name(std::string_view name) {
    // Refusing a leading '.' rules out "..", and refusing a leading '-' rules out "-", which
    // find_theme takes as standard input. With no '/' among the allowed characters, a name can't
    // lead out of the themes folder.
    if (name.empty() || name.size() > kThemeNameBytes || name[0] == '.' || name[0] == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

std::string user_theme_path(const std::string& name) {
    const std::string dir = user_theme_dir();
    return dir.empty() ? dir : dir + "/" + name + kSuffix;
}

// The order decides: an existing path wins over a theme of the same name, and a user's theme over
// a built-in one. Anything with a slash is a File even if it doesn't exist, so it is never looked
// up as a name.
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
            // The name must be longer than the suffix: "dusk.theme" gives "dusk", while a file
            // called just ".theme" is passed over.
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
        // A built-in theme whose name the user has taken is still listed, but marked hidden,
        // matching find_theme, which finds the user's first.
        const bool hidden = std::any_of(mine.begin(), mine.end(), [&](const ListedTheme& m) { return m.name == t.name; });
        builtin.push_back({t.name, t.about, false, hidden});
    }
    std::sort(builtin.begin(), builtin.end(), by_name);
    listed.insert(listed.end(), builtin.begin(), builtin.end());
    return listed;
}

std::string make_private_dirs(const std::string& dir) {
    if (dir.empty()) return kNoFolder;
    // Makes each leading part in turn: "/a/b" gives "/a" at 2 and "/a/b" at 4. Starting at 1 steps
    // over the root's slash.
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        // EEXIST also comes back for a plain file or a folder with looser permissions, which mkdir
        // leaves alone; hence the check of the last folder below.
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return reason(part);
    }
    return private_dir_fault(dir);
}

std::string private_dir_fault(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return reason(dir);
    return folder_fault(dir, st);
}

namespace {

// The folder as open_state_folder takes it: -1 with why unless it opened
// and is one to keep files in.
int checked(const files::OpenedFolder& opened, const std::string& dir, std::string& why) {
    if (opened.fd < 0) {
        why = opened.link ? said(Msg::SymbolicLink, {opened.where}) : said(Msg::SystemWhy, {opened.where, files::system_reason(opened.error)});
        errno = opened.link ? ELOOP : opened.error;
        return -1;
    }
    struct stat st {};
    why = ::fstat(opened.fd, &st) != 0 ? reason(dir) : folder_fault(dir, st);
    if (why.empty()) return opened.fd;
    ::close(opened.fd);
    // Set after close, which may change errno. It must not be ENOENT, which read_history takes to
    // mean there is no history yet.
    errno = EPERM;
    return -1;
}

}  // namespace

// Goes down one folder at a time, each opened relative to the descriptor of the one above, so
// renaming a parent midway can't redirect it. The caller closes the result; on failure errno tells
// a missing folder (ENOENT) from a refused one.
int open_state_folder(const char* sub, bool make, std::string& why) {
    const std::string base = files::state_home();
    if (base.empty()) {
        why = kNoFolder;
        errno = ENOENT;
        return -1;
    }
    const files::OpenedFolder above = files::open_folder(base, make);
    // Here checked only words the failure; a base that opens is not itself held to folder_fault,
    // unlike the two folders below it.
    if (above.fd < 0) return checked(above, base, why);
    const std::string dir = ours_in(base);
    const int ours = checked(files::open_folder_in(above.fd, base, kOurFolder, make), dir, why);
    ::close(above.fd);
    if (ours < 0 || sub == nullptr) return ours;
    const int folder = checked(files::open_folder_in(ours, dir, sub, make), dir + "/" + sub, why);
    ::close(ours);
    return folder;
}

// Works on a stat the caller already took, so an open folder is judged by its descriptor and not
// by a second look at its name.
std::string folder_fault(const std::string& dir, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) {
        // No call failed here, so errno is set by hand for reason to read.
        errno = ENOTDIR;
        return reason(dir);
    }
    // Another user who may write in it could plant a link where Huemark writes.
    if (st.st_uid != ::geteuid()) return said(Msg::OtherUsersFolder, {dir});
    // Only write permission counts: 0755 passes, 0775 is refused and shown as "0775".
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return said(Msg::OthersMayWrite, {dir, mode});
    }
    return "";
}

}  // namespace themes
