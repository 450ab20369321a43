// The built-in themes, themes by name, the folders and the history of saves,
// with HOME and the XDG variables pointed at a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "colorblock/items.h"
#include "colors/palette.h"
#include "themes/builtin.h"
#include "themes/history.h"
#include "themes/library.h"
#include "themes/theme.h"

namespace {

namespace fs = std::filesystem;
using themes::HistoryEntry;
using themes::Source;

const themes::ItemOrder kMenuOrder = {
    colorblock::kBlockedText, colorblock::kErrorMessages, colorblock::kTextArea,
    colorblock::kStatusLine,  colorblock::kCursorLine,    colorblock::kEofLine,
    colorblock::kBoxBorders,  colorblock::kPopupWindows,  colorblock::kMenuItems,
    colorblock::kSelectedMenuItems,
};

void set_env(const char* name, const std::string* value) {
    if (value == nullptr) ::unsetenv(name);
    else ::setenv(name, value->c_str(), 1);
}

class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/huemark-themes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        home_ = dir_ + "/home";
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::chmod(dir_.c_str(), 0700);
        fs::remove_all(dir_);
    }
    std::string write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_, home_;
};

TEST(BuiltinThemes, EachSetsEveryItemAndFactoryIsTheItemsTable) {
    std::set<std::string> names;
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        EXPECT_TRUE(themes::valid_theme_name(t.name)) << t.name;
        EXPECT_TRUE(names.insert(t.name).second) << t.name << " twice";
        themes::Theme theme{};
        const std::string text = themes::builtin_text(t, kMenuOrder);
        ASSERT_TRUE(themes::parse_theme(text, theme).empty()) << t.name;
        for (int i = 0; i < colorblock::kItemCount; ++i) EXPECT_TRUE(theme[i].has_value()) << t.name << ", item " << i;
        EXPECT_EQ(themes::find_builtin(t.name), &t);
    }
    EXPECT_GE(names.size(), 6u);
    themes::Theme factory{};
    ASSERT_TRUE(themes::parse_theme(themes::builtin_text(*themes::find_builtin("factory"), kMenuOrder), factory).empty());
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        const colorblock::ColorItem& item = colorblock::color_items[i];
        EXPECT_EQ(*factory[i], item.default_fore + item.default_back) << item.name;
    }
    EXPECT_EQ(themes::find_builtin("Factory"), nullptr);
}

// Every item's contrast in a built-in theme, as shown on that palette with
// that color vision, with bit 7 read either way.
double lowest_contrast(const themes::BuiltinTheme& t, const screenkit::Palette& palette, screenkit::Vision vision,
                       std::string& where) {
    themes::Theme theme{};
    EXPECT_TRUE(themes::parse_theme(themes::builtin_text(t, kMenuOrder), theme).empty()) << t.name;
    double lowest = 21;
    for (int i = 0; i < colorblock::kItemCount; ++i)
        for (const screenkit::Bit7 bit7 : {screenkit::Bit7::Blink, screenkit::Bit7::Bright}) {
            const screenkit::Shown shown = screenkit::shown_colors(theme[i].value_or(0), palette, bit7, vision);
            const double ratio = screenkit::contrast_ratio(shown.fg, shown.bg);
            if (ratio < lowest) {
                lowest = ratio;
                where = colorblock::color_items[i].name;
            }
        }
    return lowest;
}

TEST(BuiltinThemes, EveryOneButFactoryKeepsEachItemAtThreeToOneOnVga) {
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        if (std::string(t.name) == "factory") continue;
        std::string where;
        EXPECT_GE(lowest_contrast(t, screenkit::vga_palette(), screenkit::Vision::Normal, where), 3.0)
            << t.name << ": " << where;
    }
    // The two made for them hold on the monochrome monitors and under every simulated color vision.
    std::string where;
    for (const std::string_view name : screenkit::kPaletteNames)
        EXPECT_GE(lowest_contrast(*themes::find_builtin("monochrome"), *screenkit::named_palette(name),
                                  screenkit::Vision::Normal, where),
                  3.0)
            << "monochrome on " << name << ": " << where;
    for (const screenkit::Vision v : {screenkit::Vision::Normal, screenkit::Vision::Protanopia,
                                      screenkit::Vision::Deuteranopia, screenkit::Vision::Tritanopia})
        EXPECT_GE(lowest_contrast(*themes::find_builtin("colorblind-safe"), screenkit::vga_palette(), v, where), 3.0)
            << "colorblind-safe, vision " << static_cast<int>(v) << ": " << where;
}

