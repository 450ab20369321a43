// The history's text: each entry a paragraph of lines ending in "end",
// its items before and after as theme lines in the main menu's order, and
// the parse that passes over an entry cut short or garbled; then what a
// list of entries tells: the latest save of a file that still stands, and
// the listing of its saves and undos. Pure: no file is touched here; the
// history on disk is history.cpp's.
#include "themes/history.h"
#include "themes/messages.h"

#include <map>
#include <set>

#include "colorblock/items.h"

namespace themes {

namespace {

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

}  // namespace

std::string format_entry(const HistoryEntry& e) {
    if (e.kind == HistoryEntry::Failed) return "failed " + e.id + "\nend\n";
    if (e.kind == HistoryEntry::Done) return "done " + e.id + "\nend\n";
    std::string text = e.kind == HistoryEntry::Undo ? "undo " + e.id + " " + e.undoes + "\n" : "save " + e.id + "\n";
    if (e.pending) text += "pending\n";
    text += "time " + e.time + "\nfile " + escaped(e.file) + "\nbuild " + escaped(e.build) + "\n";
    for (const int i : colorblock::kMenuOrder)
        text += "before " + std::string(colorblock::color_items[i].name) + " = " + attr_words(e.before[i]) + "\n";
    for (const int i : colorblock::kMenuOrder)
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
        if (starts(line, "save ", rest) || starts(line, "undo ", rest) || starts(line, "failed ", rest) ||
            starts(line, "done ", rest)) {
            e = HistoryEntry{};
            before.clear();
            after.clear();
            e.kind = line[0] == 's'   ? HistoryEntry::Save
                     : line[0] == 'u' ? HistoryEntry::Undo
                     : line[0] == 'f' ? HistoryEntry::Failed
                                      : HistoryEntry::Done;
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
            if (e.kind == HistoryEntry::Failed || e.kind == HistoryEntry::Done) {
                entries.push_back(e);
                continue;
            }
            if (!e.time.empty() && !e.file.empty() && all_items(before, e.before) && all_items(after, e.after))
                entries.push_back(e);
        } else if (e.kind == HistoryEntry::Failed || e.kind == HistoryEntry::Done) {
            open = false;
        } else if (line == "pending" && !e.pending && e.time.empty()) {
            e.pending = true;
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

namespace {

// The ids of the entries that a record of this kind settles.
std::set<std::string> records(const std::vector<HistoryEntry>& entries, HistoryEntry::Kind kind) {
    std::set<std::string> ids;
    for (const HistoryEntry& e : entries)
        if (e.kind == kind) ids.insert(e.id);
    return ids;
}

// Whether the write of a save or an undo reached the file, as far as its
// records tell: Written, Failed, or Unknown (pending, and cut short).
enum class Outcome { Written, Failed, Unknown };
Outcome outcome(const HistoryEntry& e, const std::set<std::string>& failed, const std::set<std::string>& done) {
    if (failed.count(e.id)) return Outcome::Failed;
    if (!e.pending || done.count(e.id)) return Outcome::Written;
    return Outcome::Unknown;
}

}  // namespace

const HistoryEntry* latest_undoable(const std::vector<HistoryEntry>& entries, const std::string& file,
                                    const ItemAttrs& now) {
    const std::set<std::string> failed = records(entries, HistoryEntry::Failed);
    const std::set<std::string> done = records(entries, HistoryEntry::Done);
    // From the newest back: `state` is what the file held just after the
    // entry at hand, as far as the history tells; an entry cut short took
    // effect when it is its after (and it changed something).
    ItemAttrs state = now;
    std::set<std::string> undone;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const HistoryEntry& e = *it;
        if ((e.kind != HistoryEntry::Save && e.kind != HistoryEntry::Undo) || e.file != file) continue;
        const Outcome o = outcome(e, failed, done);
        if (o == Outcome::Failed) continue;
        if (o == Outcome::Unknown && (state != e.after || e.after == e.before)) continue;  // never written
        if (e.kind == HistoryEntry::Undo) {
            undone.insert(e.undoes);
        } else if (!undone.count(e.id) && e.before != e.after) {
            return &e;
        }
        state = e.before;
    }
    return nullptr;
}

std::string describe_history(const std::vector<HistoryEntry>& entries, const std::string& file) {
    const std::set<std::string> failed = records(entries, HistoryEntry::Failed);
    const std::set<std::string> done = records(entries, HistoryEntry::Done);
    std::map<std::string, std::string> undone_at;  // save id -> time of its undo
    std::map<std::string, std::string> time_of;
    for (const HistoryEntry& e : entries) {
        if (e.kind != HistoryEntry::Save && e.kind != HistoryEntry::Undo) continue;
        time_of[e.id] = e.time;
        if (e.kind == HistoryEntry::Undo && outcome(e, failed, done) == Outcome::Written) undone_at[e.undoes] = e.time;
    }
    std::string text;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const HistoryEntry& e = *it;
        if ((e.kind != HistoryEntry::Save && e.kind != HistoryEntry::Undo) || e.file != file) continue;
        text += e.time + "  ";
        if (e.kind == HistoryEntry::Undo) {
            const auto of = time_of.find(e.undoes);
            text += "undo of the save of " + (of != time_of.end() ? of->second : std::string("(forgotten)"));
        } else {
            text += "save";
            if (const auto at = undone_at.find(e.id); at != undone_at.end()) text += ", undone " + at->second;
        }
        const Outcome o = outcome(e, failed, done);
        if (o == Outcome::Failed) text += message(Msg::NotWritten);
        if (o == Outcome::Unknown) text += message(Msg::PerhapsNotWritten);
        text += "\n";
        bool any = false;
        for (const int i : colorblock::kMenuOrder) {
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
