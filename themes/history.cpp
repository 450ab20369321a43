// Reading, appending and bounding the history of saves.
#include "themes/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "colorblock/items.h"
#include "themes/files_internal.h"
#include "themes/library.h"

namespace themes {

namespace {

constexpr std::size_t kReadLimit = 16 * 1024 * 1024;  // of a history grown past reason, the end is read

// A file name on one line: backslash and newline escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

bool starts(std::string_view line, std::string_view word, std::string_view& rest) {
    if (line.substr(0, word.size()) != word) return false;
    rest = line.substr(word.size());
    return true;
}

// The ten items of theme lines; false unless every one is given once.
bool all_items(const std::string& text, ItemAttrs& attrs) {
    Theme theme{};
    if (!parse_theme(text, theme).empty()) return false;
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        if (!theme[i]) return false;
        attrs[i] = *theme[i];
    }
    return true;
}

// The whole of an open file (its last kReadLimit bytes, from a line's start).
bool read_fd(int fd, std::string& text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    off_t from = 0;
    if (static_cast<std::size_t>(st.st_size) > kReadLimit) from = st.st_size - static_cast<off_t>(kReadLimit);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        from += n;
    }
    if (static_cast<std::size_t>(st.st_size) > kReadLimit) {
        const std::size_t line = text.find('\n');
        text.erase(0, line == std::string::npos ? text.size() : line + 1);
    }
    return true;
}

// The history's lock, a file of its own: the history itself is replaced
// when it is rewritten, and a lock on the old one would guard nothing.
// Another Huemark holds it for the moment of an append; one that keeps it
// longer is not waited for.
int take_lock(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = reason(path);
        return -1;
    }
    constexpr int kTries = 200;
    for (int tries = 1;; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || tries == kTries) break;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    why = errno == EWOULDBLOCK ? path + ": another program keeps it locked" : reason(path);
    ::close(fd);
    return -1;
}

}  // namespace

std::string history_path() {
    const std::string dir = state_dir();
    return dir.empty() ? dir : dir + "/history";
}

std::string new_entry_id() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec) + "." + std::to_string(::getpid());
}

std::string time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string format_entry(const HistoryEntry& e, const ItemOrder& order) {
    if (e.kind == HistoryEntry::Failed) return "failed " + e.id + "\nend\n";
    std::string text = e.kind == HistoryEntry::Undo ? "undo " + e.id + " " + e.undoes + "\n" : "save " + e.id + "\n";
    text += "time " + e.time + "\nfile " + escaped(e.file) + "\nbuild " + escaped(e.build) + "\n";
    for (int i : order)
        text += "before " + std::string(colorblock::color_items[i].name) + " = " + attr_words(e.before[i]) + "\n";
    for (int i : order)
        text += "after " + std::string(colorblock::color_items[i].name) + " = " + attr_words(e.after[i]) + "\n";
    return text + "end\n";
}

std::vector<HistoryEntry> parse_history(std::string_view text) {
    std::vector<HistoryEntry> entries;
    HistoryEntry e;
    bool open = false;
    std::string before, after;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) break;  // a line cut short
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        std::string_view rest;
        if (starts(line, "save ", rest) || starts(line, "undo ", rest) || starts(line, "failed ", rest)) {
            e = HistoryEntry{};
            before.clear();
            after.clear();
            e.kind = line[0] == 's' ? HistoryEntry::Save : line[0] == 'u' ? HistoryEntry::Undo : HistoryEntry::Failed;
            const std::size_t gap = rest.find(' ');
            e.id = std::string(rest.substr(0, gap));
            if (e.kind == HistoryEntry::Undo && gap != std::string_view::npos) e.undoes = std::string(rest.substr(gap + 1));
            open = !e.id.empty() && (e.kind != HistoryEntry::Undo || !e.undoes.empty()) &&
                   (e.kind == HistoryEntry::Undo || gap == std::string_view::npos);
            continue;
        }
        if (!open) continue;
        if (line == "end") {
            open = false;
            if (e.kind == HistoryEntry::Failed) {
                entries.push_back(e);
                continue;
            }
            if (!e.time.empty() && !e.file.empty() && all_items(before, e.before) && all_items(after, e.after))
                entries.push_back(e);
        } else if (e.kind == HistoryEntry::Failed) {
            open = false;
        } else if (starts(line, "time ", rest)) {
            e.time = std::string(rest);
        } else if (starts(line, "file ", rest)) {
            e.file = unescaped(rest);
        } else if (starts(line, "build ", rest)) {
            e.build = unescaped(rest);
        } else if (starts(line, "before ", rest)) {
            before += std::string(rest) + "\n";
        } else if (starts(line, "after ", rest)) {
            after += std::string(rest) + "\n";
        } else {
            open = false;  // garbled: the entry is dropped
        }
    }
    return entries;
}

