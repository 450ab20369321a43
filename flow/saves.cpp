// Every save goes through here: it is recorded in the history first, and
// colors that could not be saved are kept as a theme, so no work is lost.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/files.h"
#include "base/text.h"
#include "colorblock/colorblock.h"
#include "colorblock/messages.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "themes/history.h"
#include "themes/library.h"

namespace flow {

std::string undoing;
std::string recorded_save;

namespace {

constexpr int kUnsavedTries = 100;  // names tried in one second

// The record that settles the entry of the save under way.
themes::SettleRecord settle;

// The entry goes in before the block is written, pending; a record of how
// the write went follows it, made ready with the entry.
void record_step(colorblock::SaveStep step) {
    if (step != colorblock::SaveStep::Writing) {
        if (!recorded_save.empty()) themes::append_settle(settle, step == colorblock::SaveStep::Written);
        return;
    }
    themes::HistoryEntry entry;
    entry.kind = undoing.empty() ? themes::HistoryEntry::Save : themes::HistoryEntry::Undo;
    entry.pending = true;
    entry.id = themes::new_entry_id();
    entry.undoes = undoing;
    entry.time = themes::time_now();
    entry.file = edited_file;
    entry.build = build_label();
    for (int i = 0; i < colorblock::kItemCount; ++i) entry.before[i] = colorblock::attr_on_disk(i);
    entry.after = item_attrs();
    const std::string why = themes::append_history(entry);
    if (why.empty()) {
        recorded_save = entry.id;
        settle = themes::settle_record(entry.id);
        return;
    }
    recorded_save.clear();
    const std::string line = "huemark: the history could not be written (" + text::shown(why) + "); this save cannot be undone\n";
    colorblock::say(line.c_str());
}

// A name for the kept theme from the file's base name: bytes that would
// need quoting in a shell become '_'.
std::string base_name_for(const std::string& path) {
    std::string base = path.substr(path.rfind('/') + 1);
    for (char& c : base)
        if (!themes::valid_theme_name(std::string(1, c)) && c != '.') c = '_';
    return base.empty() || base[0] == '.' ? "_" + base : base;
}

void keep_unsaved_colors() {
    const std::string dir = themes::state_dir() + "/unsaved";
    std::string why;
    const int folder = themes::open_state_folder("unsaved", true, why);
    std::string kept;
    if (folder >= 0) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        const std::string stem = base_name_for(edited_file) + "-" + stamp;
        const std::string theme = "# Huemark: the colors that could not be saved into " + text::shown(edited_file) +
                                  " at " + themes::time_now() + "\n" +
                                  themes::format_theme(item_attrs());
        for (int n = 1; n <= kUnsavedTries; ++n) {
            const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".theme";
            const files::WriteResult written =
                files::write_whole_file_at(folder, dir, name, theme, files::Put::Keep, files::kPrivateMode);
            why = written.why();
            if (written.written()) kept = dir + "/" + name;
            if (!written.exists) break;
        }
        ::close(folder);
    }
    // A retry is offered only where one can work: not where the file as it
    // is can never be saved (its build unknown, its color block short).
    const std::string line = kept.empty()                  ? "Your colors could not be kept: " + text::shown(why) + "\n"
                             : colorblock::save_incurable ? "Your colors are kept in " + text::shell_word(kept) + "\n"
                                                          : "Your colors are kept; to write them later: huemark --apply " +
                                                                text::shell_word(kept) + " " + text::shell_word(edited_file) + "\n";
    colorblock::say(line.c_str());
}

}  // namespace

themes::ItemAttrs item_attrs() {
    themes::ItemAttrs attrs{};
    for (int i = 0; i < colorblock::kItemCount; ++i) attrs[i] = colorblock::attr_of(colorblock::color_items[i]);
    return attrs;
}

void save_colors(bool keep_if_not_saved) {
    recorded_save.clear();
    // The colors the file has already: nothing to write, nothing to record.
    themes::ItemAttrs on_disk{};
    for (int i = 0; i < colorblock::kItemCount; ++i) on_disk[i] = colorblock::attr_on_disk(i);
    if (colorblock::block_unusable() == nullptr && item_attrs() == on_disk) {
        colorblock::say("huemark: no color changed; nothing written\n");
        return;
    }
    colorblock::save_step = record_step;
    Save_Colors();
    colorblock::save_step = nullptr;
    if (keep_if_not_saved && !colorblock::saved && colorblock::save_failed) keep_unsaved_colors();
}

}  // namespace flow
