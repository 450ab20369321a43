// The history of saves: its entries written and read back, garbage and
// entries cut short, the save to undo, and the file on disk (private, bounded,
// never through a link, in a folder no one else may write in), with HOME and
// the XDG variables pointed at a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "themes/history.h"
#include "themes/library.h"
#include "tests/support/scratch.h"
#include "scratch_home.h"

namespace {

namespace fs = std::filesystem;
using themes::HistoryEntry;

// The kind and pending mark stay at their defaults, a save that is not pending. Every item gets
// the same two attributes, so one byte tells what a file held before and after; equal bytes make a
// save that changed no color.
HistoryEntry entry(const std::string& id, std::uint8_t from, std::uint8_t to, const std::string& file = "/t/TARN.EXE") {
    HistoryEntry e;
    e.id = id;
    e.time = "2026-12-24T20:00:00Z";
    e.file = file;
    e.build = "R1 standard build";
    e.before.fill(from);
    e.after.fill(to);
    return e;
}

// The attributes run against those of the save named in undoes: for a save b from 0x01 to 0x02,
// the undo goes from 0x02 to 0x01. The undo has an id of its own, so it can be settled like a
// save.
HistoryEntry undo_entry(const std::string& id, const std::string& undoes, std::uint8_t from, std::uint8_t to) {
    HistoryEntry e = entry(id, from, to);
    e.kind = HistoryEntry::Undo;
    e.undoes = undoes;
    return e;
}

// Such a record only settles another entry: its id is that entry's id, and no file or attributes
// are set. Tests that need the good outcome change the kind to Done.
HistoryEntry failed_entry(const std::string& id) {
    HistoryEntry e;
    e.kind = HistoryEntry::Failed;
    e.id = id;
    return e;
}

TEST(History, AnEntryReadsBackAsItWasWritten) {
    // The backslash and the newline would break a format of one item a line if they were written
    // as they are, so the name must be escaped and come back unchanged.
    HistoryEntry e = entry("1.2.3", 0x1E, 0x9F, "/odd\\name\nwith a newline/TARN.EXE");
    // The two ends of a byte's range, each in one item only, so a value read into the wrong item
    // or the wrong side shows up in the comparisons below.
    e.before[3] = 0x00;
    e.after[9] = 0xFF;
    HistoryEntry u = undo_entry("4.5.6", "1.2.3", 0x9F, 0x1E);
    // Only the undo is marked, which covers the flag both set and unset.
    u.pending = true;
    const HistoryEntry f = failed_entry("1.2.3");
    HistoryEntry d = failed_entry("4.5.6");
    d.kind = HistoryEntry::Done;
    // Joined without separators, as they lie in the file. The parser gives back one element for
    // each entry, settling records included: it does not fold a Failed or Done into the entry it
    // names, which is left to the lookup.
    const auto back = themes::parse_history(themes::format_entry(e) + themes::format_entry(u) +
                                            themes::format_entry(f) + themes::format_entry(d));
    ASSERT_EQ(back.size(), 4u);
    EXPECT_FALSE(back[0].pending);
    EXPECT_TRUE(back[1].pending);
    EXPECT_EQ(back[3].kind, HistoryEntry::Done);
    EXPECT_EQ(back[3].id, "4.5.6");
    EXPECT_EQ(back[0].kind, HistoryEntry::Save);
    EXPECT_EQ(back[0].id, "1.2.3");
    EXPECT_EQ(back[0].file, e.file);
    EXPECT_EQ(back[0].build, e.build);
    EXPECT_EQ(back[0].time, e.time);
    EXPECT_EQ(back[0].before, e.before);
    EXPECT_EQ(back[0].after, e.after);
    EXPECT_EQ(back[1].kind, HistoryEntry::Undo);
    EXPECT_EQ(back[1].undoes, "1.2.3");
    EXPECT_EQ(back[2].kind, HistoryEntry::Failed);
}

TEST(History, GarbageAndAnEntryCutShortArePassedOver) {
    const std::string one = themes::format_entry(entry("1", 0x07, 0x1F));
    const std::string two = themes::format_entry(entry("2", 0x1F, 0x4E));
    // Takes out the whole line: the count runs from the item's name to its newline, plus one for
    // the newline itself. What is left is well formed but one item short.
    std::string missing_item = two;
    missing_item.erase(missing_item.find("before Text area"), missing_item.find('\n', missing_item.find("before Text area")) -
                                                                  missing_item.find("before Text area") + 1);
    // The 18 characters replaced are the key with its " = ", so the old value stays behind the new
    // one on the line. The number has 19 hex digits, 76 bits, more than a 64-bit integer holds;
    // parsing must drop the entry without failing.
    std::string bad_number = two;
    bad_number.replace(bad_number.find("after Text area = "), 18, "after Text area = 0x123456789ABCDEF0123 ");
    std::string bad_color = two;
    bad_color.replace(bad_color.find("after Text area = "), 18, "after Text area = Pink ");
    // A damaged entry costs only itself: the ids are those of the whole entries around it, in file
    // order. An entry counts once its end line has its newline, so a single missing last byte
    // drops it. A new entry starting before the end line drops the one before: entry 1 cut at its
    // first "after " and followed by entry 2 gives only 2.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> ids;
    } cases[] = {
        {"empty", "", {}},
        {"garbage alone", "\x01\x02 nonsense\n\xff\xfe\n", {}},
        {"garbage before and after", "junk\n" + one + "more junk\n" + two + "tail", {"1", "2"}},
        {"cut in the middle of the last entry", one + two.substr(0, two.size() / 2), {"1"}},
        {"cut just before the end line's newline", one + two.substr(0, two.size() - 1), {"1"}},
        {"an entry broken off by the next", one.substr(0, one.find("after ")) + two, {"2"}},
        {"an item missing", one + missing_item, {"1"}},
        {"an unknown color", bad_color + one, {"1"}},
        {"a stray line inside an entry", one.substr(0, 40) + "\nstray\n" + one.substr(40) + two, {"2"}},
        {"binary zeros", std::string(100, '\0') + "\n" + one, {"1"}},
        {"a number past any integer", bad_number + one, {"1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const HistoryEntry& e : themes::parse_history(c.text)) ids.push_back(e.id);
        // Whole lists are compared, so an extra, missing or reordered entry fails as well as a
        // wrong one.
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

// Every item at one attribute: what a file holds in these tests.
themes::ItemAttrs all(std::uint8_t attr) {
    themes::ItemAttrs attrs{};
    attrs.fill(attr);
    return attrs;
}

// Walking back from the end for /t/TARN.EXE at 0x01: c failed, u took b back, "other" belongs to
// another file, so a is left, and its after is 0x01 as the file holds.
TEST(History, TheLatestSaveThatStandsIsTheOneToUndo) {
    const HistoryEntry undo_b = undo_entry("u", "b", 0x02, 0x01);
    const HistoryEntry failed_c = failed_entry("c");
    const std::vector<HistoryEntry> entries = {entry("a", 0x00, 0x01), entry("b", 0x01, 0x02),
                                               entry("other", 0x05, 0x06, "/other/TARN.EXE"), undo_b,
                                               entry("c", 0x01, 0x03), failed_c};
    const HistoryEntry* last = themes::latest_undoable(entries, "/t/TARN.EXE", all(0x01));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, "a");
    // The path alone picks the history: the later entries for /t/TARN.EXE do not hide this one.
    EXPECT_EQ(themes::latest_undoable(entries, "/other/TARN.EXE", all(0x06))->id, "other");
    EXPECT_EQ(themes::latest_undoable(entries, "/none/TARN.EXE", all(0x01)), nullptr);
    // With a gone from the list, b is the only save and it is undone, so nothing is left to undo.
    const std::vector<HistoryEntry> all_undone = {entries[1], undo_b};
    EXPECT_EQ(themes::latest_undoable(all_undone, "/t/TARN.EXE", all(0x01)), nullptr);
    // An undo whose own write failed took nothing back.
    const HistoryEntry failed_undo = failed_entry("u");
    // The record names u, not b: it voids the undo, so b stands again and the file is still at b's
    // after, 0x02.
    const std::vector<HistoryEntry> undo_failed = {entries[1], undo_b, failed_undo};
    ASSERT_NE(themes::latest_undoable(undo_failed, "/t/TARN.EXE", all(0x02)), nullptr);
    EXPECT_EQ(themes::latest_undoable(undo_failed, "/t/TARN.EXE", all(0x02))->id, "b");
}

TEST_F(Scratch, TheHistoryIsPrivateAndKeepsTheLatestThousandEntries) {
    const std::string state = dir_ + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The state folder has not been made by this test, so this first append has to make it, and
    // the modes checked next are those the code itself gives.
    ASSERT_EQ(themes::append_history(entry("first", 0x07, 0x1F)), "");
    struct stat st {};
    ASSERT_EQ(::stat((state + "/huemark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Up to the bound, then one more: the oldest goes.
    std::string text;
    // Starts at 1 because "first" is in the file already: the limit less one added here makes
    // exactly the limit. They are written straight to the file, which spares a locked append for
    // each.
    for (std::size_t i = 1; i < themes::kHistoryLimit; ++i)
        text += themes::format_entry(entry("e" + std::to_string(i), 0x07, 0x1F));
    {
        // The stream is a temporary, closed at the end of the statement, so all the text is in the
        // file before it is read. Append mode keeps "first" at the front.
        std::ofstream(themes::history_path(), std::ios::app) << text;
    }
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), themes::kHistoryLimit);
    // This makes one more than the limit, so "first" is dropped and e1 becomes the oldest.
    ASSERT_EQ(themes::append_history(entry("last", 0x1F, 0x4E)), "");
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), themes::kHistoryLimit);
    EXPECT_EQ(entries.front().id, "e1");
    EXPECT_EQ(entries.back().id, "last");
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the rewritten history is private too";
    std::set<std::string> files;
    // The folder's full listing is compared, so a leftover of any name would fail; the lock file
    // itself is meant to stay between appends.
    for (const auto& f : fs::directory_iterator(state + "/huemark")) files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"history", "history.lock"})) << "no temporary file is left";
}

