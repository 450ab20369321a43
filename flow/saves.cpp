// Every save goes through here: it is recorded in the history first, and
// colors that could not be saved are kept as a theme, so no work is lost.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "themes/history.h"
#include "themes/library.h"

namespace flow {

namespace {

constexpr int kUnsavedTries = 100;  // names tried in one second

// The entry goes in before the block is written, pending; the record of how
// the write went, made ready with it, follows. Without the entry (the
// history could not be written, which is said), there is nothing to settle.
std::optional<themes::SettleRecord> record_pending(colorblock::Tarn& tarn, const std::string& undoing) {
    themes::HistoryEntry entry;
    entry.kind = undoing.empty() ? themes::HistoryEntry::Save : themes::HistoryEntry::Undo;
    entry.pending = true;
    entry.id = themes::new_entry_id();
    entry.undoes = undoing;
    entry.time = themes::time_now();
    entry.file = tarn.name;
    entry.build = build_label();
    entry.before = attrs_on_disk();
    entry.after = item_attrs();
    const std::string why = themes::append_history(entry);
    if (why.empty()) return themes::settle_record(entry.id);
    const std::string line = said(Msg::HistoryNotWritten, {text::shown(why)});
    tarn.say(line.c_str());
    return std::nullopt;
}

// A name for the kept theme from the file's base name: bytes that would
// need quoting in a shell become '_'.
std::string base_name_for(const std::string& path) {
    std::string base = path.substr(path.rfind('/') + 1);
    for (char& c : base)
        if (!themes::valid_theme_name(std::string(1, c)) && c != '.') c = '_';
    return base.empty() || base[0] == '.' ? "_" + base : base;
}

// The first line of a kept theme, up to its time, for the file of that name.
std::string kept_heading(const std::string& file) {
    return "# Huemark: the colors that could not be saved into " + text::shown(file) + " at ";
}

// Whether a kept file holds these colors for this TARN.EXE: its first line
// names the file and a time (YYYY-MM-DDTHH:MM:SSZ), the rest is the theme.
bool keeps_the_same(int folder, const std::string& name, const std::string& file, const std::string& theme) {
    const std::string heading = kept_heading(file);
    constexpr std::size_t kTimeLength = 20;
    const std::size_t length = heading.size() + kTimeLength + 1 + theme.size();
    // Not followed if a link, never waited on if a FIFO: only a regular file of that length is read.
    const files::RegularFile kept = files::open_regular(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (kept.fd < 0) return false;
    std::string text;
    if (static_cast<std::size_t>(kept.info.st_size) == length) files::read_up_to(kept.fd, length, text);
    ::close(kept.fd);
    if (text.size() != length || text.compare(0, heading.size(), heading) != 0) return false;
    const std::string time = text.substr(heading.size(), kTimeLength);
    return time[4] == '-' && time[10] == 'T' && time[19] == 'Z' && time.find_first_of(" \n") == std::string::npos &&
           text[heading.size() + kTimeLength] == '\n' && text.compare(length - theme.size(), theme.size(), theme) == 0;
}

// A file kept before for the same colors of the same TARN.EXE, so a refusal
// repeated adds no file; "" when there is none. The oldest, by name, if several.
std::string kept_before(int folder, const std::string& dir, const std::string& file, const std::string& theme) {
    const std::string lead = base_name_for(file) + "-";
    const std::string tail = ".theme";
    std::string found;
    const int listed = ::dup(folder);  // closedir closes what it reads
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0) ::close(listed);
        return found;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= lead.size() + tail.size() || name.compare(0, lead.size(), lead) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        if ((found.empty() || dir + "/" + name < found) && keeps_the_same(folder, name, file, theme))
            found = dir + "/" + name;
    }
    ::closedir(entries);
    return found;
}

// `incurable`: the file as it is can never be saved (its build unknown, its
// color block short), so no retry is offered.
void keep_unsaved_colors(colorblock::Tarn& tarn, bool incurable) {
    const std::string& file = tarn.name;
    const std::string dir = themes::state_dir() + "/unsaved";
    std::string why;
    const int folder = themes::open_state_folder("unsaved", true, why);
    std::string kept;
    const std::string colors = themes::format_theme(item_attrs());
    if (folder >= 0) kept = kept_before(folder, dir, file, colors);
    if (folder >= 0 && kept.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        const std::string stem = base_name_for(file) + "-" + stamp;
        const std::string theme = kept_heading(file) + themes::time_now() + "\n" + colors;
        for (int n = 1; n <= kUnsavedTries; ++n) {
            const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".theme";
            const files::WriteResult written =
                files::write_whole_file_at(folder, dir, name, theme, files::Put::Keep, files::kPrivateMode);
            why = written.why();
            if (written.written()) kept = dir + "/" + name;
            if (!written.exists) break;
        }
    }
    if (folder >= 0) ::close(folder);
    // A retry is offered only where one can work.
    const std::string line = kept.empty() ? said(Msg::NotKept, {text::shown(why)})
                             : incurable  ? said(Msg::KeptIn, {text::shell_word(kept)})
                                          : said(Msg::KeptToApply, {text::shell_word(kept), text::shell_word(file)});
    tarn.say(line.c_str());
}

}  // namespace

themes::ItemAttrs item_attrs() {
    themes::ItemAttrs attrs{};
    for (int i = 0; i < colorblock::kItemCount; ++i) attrs[i] = colorblock::attr_of(colorblock::color_items[i]);
    return attrs;
}

themes::ItemAttrs attrs_on_disk() {
    themes::ItemAttrs attrs{};
    for (int i = 0; i < colorblock::kItemCount; ++i) attrs[i] = colorblock::attr_on_disk(i);
    return attrs;
}

void save_colors(colorblock::Tarn& tarn, const std::string& undoing, bool keep_if_not_saved) {
    // The colors the file has already: nothing to write, nothing to record.
    if (colorblock::block_unusable(tarn) == nullptr && item_attrs() == attrs_on_disk()) {
        tarn.say(message(Msg::NothingChanged).data());
        return;
    }
    const colorblock::SaveCheck check = colorblock::check_save(tarn);
    colorblock::SaveOutcome outcome;
    outcome.refusal = check.refusal;
    if (check.ready) {
        const std::optional<themes::SettleRecord> settle = record_pending(tarn, undoing);
        // The signals that end a run wait from the first byte written to the record of how it went.
        std::optional<signals::Held> hold;
        outcome = colorblock::write_save(tarn, hold);
        if (settle) themes::append_settle(*settle, outcome.kind == colorblock::SaveOutcome::Written);
    }
    colorblock::end_save(tarn);
    if (keep_if_not_saved && outcome.kind != colorblock::SaveOutcome::Written)
        keep_unsaved_colors(tarn, outcome.refusal.incurable);
}

}  // namespace flow
