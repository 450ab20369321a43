// The history of saves on disk, $XDG_STATE_HOME/huemark/history: read
// within a bound, appended to under its lock (a file of its own) and cut
// back to its latest entries past the limit, and the short records that
// settle a pending entry, made ready before the block is written. Its files
// are never opened through a link and only as regular files. The text of
// the entries is history_text.cpp's.
#include "themes/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/files.h"
#include "themes/files_internal.h"
#include "themes/library.h"
#include "themes/messages.h"

namespace themes {

namespace {

// Opens the file `name` of the state folder open on `folder` (`path` in
// messages): never through a link (another user could have planted one to
// have Huemark write elsewhere), and only a regular file. -1 with why.
int open_state_file(int folder, const char* name, const std::string& path, int flags, std::string& why) {
    const files::RegularFile file = files::open_regular(folder, name, flags | O_NOFOLLOW, 0600);
    if (file.fd >= 0) return file.fd;
    struct stat st {};
    if (file.not_regular)
        why = said(Msg::NotRegular, {path});
    else if (file.error == ELOOP && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        why = said(Msg::SymbolicLink, {path});
    errno = file.error;
    if (why.empty()) why = reason(path);
    return -1;
}

constexpr const char* kHistoryName = "history";
constexpr const char* kLockName = "history.lock";

// Another Huemark holds the history's lock for the moment of an append; one
// that keeps it longer than two seconds is not waited for.
constexpr int kLockTries = 200;

// The history's lock, a file of its own: the history itself is replaced
// when it is rewritten, and a lock on the old one would guard nothing.
int lock_history(int folder, const std::string& path, std::string& why) {
    const int fd = open_state_file(folder, kLockName, path, O_RDWR | O_CREAT, why);
    if (fd < 0) return -1;
    if (files::lock(fd, kLockTries)) return fd;
    why = errno == EWOULDBLOCK ? said(Msg::KeptLocked, {path}) : reason(path);
    ::close(fd);
    return -1;
}

}  // namespace

bool read_bounded(int fd, std::string& text) {
    text.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const bool longer = S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > kHistoryBytes;
    if (longer && ::lseek(fd, st.st_size - static_cast<off_t>(kHistoryBytes), SEEK_SET) < 0) return false;
    // No more than the bound, which a file that grows, or reports no size, would pass.
    if (!files::read_up_to(fd, kHistoryBytes, text)) {
        const int error = errno;
        text.clear();
        errno = error;
        return false;
    }
    // Read from inside a line: it starts at the next. A line cut short at
    // the bound's end is passed over by the parse.
    if (longer) {
        const std::size_t line = text.find('\n');
        text.erase(0, line == std::string::npos ? text.size() : line + 1);
    }
    return true;
}

std::string history_path() {
    const std::string dir = state_dir();
    return dir.empty() ? dir : dir + "/" + kHistoryName;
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

std::string read_history(std::vector<HistoryEntry>& entries) {
    entries.clear();
    const std::string dir = state_dir();
    if (dir.empty()) return "";
    const std::string path = dir + "/" + kHistoryName;
    std::string why;
    const int folder = open_state_folder(nullptr, false, why);
    if (folder < 0) return errno == ENOENT ? "" : why;
    const int fd = open_state_file(folder, kHistoryName, path, O_RDONLY, why);
    const int error = errno;
    ::close(folder);
    if (fd < 0) return error == ENOENT ? "" : why;
    std::string text;
    if (!read_bounded(fd, text)) why = reason(path);
    ::close(fd);
    entries = parse_history(text);
    return why;
}

std::string append_history(const HistoryEntry& entry) {
    std::string why;
    const int folder = open_state_folder(nullptr, true, why);
    if (folder < 0) return why;
    const std::string dir = state_dir();
    const std::string path = dir + "/" + kHistoryName;
    const int lock = lock_history(folder, dir + "/" + kLockName, why);
    if (lock < 0) {
        ::close(folder);
        return why;
    }
    const int fd = open_state_file(folder, kHistoryName, path, O_RDWR | O_APPEND | O_CREAT, why);
    if (fd < 0) {
        ::close(lock);
        ::close(folder);
        return why;
    }
    std::string text = format_entry(entry);
    // After a line cut short, the entry starts on a line of its own.
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        text.insert(0, "\n");
    if (::fchmod(fd, files::kPrivateMode) != 0 || !files::write_all(fd, text) || ::fsync(fd) != 0) {
        why = reason(path);
    } else {
        std::string whole;
        if (::lseek(fd, 0, SEEK_SET) == 0 && read_bounded(fd, whole)) {
            const std::vector<HistoryEntry> entries = parse_history(whole);
            if (entries.size() > kHistoryLimit) {
                std::string kept;
                for (std::size_t i = entries.size() - kHistoryLimit; i < entries.size(); ++i)
                    kept += format_entry(entries[i]);
                // The entry is in: a rewrite that fails leaves the history long, not short.
                files::write_whole_file_at(folder, dir, kHistoryName, kept, files::Put::Replace, files::kPrivateMode);
            }
        }
    }
    ::close(fd);
    ::close(lock);
    ::close(folder);
    return why;
}

SettleRecord::~SettleRecord() {
    if (folder >= 0) ::close(folder);
}

SettleRecord::SettleRecord(SettleRecord&& other) noexcept
    : folder(std::exchange(other.folder, -1)), done(std::move(other.done)), failed(std::move(other.failed)) {}

SettleRecord& SettleRecord::operator=(SettleRecord&& other) noexcept {
    if (this != &other) {
        if (folder >= 0) ::close(folder);
        folder = std::exchange(other.folder, -1);
        done = std::move(other.done);
        failed = std::move(other.failed);
    }
    return *this;
}

SettleRecord settle_record(const std::string& id) {
    SettleRecord record;
    std::string why;
    record.folder = open_state_folder(nullptr, false, why);
    HistoryEntry e;
    e.id = id;
    e.kind = HistoryEntry::Done;
    record.done = format_entry(e);
    e.kind = HistoryEntry::Failed;
    record.failed = format_entry(e);
    return record;
}

void append_settle(const SettleRecord& record, bool written) {
    if (record.folder < 0) return;
    const int lock = files::open_regular(record.folder, kLockName, O_RDWR | O_NOFOLLOW).fd;
    if (lock < 0) return;
    const bool locked = files::lock(lock, kLockTries);
    const files::RegularFile history =
        locked ? files::open_regular(record.folder, kHistoryName, O_WRONLY | O_APPEND | O_NOFOLLOW) : files::RegularFile{};
    const int fd = history.fd;
    const struct stat& st = history.info;
    if (fd >= 0) {
        // After a line cut short, the record starts on a line of its own.
        char last = '\n';
        const bool cut = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
        const std::string& text = written ? record.done : record.failed;
        if ((!cut || ::write(fd, "\n", 1) == 1) && files::write_all(fd, text)) ::fsync(fd);
    }
    if (fd >= 0) ::close(fd);
    ::close(lock);
}

}  // namespace themes