TEST_F(Scratch, AnEntryAfterALineCutShortStartsOnALineOfItsOwn) {
    const std::string state = dir_ + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // One whole entry, then the start of b with no newline after "time 20".
    write(state + "/huemark/history", themes::format_entry(entry("a", 0x07, 0x1F)) + "save b\ntime 20");
    // Joined to "time 20", the first line of c would be lost and c with it. On a line of its own
    // it starts a new entry, and b, which never reached its end line, is passed over: a and c
    // remain.
    ASSERT_EQ(themes::append_history(entry("c", 0x1F, 0x07)), "");
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "a");
    EXPECT_EQ(entries[1].id, "c");
}

TEST_F(Scratch, AHistoryThatCannotBeWrittenSaysWhy) {
    const std::string state = dir_ + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // Even root cannot open a folder for writing, or make one under a file.
    fs::create_directories(state + "/huemark/history");
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), state + "/huemark/history: is a directory");
    write(dir_ + "/plain", "");
    ::setenv("XDG_STATE_HOME", (dir_ + "/plain").c_str(), 1);
    // The message names the path that is in the way, the plain file, and not the huemark folder
    // that was to be made under it.
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), dir_ + "/plain: not a directory");
}

// A pending entry whose record never came: its write reached the file when
// what followed it is its after. The file holds `now`.
TEST(History, AnEntryCutShortIsTakenAsWrittenOnlyWhenTheFileSaysSo) {
    // Takes its entry by value and returns the marked copy, so an entry passed in keeps its own
    // mark.
    const auto pending = [](HistoryEntry e) {
        e.pending = true;
        return e;
    };
    // Built from a failed record because the two differ only in kind.
    HistoryEntry done_b = failed_entry("b");
    done_b.kind = HistoryEntry::Done;
    const HistoryEntry a = entry("a", 0x00, 0x01);  // an entry of an older history: no pending mark
    const HistoryEntry b = pending(entry("b", 0x01, 0x02));
    // Each row has the file at one attribute. With b pending from 0x01 to 0x02, a file at 0x02
    // shows b was written; at 0x01 or 0x07 it was not, and a is the one to undo. When another save
    // follows, its before decides instead: c starts from 0x01, not 0x02, so b never reached the
    // file. A save whose before equals its after would match the file without having done
    // anything, so it is passed over, pending or not.
    struct Case {
        const char* what;
        std::vector<HistoryEntry> entries;
        std::uint8_t now;
        const char* want;  // the id to undo, or nullptr
    } cases[] = {
        {"cut short before its write: passed over", {a, b}, 0x01, "a"},
        {"cut short after its write", {a, b}, 0x02, "b"},
        // The undo then finds the file is not a's after, and refuses.
        {"cut short, the file changed since by another program", {a, b}, 0x07, "a"},
        {"written", {a, b, done_b}, 0x02, "b"},
        {"failed", {a, b, failed_entry("b")}, 0x01, "a"},
        {"cut short before its write, then a save that went through",
         {a, b, entry("c", 0x01, 0x03)}, 0x03, "c"},
        {"cut short before its write, then a save undone",
         {a, b, entry("c", 0x01, 0x03), undo_entry("u", "c", 0x03, 0x01)}, 0x01, "a"},
        {"an undo cut short before its write takes nothing back",
         {a, pending(undo_entry("u", "a", 0x01, 0x00))}, 0x01, "a"},
        {"an undo cut short after its write took its save back",
         {a, pending(undo_entry("u", "a", 0x01, 0x00))}, 0x00, nullptr},
        {"a save that changed no color is passed over", {a, entry("same", 0x01, 0x01)}, 0x01, "a"},
        {"a pending save that changed no color is passed over", {a, pending(entry("same", 0x01, 0x01))}, 0x01, "a"},
        {"only saves that changed no color", {entry("same", 0x01, 0x01)}, 0x01, nullptr},
    };
    for (const Case& c : cases) {
        const HistoryEntry* last = themes::latest_undoable(c.entries, "/t/TARN.EXE", all(c.now));
        // A null result and a null want both become "none", so they compare as text and a mismatch
        // prints the ids.
        EXPECT_EQ(last ? last->id : "none", c.want ? c.want : "none") << c.what;
    }
    // The listing says which saves may not have been written.
    const std::string listed = themes::describe_history({a, b}, "/t/TARN.EXE");
    EXPECT_EQ(listed.substr(0, listed.find('\n')), "2026-12-24T20:00:00Z  save, perhaps not written (the save was cut short)");
    // Once b has its Done record the doubt goes, and a, which never had a pending mark, is not
    // doubted either.
    EXPECT_EQ(themes::describe_history({a, b, done_b}, "/t/TARN.EXE").find("perhaps"), std::string::npos);
}