TEST_F(Scratch, AThemeIsAPathStandardInputAUserThemeOrABuiltInOne) {
    const std::string data = dir_ + "/data";
    const std::string mine = write(data + "/huemark/themes/mine.theme", "Text area = 0x1F\n");
    const std::string shadow = write(data + "/huemark/themes/paper.theme", "Text area = 0x1F\n");
    const std::string in_home = write(home_ + "/.local/share/huemark/themes/homely.theme", "Text area = 0x1F\n");
    const std::string here = write(dir_ + "/here.theme", "Text area = 0x1F\n");
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    write(dir_ + "/factory", "Text area = 0x1F\n");  // a file by a built-in's name, in the current folder
    const std::string relative = "relative";
    struct Case {
        const char* what;
        const std::string* xdg;  // XDG_DATA_HOME, or unset
        std::string given;
        Source::Kind kind;
        std::string path;
        const char* builtin;
    } cases[] = {
        {"a path", &data, here, Source::File, here, nullptr},
        {"a file in the current folder, under a built-in's name", &data, "factory", Source::File, "factory", nullptr},
        {"a path that leads nowhere", &data, dir_ + "/nope.theme", Source::File, dir_ + "/nope.theme", nullptr},
        {"standard input", &data, "-", Source::Stdin, "", nullptr},
        {"a user theme", &data, "mine", Source::User, mine, nullptr},
        {"a built-in theme", &data, "high-contrast", Source::Builtin, "", "high-contrast"},
        {"a user theme hides the built-in one", &data, "paper", Source::User, shadow, nullptr},
        {"a name found nowhere", &data, "nothing", Source::Missing, "", nullptr},
        {"a name is matched exactly", &data, "Mine", Source::Missing, "", nullptr},
        {"no XDG_DATA_HOME: under HOME", nullptr, "homely", Source::User, in_home, nullptr},
        {"a relative XDG_DATA_HOME is ignored", &relative, "homely", Source::User, in_home, nullptr},
        {"no XDG_DATA_HOME: the built-in one", nullptr, "paper", Source::Builtin, "", "paper"},
    };
    for (const Case& c : cases) {
        set_env("XDG_DATA_HOME", c.xdg);
        const Source s = themes::find_theme(c.given);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.path, c.path) << c.what;
        EXPECT_EQ(s.builtin, c.builtin ? themes::find_builtin(c.builtin) : nullptr) << c.what;
    }
    // Without HOME or XDG_DATA_HOME, only the built-in themes have names.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(themes::user_theme_dir(), "");
    EXPECT_EQ(themes::find_theme("homely").kind, Source::Missing);
    EXPECT_EQ(themes::find_theme("paper").kind, Source::Builtin);
    ::setenv("HOME", home_.c_str(), 1);
}

