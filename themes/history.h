// The history of saves, $XDG_STATE_HOME/huemark/history: for each save of a
// TARN.EXE, when, which file, its build, and its ten items before and after,
// as theme lines. Text, one entry a paragraph ending in "end"; an entry cut
// short or garbled is passed over, so a damaged history blocks nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "themes/theme.h"

namespace themes {

constexpr std::size_t kHistoryLimit = 1000;  // entries kept; older ones go at a rewrite

struct HistoryEntry {
    enum Kind { Save, Undo, Failed } kind = Save;
    std::string id;      // unique within the history
    std::string undoes;  // Undo: the id of the save it took back
    std::string time;    // UTC, "2026-12-24T20:01:27Z"
    std::string file;    // the file's absolute path (or IMAGE::PATH)
    std::string build;
    ItemAttrs before{}, after{};
};
// A Failed entry says that the block of save `id` never reached the file.

std::string history_path();  // "" without a state folder

// A fresh id, and the time now, as entries hold them.
std::string new_entry_id();
std::string time_now();

// The entry as the history holds it, items in the order given.
std::string format_entry(const HistoryEntry& entry, const ItemOrder& order);
// Every whole entry of the text, in order.
std::vector<HistoryEntry> parse_history(std::string_view text);

// Reads the history; a missing one is empty. "" or why not.
std::string read_history(std::vector<HistoryEntry>& entries);
// Appends the entry under the history's lock and syncs it; past
// kHistoryLimit entries the file is rewritten with the latest ones. The
// folder is made 0700 and the file 0600. "" or why not.
std::string append_history(const HistoryEntry& entry, const ItemOrder& order);

// The latest save of that file that still stands: neither undone nor failed.
const HistoryEntry* latest_undoable(const std::vector<HistoryEntry>& entries, const std::string& file);
// That file's saves and undos, newest first: the time, what changed, and
// whether it was undone.
std::string describe_history(const std::vector<HistoryEntry>& entries, const std::string& file,
                             const ItemOrder& order);

}  // namespace themes