// Another user who may write in the state folder could plant a link named
// history: nothing of Huemark's goes through one, and neither the target
// nor its mode changes.
TEST_F(Scratch, TheHistoryAndItsLockAreNeverOpenedThroughALink) {
    const std::string state = dir_ + "/state";
    const std::string folder = state + "/huemark";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string victim = dir_ + "/profile";
    // The target is checked in both states, there and not there: following a link to a missing
    // file would create it, and following one to /dev/zero would give a reader no end.
    struct Case {
        const char* what;
        const char* name;  // in the folder
        std::string target;
        std::string why;  // of append_history
    } cases[] = {
        {"history, to a file", "history", victim, folder + "/history: refused: a symbolic link"},
        {"history, to a file that is not there", "history", dir_ + "/new", folder + "/history: refused: a symbolic link"},
        {"history, to /dev/zero", "history", "/dev/zero", folder + "/history: refused: a symbolic link"},
        {"the lock, to a file", "history.lock", victim, folder + "/history.lock: refused: a symbolic link"},
        {"the lock, to a file that is not there", "history.lock", dir_ + "/new",
         folder + "/history.lock: refused: a symbolic link"},
    };
    for (const Case& c : cases) {
        // Removing the folder removes the planted link, not what it points to, so each row starts
        // with no history and no lock.
        fs::remove_all(folder);
        fs::remove(dir_ + "/new");
        write(victim, "export PATH\n");
        ::chmod(victim.c_str(), 0644);
        // The folder is made properly first, which leaves the link as the only reason to refuse.
        ASSERT_EQ(themes::make_private_dirs(folder), "");
        fs::create_symlink(c.target, folder + "/" + c.name);
        EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), c.why) << c.what;
        EXPECT_EQ(scratch::read_text(victim), "export PATH\n") << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << c.what;
        EXPECT_FALSE(fs::exists(dir_ + "/new")) << c.what << ": the link's target was made";
        // Only the rows that replace the history itself say what a read gives; the lock rows are
        // judged by the append alone.
        if (std::string(c.name) == "history") {
            std::vector<HistoryEntry> entries;
            EXPECT_EQ(themes::read_history(entries), c.why) << c.what;
        }
    }
    // Nor a FIFO, which would hang a reader or swallow the entry.
    fs::remove_all(folder);
    ASSERT_EQ(themes::make_private_dirs(folder), "");
    // Nothing holds the other end, so a plain blocking open would wait here forever. Both calls
    // have to come back with a refusal.
    ASSERT_EQ(::mkfifo((folder + "/history").c_str(), 0600), 0);
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), folder + "/history: refused: not a regular file");
    std::vector<HistoryEntry> entries;
    EXPECT_EQ(themes::read_history(entries), folder + "/history: refused: not a regular file");
}