TEST_F(Scratch, TheListHasTheUserThemesMarkedThenTheBuiltInOnes) {
    const std::string data = dir_ + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    write(data + "/huemark/themes/zebra.theme", "# stripes, \x1b[31mred\n\nText area = 0x1F\n");
    write(data + "/huemark/themes/paper.theme", "Text area = 0x1F\n");
    write(data + "/huemark/themes/notes.txt", "not a theme\n");
    write(data + "/huemark/themes/.hidden.theme", "Text area = 0x1F\n");
    fs::create_directories(data + "/huemark/themes/folder.theme");
    const auto listed = themes::list_themes();
    std::vector<std::string> names;
    for (const auto& t : listed) names.push_back(t.name + (t.user ? " user" : "") + (t.hidden ? " hidden" : ""));
    std::vector<std::string> want = {"paper user", "zebra user"};
    std::vector<std::string> builtin;
    for (const auto& t : themes::builtin_themes())
        builtin.push_back(std::string(t.name) + (std::string(t.name) == "paper" ? " hidden" : ""));
    std::sort(builtin.begin(), builtin.end());
    want.insert(want.end(), builtin.begin(), builtin.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(listed[1].about, "stripes, [31mred") << "the first comment, without control bytes";
    EXPECT_EQ(listed[0].about, "");
}

TEST_F(Scratch, AFileWrittenWholeReplacesOnlyWhenAskedAndIsPrivate) {
    const std::string folder = dir_ + "/a/b";
    ASSERT_EQ(themes::make_private_dirs(folder), "");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string file = folder + "/t.theme";
    bool exists = true;
    EXPECT_EQ(themes::write_file_whole(file, "one\n", false, &exists), "");
    EXPECT_FALSE(exists);
    EXPECT_NE(themes::write_file_whole(file, "two\n", false, &exists), "");
    EXPECT_TRUE(exists);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\n");
    EXPECT_EQ(themes::write_file_whole(file, "three\n", true, &exists), "");
    std::ifstream again(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "three\n");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "no temporary file is left";
    // Under a plain file, no folder can be made.
    write(dir_ + "/plain", "");
    EXPECT_EQ(themes::make_private_dirs(dir_ + "/plain/sub"), dir_ + "/plain/sub: Not a directory");
}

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

HistoryEntry undo_entry(const std::string& id, const std::string& undoes, std::uint8_t from, std::uint8_t to) {
    HistoryEntry e = entry(id, from, to);
    e.kind = HistoryEntry::Undo;
    e.undoes = undoes;
    return e;
}

HistoryEntry failed_entry(const std::string& id) {
    HistoryEntry e;
    e.kind = HistoryEntry::Failed;
    e.id = id;
    return e;
}

TEST(History, AnEntryReadsBackAsItWasWritten) {
    HistoryEntry e = entry("1.2.3", 0x1E, 0x9F, "/odd\\name\nwith a newline/TARN.EXE");
    e.before[3] = 0x00;
    e.after[9] = 0xFF;
    const HistoryEntry u = undo_entry("4.5.6", "1.2.3", 0x9F, 0x1E);
    const HistoryEntry f = failed_entry("1.2.3");
    const auto back = themes::parse_history(themes::format_entry(e, kMenuOrder) + themes::format_entry(u, kMenuOrder) +
                                            themes::format_entry(f, kMenuOrder));
    ASSERT_EQ(back.size(), 3u);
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
    const std::string one = themes::format_entry(entry("1", 0x07, 0x1F), kMenuOrder);
    const std::string two = themes::format_entry(entry("2", 0x1F, 0x4E), kMenuOrder);
    std::string missing_item = two;
    missing_item.erase(missing_item.find("before Text area"), missing_item.find('\n', missing_item.find("before Text area")) -
                                                                  missing_item.find("before Text area") + 1);
    std::string bad_color = two;
    bad_color.replace(bad_color.find("after Text area = "), 18, "after Text area = Pink ");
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
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const HistoryEntry& e : themes::parse_history(c.text)) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST(History, TheLatestSaveThatStandsIsTheOneToUndo) {
    const HistoryEntry undo_b = undo_entry("u", "b", 0x02, 0x01);
    const HistoryEntry failed_c = failed_entry("c");
    const std::vector<HistoryEntry> entries = {entry("a", 0x00, 0x01), entry("b", 0x01, 0x02),
                                               entry("other", 0x05, 0x06, "/other/TARN.EXE"), undo_b,
                                               entry("c", 0x01, 0x03), failed_c};
    const HistoryEntry* last = themes::latest_undoable(entries, "/t/TARN.EXE");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, "a");
    EXPECT_EQ(themes::latest_undoable(entries, "/other/TARN.EXE")->id, "other");
    EXPECT_EQ(themes::latest_undoable(entries, "/none/TARN.EXE"), nullptr);
    const std::vector<HistoryEntry> all_undone = {entries[1], undo_b};
    EXPECT_EQ(themes::latest_undoable(all_undone, "/t/TARN.EXE"), nullptr);
    // An undo whose own write failed took nothing back.
    const HistoryEntry failed_undo = failed_entry("u");
    const std::vector<HistoryEntry> undo_failed = {entries[1], undo_b, failed_undo};
    ASSERT_NE(themes::latest_undoable(undo_failed, "/t/TARN.EXE"), nullptr);
    EXPECT_EQ(themes::latest_undoable(undo_failed, "/t/TARN.EXE")->id, "b");
}

TEST_F(Scratch, TheHistoryIsPrivateAndKeepsTheLatestThousandEntries) {
    const std::string state = dir_ + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_EQ(themes::append_history(entry("first", 0x07, 0x1F), kMenuOrder), "");
    struct stat st {};
    ASSERT_EQ(::stat((state + "/huemark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Up to the bound, then one more: the oldest goes.
    std::string text;
    for (std::size_t i = 1; i < themes::kHistoryLimit; ++i)
        text += themes::format_entry(entry("e" + std::to_string(i), 0x07, 0x1F), kMenuOrder);
    {
        std::ofstream(themes::history_path(), std::ios::app) << text;
    }
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), themes::kHistoryLimit);
    ASSERT_EQ(themes::append_history(entry("last", 0x1F, 0x4E), kMenuOrder), "");
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), themes::kHistoryLimit);
    EXPECT_EQ(entries.front().id, "e1");
    EXPECT_EQ(entries.back().id, "last");
    ASSERT_EQ(::stat(themes::history_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the rewritten history is private too";
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(state + "/huemark")) files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"history", "history.lock"})) << "no temporary file is left";
}

TEST_F(Scratch, AnEntryAfterALineCutShortStartsOnALineOfItsOwn) {
    const std::string state = dir_ + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    write(state + "/huemark/history", themes::format_entry(entry("a", 0x07, 0x1F), kMenuOrder) + "save b\ntime 20");
    ASSERT_EQ(themes::append_history(entry("c", 0x1F, 0x07), kMenuOrder), "");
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
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F), kMenuOrder), state + "/huemark/history: Is a directory");
    write(dir_ + "/plain", "");
    ::setenv("XDG_STATE_HOME", (dir_ + "/plain").c_str(), 1);
    EXPECT_EQ(themes::append_history(entry("a", 0x07, 0x1F), kMenuOrder), dir_ + "/plain/huemark: Not a directory");
}

}  // namespace
