// --undo: each save stepped back in turn, refused when the colors changed
// since, and saves that change nothing or were cut short.
#include "cli_fixture.h"

namespace {

// The file's ten items now.
themes::ItemAttrs items_of(const std::vector<std::uint8_t>& bytes, int build = 1) {
    themes::ItemAttrs attrs{};
    // An item's index leads through color_items to its element, and the element and build together
    // give the byte's offset in the file.
    for (int i = 0; i < 10; ++i) attrs[i] = bytes[sampletarn::color_offset(build, colorblock::color_items[i].element)];
    return attrs;
}

TEST_F(Cli, EachUndoStepsBackOneSaveUntilThereIsNothingToUndo) {
    const std::string tarn = canonical("TARN.EXE");
    write_text("a.theme", "Text area = Yellow on Red\n");
    write_text("b.theme", "Text area = White on Blue\nBox borders = Black on Cyan\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    const auto after_a = tarn_bytes();
    ASSERT_EQ(next({"--apply", path("b.theme")}).status, 0);
    // Had the second save changed nothing, the first undo below would prove nothing.
    ASSERT_NE(tarn_bytes(), after_a);

    CliRun r = next({"--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tarn_bytes(), after_a) << "back one save";
    // The three undos name the file in three ways: by default, by its path and by its folder. The
    // last one's message still gives the canonical path.
    r = next({"--undo", path("TARN.EXE")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tarn_bytes(), original_) << "back to the original";
    r = next({"--undo", dir_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "huemark: " + tarn + ": nothing to undo\n");
    EXPECT_EQ(tarn_bytes(), original_);

    // The history names both saves, newest first, with the undos.
    r = next({"--history"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Times differ from run to run, so each is replaced by T before the comparison.
    const std::regex time("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    // Text area went from Yellow on Blue to Yellow on Red and then to White on Blue, and each undo
    // lists its save's change with the sides swapped. Only changed items appear, so the first save
    // has no line for Box borders. The refused third undo adds no entry.
    EXPECT_EQ(std::regex_replace(r.out, time, "T"),
              "T  undo of the save of T\n"
              "    Text area: Yellow on Red -> Yellow on Blue\n"
              "T  undo of the save of T\n"
              "    Text area: White on Blue -> Yellow on Red\n"
              "    Box borders: Black on Cyan -> Light Cyan on Blue blink\n"
              "T  save, undone T\n"
              "    Text area: Yellow on Red -> White on Blue\n"
              "    Box borders: Light Cyan on Blue blink -> Black on Cyan\n"
              "T  save, undone T\n"
              "    Text area: Yellow on Blue -> Yellow on Red\n");
}
TEST_F(Cli, AnUndoIsRefusedWhenAnotherProgramChangedTheColorsSince) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    auto bytes = tarn_bytes();
    // The status line is not an item that a.theme sets, so a change outside the save's own items
    // is enough to refuse the undo.
    bytes[sampletarn::color_offset(1, colorblock::color_items[colorblock::kStatusLine].element)] = 0x07;
    sampletarn::write_file(path("TARN.EXE"), bytes);
    const CliRun r = next({"--undo"});
    EXPECT_EQ(r.status, 1);
    // Only the text up to the opening parenthesis is checked; the details after it are left free.
    EXPECT_NE(r.err.find("huemark: " + canonical("TARN.EXE") + ": not undone: it was changed since that save ("),
              std::string::npos)
        << r.err;
    EXPECT_EQ(tarn_bytes(), bytes) << "kept as the other program left it";
}
TEST_F(Cli, TheScreensSaveIsRecordedAndUndoneLikeApply) {
    const CliRun saved = next({}, kBlueAndSave);
    ASSERT_EQ(saved.status, 0) << saved.err << saved.out;
    std::vector<themes::HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), 2u) << "the save, and the record that its block was written";
    EXPECT_EQ(entries[1].kind, themes::HistoryEntry::Done);
    // The shared id is what ties the Done record to the save it completes.
    EXPECT_EQ(entries[1].id, entries[0].id);
    EXPECT_EQ(entries[0].file, canonical("TARN.EXE"));
    EXPECT_EQ(entries[0].build, "R1 standard build");
    EXPECT_EQ(entries[0].before, kSampleAttrs);
    // The recorded colors are compared with those read back from the file, so the history cannot
    // claim a save that the file does not hold.
    EXPECT_EQ(entries[0].after, items_of(tarn_bytes()));
    struct stat st {};
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    // The mask drops the file type bits. The history is readable and writable by its owner alone,
    // and its folder is closed to others too.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path("state/huemark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_);
}
// A save that changes no color writes nothing and records nothing; an
// older history's entry that changed none is stepped over by --undo.
TEST_F(Cli, ASaveThatChangesNoColorWritesNothingAndIsNoStepOfUndo) {
    // What --print gives is itself a theme of the present colors, so applying it asks for no
    // change.
    const std::string own = write_text("own.theme", next({"--print"}).out);
    const CliRun applied = next({"--apply", own});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.err, "huemark: no color changed; nothing written\n");
    EXPECT_EQ(tarn_bytes(), original_);
    EXPECT_FALSE(std::filesystem::exists(path("state/huemark/history")));
    // Y in the screen with nothing changed.
    const CliRun screen = next({}, kExitYes);
    EXPECT_EQ(screen.status, 0);
    // The same notice comes on standard output after a screen run, but on the error stream after
    // --apply.
    EXPECT_EQ(screen.out, "huemark: no color changed; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(path("state/huemark/history")));

    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    const auto after_a = tarn_bytes();
    themes::HistoryEntry same;  // as an older Huemark recorded it
    same.id = "same";
    same.time = "2026-12-24T20:00:00Z";
    same.file = canonical("TARN.EXE");
    // Both sides equal what the file holds now, so an undo that took this entry as its step would
    // succeed and leave a.theme's colors in place.
    same.before = same.after = items_of(after_a);
    // Appending makes this the newest entry. The temporary stream closes at the end of the
    // statement, so the text is on disk before the next run reads it.
    std::ofstream(path("state/huemark/history"), std::ios::app) << themes::format_entry(same);
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tarn_bytes(), original_) << "the save of a.theme taken back";
}
// A save cut short between its entry and its write (killed, a power cut)
// leaves a pending entry with no record after it: it never happened, and
// the saves before it can still be undone.
TEST_F(Cli, ASaveCutShortBeforeItsWriteBlocksNoUndo) {
    write_text("a.theme", "Text area = Yellow on Red\n");
    ASSERT_EQ(next({"--apply", path("a.theme")}).status, 0);
    themes::HistoryEntry cut;
    cut.id = "cut";
    // No Done record with the id "cut" follows, which is what marks the save as never finished.
    cut.pending = true;
    cut.time = "2026-12-25T20:00:00Z";
    cut.file = canonical("TARN.EXE");
    cut.before = items_of(tarn_bytes());
    cut.after = cut.before;
    // One item must differ, or the entry would be passed over as a save without changes and the
    // pending case would go untested. The file itself keeps the colors in before.
    cut.after[colorblock::kStatusLine] = 0x07;
    std::ofstream(path("state/huemark/history"), std::ios::app) << themes::format_entry(cut);
    const CliRun listed = next({"--history"});
    // The newest entry is listed first, so the text up to the first line break is the heading of
    // the cut save.
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
              "2026-12-25T20:00:00Z  save, perhaps not written (the save was cut short)");
    const CliRun undone = next({"--undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    // The original colors show that the undo passed the pending entry and took back the save of
    // a.theme.
    EXPECT_EQ(tarn_bytes(), original_);
}

}  // namespace