// The record that settles an entry goes where the entry went, whatever the
// state folder's name leads to by then: a folder renamed away and a link
// planted in its place (in a shared $XDG_STATE_HOME) get nothing. The record
// once went through the name again.
TEST_F(Scratch, TheRecordThatSettlesAnEntryGoesToTheFolderTheEntryWentTo) {
    const std::string state = dir_ + "/state";
    const std::string folder = state + "/huemark";
    const std::string elsewhere = dir_ + "/elsewhere";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), "");
    // Taken while the name still leads to the folder the entry went to; the later append_settle
    // gets only this record and the outcome.
    const themes::SettleRecord record = themes::settle_record("a");
    ASSERT_EQ(::chmod(state.c_str(), 01777), 0);
    fs::rename(folder, state + "/moved");
    fs::create_directories(elsewhere);
    // The planted folder is made to pass every other test: it is the user's own, private, and
    // already has a history and a lock. Only going by the name again could lead the record there.
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
    write(elsewhere + "/history", "");
    write(elsewhere + "/history.lock", "");
    fs::create_directory_symlink(elsewhere, folder);
    // True settles the entry as done, hence the "done a" line looked for in the renamed folder.
    themes::append_settle(record, true);
    const std::string text = scratch::read_text(state + "/moved/history");
    EXPECT_NE(text.find("done a\n"), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(elsewhere + "/history"), 0u);
    std::vector<HistoryEntry> entries;
    // Reading does go by the name, finds a link where the folder should be, and refuses it.
    EXPECT_EQ(themes::read_history(entries), folder + ": refused: a symbolic link");
}

