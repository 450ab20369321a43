// The history of saves: written beside each save, never blocking one when
// it cannot be written or read, refused where others could redirect it, read
// in its older form, and shown by --history with no terminal control.
#include "cli_fixture.h"

namespace {

TEST_F(Cli, AHistoryThatCannotBeWrittenLetsTheSaveGoAheadAndSaysSo) {
    std::filesystem::create_directories(path("state/huemark/history"));  // a folder: no file can be opened there
    write_text("a.theme", "Text area = Yellow on Red\n");
    const CliRun r = next({"--apply", path("a.theme")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "huemark: the history could not be written (" + path("state/huemark/history") +
                         ": is a directory); this save cannot be undone\n");
    themes::ItemAttrs want = kSampleAttrs;
    want[colorblock::kTextArea] = 0x4E;
    EXPECT_EQ(tarn_bytes(), with_items(original_, want, 1));
    // The screen's save says it too, once the terminal is back.
    rerun_setup();
    const CliRun screen = next({}, kBlueAndSave);
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.out, "huemark: the history could not be written (" + path("state/huemark/history") +
                              ": is a directory); this save cannot be undone\n");
}
TEST_F(Cli, AGarbledOrCutHistoryNeverBlocksASaveOrItsUndo) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    const std::string garbage = std::string(1, '\0') + "\xff garbage\nsave 1\ntime 2026";
    for (const std::string& junk : {garbage, std::string("save 1\nbefore Te")}) {
        rerun_setup();
        write_text("state/huemark/history", junk);
        const CliRun applied = next({"--apply", path("a.theme")});
        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_EQ(applied.err, "");
        const CliRun undone = next({"--undo"});
        EXPECT_EQ(undone.status, 0) << undone.err;
        EXPECT_EQ(tarn_bytes(), original_);
        std::filesystem::remove_all(path("state"));
    }
}
// Another user who may write in the state folder could plant a link there:
// the history is refused in one line, and the save goes ahead without it.
// In a folder others may write in ($XDG_STATE_HOME in a shared /tmp), the
// state folder itself planted as a link is not followed either: the history
// and its lock were once written where the link led.
TEST_F(Cli, AHistoryThatOthersCouldRedirectIsRefusedAndTheSaveStillGoesAhead) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    themes::ItemAttrs want = kSampleAttrs;
    want[colorblock::kTextArea] = 0x4E;
    const std::string folder = path("state/huemark");
    // A folder of the user's, as a link planted by another would name.
    static const auto plant_folder = [](const std::string& f, mode_t shared) {
        const std::string state = f.substr(0, f.rfind('/'));
        std::filesystem::remove_all(f);
        ASSERT_EQ(::chmod(state.c_str(), shared), 0);
        std::filesystem::create_directory_symlink(state + "/../elsewhere", f);
    };
    struct Case {
        const char* what;
        void (*plant)(const std::string& folder, const std::string& victim);
        std::string why;
    } cases[] = {
        {"the state folder a link, in a sticky folder anyone may write in",
         [](const std::string& f, const std::string&) { plant_folder(f, 01777); }, folder + ": refused: a symbolic link"},
        {"the state folder a link, in a folder anyone may write in",
         [](const std::string& f, const std::string&) { plant_folder(f, 0777); }, folder + ": refused: a symbolic link"},
        {"the state folder a link, in a folder its group may write in",
         [](const std::string& f, const std::string&) { plant_folder(f, 0770); }, folder + ": refused: a symbolic link"},
        {"a folder anyone may write in",
         [](const std::string& f, const std::string&) { ASSERT_EQ(::chmod(f.c_str(), 0777), 0); },
         folder + ": refused: others may write in the folder (mode 0777)"},
        {"the history a link to another file",
         [](const std::string& f, const std::string& v) { std::filesystem::create_symlink(v, f + "/history"); },
         folder + "/history: refused: a symbolic link"},
        {"the lock a link to another file",
         [](const std::string& f, const std::string& v) { std::filesystem::create_symlink(v, f + "/history.lock"); },
         folder + "/history.lock: refused: a symbolic link"},
    };
    const std::string elsewhere = path("elsewhere");
    for (const Case& c : cases) {
        rerun_setup();
        std::filesystem::remove_all(path("state"));
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(elsewhere);
        ::chmod(path("state").c_str(), 0700);
        ::chmod(folder.c_str(), 0700);
        ::chmod(elsewhere.c_str(), 0700);
        const std::string victim = write_text("profile", "export PATH\n");
        c.plant(folder, victim);
        const CliRun r = next({"--apply", path("a.theme")});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "huemark: the history could not be written (" + c.why + "); this save cannot be undone\n")
            << c.what;
        EXPECT_EQ(tarn_bytes(), with_items(original_, want, 1)) << c.what;
        EXPECT_EQ(read_text(victim), "export PATH\n") << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder + "/history") && !std::filesystem::is_symlink(folder + "/history"))
            << c.what << ": a history was written";
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what << ": written where the link led";
        if (std::filesystem::is_symlink(folder)) {
            // Nor is a history read through it, nor the colors of a refused save kept there.
            write_text("elsewhere/history", "");
            const CliRun listed = next({"--history"});
            EXPECT_EQ(listed.status, 1) << c.what;
            EXPECT_EQ(listed.err, "huemark: the history cannot be read: " + c.why + "\n") << c.what;
            std::filesystem::remove(elsewhere + "/history");
            // A DOS program of no build Huemark knows: the save is refused, the colors kept.
            const CliRun refused = next({"--apply", path("a.theme"), write_text("OTHER.EXE", "MZ, of no build of Tarn")});
            EXPECT_EQ(refused.status, 1) << c.what;
            EXPECT_NE(refused.err.find("Your colors could not be kept: " + c.why + "\n"), std::string::npos)
                << c.what << ": " << refused.err;
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what << ": colors kept where the link led";
        }
    }
    // A link of the user's own, in a folder only the user may write in, is followed as before.
    rerun_setup();
    std::filesystem::remove_all(path("state"));
    std::filesystem::create_directories(path("state"));
    ::chmod(path("state").c_str(), 0700);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    const CliRun own = next({"--apply", path("a.theme")});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.err, "");
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/history"));
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    // A refused save keeps its colors in no such folder either, and --save-as writes in none.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    write_text("state/huemark/history", "");
    write_tarn(sampletarn::Options{sampletarn::kUnknownBuild}, "unknown.exe");  // its save is refused
    const CliRun refused = next({"--apply", path("a.theme"), path("unknown.exe")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Your colors could not be kept: " + folder +
                               ": refused: others may write in the folder (mode 0777)\n"),
              std::string::npos)
        << refused.err;
    std::filesystem::create_directories(path("data/huemark/themes"));
    ASSERT_EQ(::chmod(path("data/huemark/themes").c_str(), 0777), 0);
    const CliRun kept = next({"--print", "--save-as", "mine"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "huemark: mine: not saved: " + path("data/huemark/themes") +
                            ": refused: others may write in the folder (mode 0777)\n");
    EXPECT_FALSE(std::filesystem::exists(path("data/huemark/themes/mine.theme")));
    // Nor is such a history read.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const CliRun undo = next({"--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "huemark: the history cannot be read: " + folder +
                            ": refused: others may write in the folder (mode 0777)\n");
}
// A history entry's fields are the file's say, whoever wrote it: each is
// printed through the filter that names go through.
TEST_F(Cli, NoFieldOfTheHistoryReachesTheTerminalRaw) {
    const std::string raw = "2026\x1B]0;owned\x07\x1B[2J\xC2\x9B" "2J\x9B";
    themes::HistoryEntry e;
    e.id = "1";
    e.time = raw;
    e.file = canonical("TARN.EXE");
    e.build = "R1\x1B[31m";
    e.before = kSampleAttrs;
    e.after = kSampleAttrs;
    e.after[colorblock::kTextArea] = 0x4E;  // what the file does not hold: the undo is refused
    write_text("state/huemark/history", themes::format_entry(e));
    ::chmod(path("state").c_str(), 0700);
    ::chmod(path("state/huemark").c_str(), 0700);
    const std::string safe = "2026?]0;owned??[2J?2J?";
    const CliRun listed = next({"--history"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), safe + "  save");
    for (const char* bad : {"\x1B", "\x07", "\xC2\x9B", "\x9B"})
        EXPECT_EQ(listed.out.find(bad), std::string::npos) << listed.out;
    const CliRun undo = next({"--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "huemark: " + canonical("TARN.EXE") + ": not undone: it was changed since that save (" + safe + ")\n");
    EXPECT_EQ(tarn_bytes(), original_);
}
// A history as the Huemark before the done records wrote it: entries with
// no pending mark stand unless a failed record follows.
TEST_F(Cli, AnOlderHistoryIsReadAsItWasMeant) {
    const std::string items =
        " = White on Magenta\n@ Error messages = White on Red\n@ Text area = Yellow on Blue\n"
        "@ Status line = Black on Light Gray\n@ Cursor line = Light Green on Blue\n"
        "@ EOF line/indicator = Dark Gray on Black\n@ Box borders = Light Cyan on Blue blink\n"
        "@ Popup windows = White on Cyan\n@ Menu items = White on Blue\n@ Selected menu items = Yellow on Red\n";
    const auto lines = [&](const std::string& word, const char* text_area) {
        std::string out = word + " Blocked text" + std::regex_replace(items, std::regex("@"), word);
        return std::regex_replace(out, std::regex("Text area = Yellow on Blue"), std::string("Text area = ") + text_area);
    };
    const std::string head = "time 2026-12-24T20:00:00Z\nfile " + canonical("TARN.EXE") + "\nbuild R1 standard build\n";
    write_text("state/huemark/history",
               "save 1.1.1\n" + head + lines("before", "Yellow on Blue") + lines("after", "Yellow on Red") + "end\n" +
                   "save 2.2.2\n" + head + lines("before", "Yellow on Red") + lines("after", "White on Red") + "end\n" +
                   "failed 2.2.2\nend\n");
    ::chmod(path("state").c_str(), 0700);
    ::chmod(path("state/huemark").c_str(), 0700);
    themes::ItemAttrs saved = kSampleAttrs;
    saved[colorblock::kTextArea] = 0x4E;  // Yellow on Red: what the first save wrote
    sampletarn::write_file(path("TARN.EXE"), with_items(original_, saved, 1));
    const CliRun listed = next({"--history"});
    EXPECT_EQ(listed.out,
              "2026-12-24T20:00:00Z  save, not written (the save failed)\n"
              "    Text area: Yellow on Red -> White on Red\n"
              "2026-12-24T20:00:00Z  save\n"
              "    Text area: Yellow on Blue -> Yellow on Red\n");
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_);
}

}  // namespace