std::string read_history(std::vector<HistoryEntry>& entries) {
    entries.clear();
    const std::string path = history_path();
    if (path.empty()) return "";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "" : reason(path);
    std::string text;
    const bool sound = read_fd(fd, text);
    const std::string why = sound ? "" : reason(path);
    ::close(fd);
    entries = parse_history(text);
    return why;
}

std::string append_history(const HistoryEntry& entry, const ItemOrder& order) {
    const std::string dir = state_dir();
    if (const std::string why = make_private_dirs(dir); !why.empty()) return why;
    const std::string path = dir + "/history";
    std::string why;
    const int lock = take_lock(path + ".lock", why);
    if (lock < 0) return why;
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = reason(path);
        ::close(lock);
        return why;
    }
    std::string text = format_entry(entry, order);
    // After a line cut short, the entry starts on a line of its own.
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        text.insert(0, "\n");
    if (::fchmod(fd, 0600) != 0 || !write_all(fd, text) || ::fsync(fd) != 0) {
        why = reason(path);
    } else {
        std::string whole;
        if (read_fd(fd, whole)) {
            const std::vector<HistoryEntry> entries = parse_history(whole);
            if (entries.size() > kHistoryLimit) {
                std::string kept;
                for (std::size_t i = entries.size() - kHistoryLimit; i < entries.size(); ++i)
                    kept += format_entry(entries[i], order);
                // The entry is in: a rewrite that fails leaves the history long, not short.
                write_file_whole(path, kept, true);
            }
        }
    }
    ::close(fd);
    ::close(lock);
    return why;
}

namespace {

// The ids of entries whose write failed.
std::set<std::string> failed_ids(const std::vector<HistoryEntry>& entries) {
    std::set<std::string> failed;
    for (const HistoryEntry& e : entries)
        if (e.kind == HistoryEntry::Failed) failed.insert(e.id);
    return failed;
}

}  // namespace

const HistoryEntry* latest_undoable(const std::vector<HistoryEntry>& entries, const std::string& file) {
    // A save is gone when it failed or an undo of it went through.
    std::set<std::string> gone = failed_ids(entries);
    const std::set<std::string> failed = gone;
    for (const HistoryEntry& e : entries)
        if (e.kind == HistoryEntry::Undo && !failed.count(e.id)) gone.insert(e.undoes);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->kind == HistoryEntry::Save && it->file == file && !gone.count(it->id)) return &*it;
    return nullptr;
}

std::string describe_history(const std::vector<HistoryEntry>& entries, const std::string& file,
                             const ItemOrder& order) {
    const std::set<std::string> failed = failed_ids(entries);
    std::map<std::string, std::string> undone_at;  // save id -> time of its undo
    std::map<std::string, std::string> time_of;
    for (const HistoryEntry& e : entries) {
        if (e.kind == HistoryEntry::Failed) continue;
        time_of[e.id] = e.time;
        if (e.kind == HistoryEntry::Undo && !failed.count(e.id)) undone_at[e.undoes] = e.time;
    }
    std::string text;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const HistoryEntry& e = *it;
        if (e.kind == HistoryEntry::Failed || e.file != file) continue;
        text += e.time + "  ";
        if (e.kind == HistoryEntry::Undo) {
            const auto of = time_of.find(e.undoes);
            text += "undo of the save of " + (of != time_of.end() ? of->second : std::string("(forgotten)"));
        } else {
            text += "save";
            if (const auto at = undone_at.find(e.id); at != undone_at.end()) text += ", undone " + at->second;
        }
        if (failed.count(e.id)) text += ", not written (the save failed)";
        text += "\n";
        bool any = false;
        for (int i : order) {
            if (e.before[i] == e.after[i]) continue;
            any = true;
            text += "    " + std::string(colorblock::color_items[i].name) + ": " + attr_words(e.before[i]) + " -> " +
                    attr_words(e.after[i]) + "\n";
        }
        if (!any) text += "    no color changed\n";
    }
    return text;
}

}  // namespace themes