// A folder of another user's, or one others may write in, is refused; one
// that only others may read is the user's to keep files in.
TEST_F(Scratch, AStateOrThemesFolderOthersMayWriteInIsRefused) {
    const std::string state = dir_ + "/state";
    const std::string folder = state + "/huemark";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    // What decides is the write bit of group or others: 0755 has neither and passes, 0720 has the
    // group's and 0702 the others'. The sticky bit in 01777 excuses nothing. An empty why means
    // the folder is accepted; otherwise it is the message after the folder's path.
    struct Case {
        mode_t mode;
        bool others;  // owned by another user
        std::string why;
    } cases[] = {
        {0700, false, ""},
        {0750, false, ""},
        {0755, false, ""},
        {0711, false, ""},
        {0720, false, ": refused: others may write in the folder (mode 0720)"},
        {0702, false, ": refused: others may write in the folder (mode 0702)"},
        {0775, false, ": refused: others may write in the folder (mode 0775)"},
        {0777, false, ": refused: others may write in the folder (mode 0777)"},
        {01777, false, ": refused: others may write in the folder (mode 1777)"},
        {0700, true, ": refused: the folder belongs to another user"},
        {0755, true, ": refused: the folder belongs to another user"},
    };
    for (const Case& c : cases) {
        for (const std::string& dir : {folder, themes::user_theme_dir()}) {
            // The mode is printed in decimal here, so 0720 shows as 464 in a failure.
            const std::string what = dir + " " + std::to_string(c.mode) + (c.others ? " of another user" : "");
            fs::remove_all(state);
            fs::remove_all(dir_ + "/data");
            fs::create_directories(dir);
            // Set explicitly, since the mode of a folder just created depends on the umask.
            ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
            // Only root can give a folder away; others run the rest of the rows.
            if (c.others && ::geteuid() != 0) continue;
            if (c.others) {
                ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0) << what << ": " << std::strerror(errno);
            }
            EXPECT_EQ(themes::make_private_dirs(dir), c.why.empty() ? "" : dir + c.why) << what;
            // The history lives in the state folder only, so the rest does not apply to the themes
            // folder.
            if (dir != folder) continue;
            EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), c.why.empty() ? "" : dir + c.why)
                << what;
            EXPECT_EQ(fs::exists(folder + "/history"), c.why.empty()) << what;
            // A refused folder gets no lock file either: it must be judged before anything is
            // created in it.
            EXPECT_FALSE(!c.why.empty() && fs::exists(folder + "/history.lock")) << what;
            std::vector<HistoryEntry> entries;
            EXPECT_EQ(themes::read_history(entries), c.why.empty() ? "" : dir + c.why) << what;
            // An accepted folder gives back the one entry just appended, a refused one gives none.
            EXPECT_EQ(entries.size(), c.why.empty() ? 1u : 0u) << what;
        }
    }
    // A folder that is a link is judged by the folder it leads to.
    fs::remove_all(state);
    fs::create_directories(folder);
    fs::create_directories(dir_ + "/open");
    ASSERT_EQ(::chmod((dir_ + "/open").c_str(), 01777), 0);
    fs::create_directory_symlink(dir_ + "/open", folder + "/unsaved");
    // The message has the link's path but the mode of the folder behind it. The same link is
    // accepted once that folder is 0700, so a link here is no reason to refuse by itself.
    EXPECT_EQ(themes::make_private_dirs(folder + "/unsaved"),
              folder + "/unsaved: refused: others may write in the folder (mode 1777)");
    ASSERT_EQ(::chmod((dir_ + "/open").c_str(), 0700), 0);
    EXPECT_EQ(themes::make_private_dirs(folder + "/unsaved"), "");

    // The folders Huemark makes are 0700 whatever the umask lets through.
    fs::remove_all(state);
    // With no umask, a folder made with a wider mode would keep it, which the usual umask could
    // hide. The old mask is put back before the checks, as it holds for the whole process.
    const mode_t umask_was = ::umask(0);
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F)), "");
    ::umask(umask_was);
    // Both levels are checked, as the append had to make the parent too; the mask 07777 also
    // catches a stray sticky or set-id bit.
    for (const std::string& made : {state, folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
}

// The bound holds on what is read: a pipe reports no size and may never end.
TEST_F(Scratch, AtMostTheBoundIsReadWhateverTheFileSays) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // With the signal ignored, a write after the reader has closed its end returns an error that
    // ends the writer's loop; otherwise it would end the whole test process.
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    // Needs a thread of its own: a pipe holds far less than is sent, so writes block until the
    // other side reads.
    std::thread writer([fd = ends[1]] {
        const std::string lines(64 * 1024, 'x');
        std::string chunk = lines;
        chunk.back() = '\n';
        // Three times the bound is on offer, so a reader that went on to the end would take too
        // much.
        for (std::size_t sent = 0; sent < 3 * themes::kHistoryBytes;) {
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;  // the reader stopped
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    std::string text;
    const bool read = themes::read_bounded(ends[0], text);
    ::close(ends[0]);
    // The read end must be closed before this: a writer blocked on a full pipe is only released by
    // that, and the join would never return.
    writer.join();
    // Restored only after the writer is done, so none of its writes can meet the default action.
    std::signal(SIGPIPE, old_pipe);
    EXPECT_TRUE(read);
    EXPECT_EQ(text.size(), themes::kHistoryBytes);

    // A file of the bound is read whole; one byte past it, from the first line's end.
    for (const std::size_t size : {themes::kHistoryBytes, themes::kHistoryBytes + 1}) {
        std::string content(size, 'y');
        // The only newline, at index 10, makes a first line of 11 bytes.
        content[10] = '\n';
        const std::string file = write(dir_ + "/big", content);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(themes::read_bounded(fd, text));
        ::close(fd);
        // One byte past the bound, the last kHistoryBytes bytes start at index 1, inside the first
        // line. The rest of that line is dropped up to index 10, so 11 of the kHistoryBytes + 1
        // bytes go and kHistoryBytes - 10 stay. The exact size also shows that text is replaced,
        // not added to, on each call.
        EXPECT_EQ(text.size(), size == themes::kHistoryBytes ? size : themes::kHistoryBytes - 10) << size;
    }
}

}  // namespace
