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
// Bytes of the history read at most, whatever its size says: of one grown
// past reason, the end.
constexpr std::size_t kHistoryBytes = 16 * 1024 * 1024;

// A save (or an undo) is entered before its block is written, as pending;
// a short Done or Failed record of its id follows once the write went
// through or did not. A pending entry that neither follows was cut short:
// whether its write reached the file is read from the file itself (see
// latest_undoable). Entries of older histories have no pending mark, and
// stand unless a Failed record says otherwise.
struct HistoryEntry {
    enum Kind { Save, Undo, Failed, Done } kind = Save;
    std::string id;      // unique within the history
    std::string undoes;  // Undo: the id of the save it took back
    std::string time;    // UTC, "2026-12-24T20:01:27Z"
    std::string file;    // the file's absolute path (or IMAGE::PATH)
    std::string build;
    ItemAttrs before{}, after{};
    bool pending = false;  // Save, Undo: a Done or Failed record is to follow
};

std::string history_path();  // "" without a state folder

// A fresh id, and the time now, as entries hold them.
std::string new_entry_id();
std::string time_now();

// The entry as the history holds it, items in the main menu's order.
std::string format_entry(const HistoryEntry& entry);
// Every whole entry of the text, in order.
std::vector<HistoryEntry> parse_history(std::string_view text);

// Reads the history; a missing one is empty. "" or why not: the state
// folder is not private, or the history is a link or not a regular file.
std::string read_history(std::vector<HistoryEntry>& entries);
// Reads an open file into text, kHistoryBytes at most whatever its size
// says: of a longer file its end, from a line's start. False with errno set.
bool read_bounded(int fd, std::string& text);
// Appends the entry under the history's lock and syncs it; past
// kHistoryLimit entries the file is rewritten with the latest ones. The
// folder is made 0700 and the file 0600; neither the history nor its lock
// is opened through a link, nor the folder through one planted in a folder
// others may write in. "" or why not, and nothing is written then.
std::string append_history(const HistoryEntry& entry);

// The record that settles a pending entry, made ready before the block is
// written: appending it allocates nothing, so running out of memory cannot
// end the run between the block's write and its record. It goes to the
// folder the entry went to, held open, whatever its name leads to since.
struct SettleRecord {
    int folder = -1;           // the state folder, open; -1 when there is none
    std::string done, failed;  // the two records as the history holds them

    SettleRecord() = default;
    ~SettleRecord();
    SettleRecord(SettleRecord&& other) noexcept;
    SettleRecord& operator=(SettleRecord&& other) noexcept;
    SettleRecord(const SettleRecord&) = delete;
    SettleRecord& operator=(const SettleRecord&) = delete;
};
SettleRecord settle_record(const std::string& id);
// Appends the record under the lock, and syncs it. A record that cannot be
// written is left out: an undo reads whether the write went through from
// the file itself.
void append_settle(const SettleRecord& record, bool written);

// The latest save of that file that still stands: one that changed a color,
// neither undone nor failed. `now` is what the file holds: a pending entry
// whose record never came is taken as written when what followed it (the
// next entry's before, or now) is its after, and as never written else.
const HistoryEntry* latest_undoable(const std::vector<HistoryEntry>& entries, const std::string& file,
                                    const ItemAttrs& now);
// That file's saves and undos, newest first: the time, what changed (in
// the main menu's order), and whether it was undone. The fields are as the
// history holds them: the caller makes them safe to print.
std::string describe_history(const std::vector<HistoryEntry>& entries, const std::string& file);

}  // namespace themes
