// The built-in themes, themes by name and the private folders, with HOME
// and the XDG variables pointed at a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "colorblock/items.h"
#include "colors/palette.h"
#include "themes/builtin.h"
#include "themes/library.h"
#include "themes/theme.h"
#include "scratch_home.h"

namespace {

namespace fs = std::filesystem;
using themes::Source;

// A null value removes the variable, which is not the same as setting it to an empty string. The
// last argument of setenv lets a later call replace what an earlier one left.
void set_env(const char* name, const std::string* value) {
    if (value == nullptr) ::unsetenv(name);
    else ::setenv(name, value->c_str(), 1);
}

// Looking a name up must give back the very object in the list. The loop takes t by reference for
// that reason: the check compares addresses, and a copy would never match.
TEST(BuiltinThemes, EachSetsEveryItemAndFactoryIsTheItemsTable) {
    std::set<std::string> names;
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        EXPECT_TRUE(themes::valid_theme_name(t.name)) << t.name;
        // insert().second is false when the name is already in the set, so a name used twice is
        // reported here.
        EXPECT_TRUE(names.insert(t.name).second) << t.name << " twice";
        themes::Theme theme{};
        const std::string text = themes::builtin_text(t);
        // An empty error list means success. A theme with errors sets nothing, so going on would
        // only report each item as unset.
        ASSERT_TRUE(themes::parse_theme(text, theme).empty()) << t.name;
        for (int i = 0; i < colorblock::kItemCount; ++i) EXPECT_TRUE(theme[i].has_value()) << t.name << ", item " << i;
        EXPECT_EQ(themes::find_builtin(t.name), &t);
    }
    // Over an empty list the loop above would pass without checking a thing; this floor rules that
    // out.
    EXPECT_GE(names.size(), 6u);
    themes::Theme factory{};
    ASSERT_TRUE(themes::parse_theme(themes::builtin_text(*themes::find_builtin("factory")), factory).empty());
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        const colorblock::ColorItem& item = colorblock::color_items[i];
        // The two halves are added without a shift, so default_back must already stand in the high
        // bits. Item 0 is Yellow on Blue: 0x0E + 0x10 = 0x1E.
        EXPECT_EQ(*factory[i], item.default_fore + item.default_back) << item.name;
    }
    // The lookup minds case: "factory" is found above, "Factory" gives null.
    EXPECT_EQ(themes::find_builtin("Factory"), nullptr);
}

// Turns each parsed theme back into words and compares the whole map at once, so a theme added,
// dropped or renamed fails here too until the table follows.
TEST(BuiltinThemes, EachHoldsItsTenColors) {
    // In menu order; a slip that keeps the contrast (Yellow on Red for
    // Yellow on Blue) still shows here.
    const std::map<std::string, std::string> expected = {
        {"factory", "Yellow on Blue, Yellow on Red, White on Black, Yellow on Cyan, Light Green on Black, "
                    "Light Gray on Light Gray, White on Black, White on Blue, White on Blue, Yellow on Red"},
        {"blue-screen", "Blue on Light Gray, White on Red, Yellow on Blue, Black on Cyan, White on Blue, "
                        "Light Cyan on Blue, White on Blue, White on Black, Black on Cyan, Yellow on Black"},
        {"high-contrast", "Black on Light Gray, Yellow on Red, White on Black, Black on Light Gray, Yellow on Black, "
                          "Light Cyan on Black, White on Black, White on Black, White on Blue, Black on Light Gray"},
        {"monochrome", "Black on Light Gray, White on Black, Light Gray on Black, Black on Light Gray, White on Black, "
                       "Black on Light Gray, Light Gray on Black, White on Black, Light Gray on Black, "
                       "Black on Light Gray"},
        {"colorblind-safe", "Black on Light Gray, Yellow on Blue, White on Blue, Blue on Light Gray, Yellow on Blue, "
                            "Light Gray on Black, Light Cyan on Blue, White on Black, White on Blue, Black on Light Gray"},
        {"green-screen", "Black on Green, Yellow on Black, Light Green on Black, Black on Green, White on Black, "
                         "Green on Black, Green on Black, Light Green on Black, Light Green on Black, Black on Green"},
        {"paper", "White on Blue, White on Red, Black on Light Gray, White on Blue, Blue on Light Gray, "
                  "Dark Gray on Light Gray, Black on Light Gray, Blue on Light Gray, Black on Light Gray, White on Blue"},
    };
    std::map<std::string, std::string> found;
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        themes::Theme theme{};
        ASSERT_TRUE(themes::parse_theme(themes::builtin_text(t), theme).empty()) << t.name;
        std::string colors;
        // kMenuOrder yields item indexes, which are not in item order, so the words line up with
        // the table and not with color_items. An unset item becomes byte 0, Black on Black, and
        // shows up as a difference instead of an empty optional being read.
        for (const int i : colorblock::kMenuOrder) colors += (colors.empty() ? "" : ", ") + themes::attr_words(theme[i].value_or(0));
        found[t.name] = colors;
    }
    EXPECT_EQ(found, expected);
}

// Every item's contrast in a built-in theme, as shown on that palette with
// that color vision, with bit 7 read either way.
double lowest_contrast(const themes::BuiltinTheme& t, const colors::Palette& palette, colors::Vision vision,
                       std::string& where) {
    // ASSERT_TRUE returns without a value, so it can't be used in a function that returns a
    // double. After a failed parse all items are read as 0, Black on Black, whose ratio of 1 fails
    // the caller's check as well.
    themes::Theme theme{};
    EXPECT_TRUE(themes::parse_theme(themes::builtin_text(t), theme).empty()) << t.name;
    // 21 is the highest ratio there is, black against white, so any lesser one replaces it. If
    // none is lower, where keeps what the caller had in it.
    double lowest = 21;
    for (int i = 0; i < colorblock::kItemCount; ++i)
        for (const colors::Bit7 bit7 : {colors::Bit7::Blink, colors::Bit7::Bright}) {
            // With bit 7 set the two readings differ: 0x9B is Light Cyan on blinking Blue, or on
            // steady bright blue. The lower ratio of the two counts.
            const colors::Shown shown = colors::shown_colors(theme[i].value_or(0), palette, bit7, vision);
            const double ratio = colors::contrast_ratio(shown.fg, shown.bg);
            // The strict comparison keeps the first item when several share the lowest ratio.
            if (ratio < lowest) {
                lowest = ratio;
                where = colorblock::color_items[i].name;
            }
        }
    return lowest;
}

TEST(BuiltinThemes, EveryOneButFactoryKeepsEachItemAtThreeToOneOnVga) {
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        // The factory colors can't pass: their EOF line/indicator is Light Gray on Light Gray, a
        // ratio of 1.
        if (std::string(t.name) == "factory") continue;
        std::string where;
        // The ratio is worked out before the message is built, so where already names the worst
        // item when a failure prints it.
        EXPECT_GE(lowest_contrast(t, colors::vga_palette(), colors::Vision::Normal, where), 3.0)
            << t.name << ": " << where;
    }
    // The two made for them hold on the monochrome monitors and under every simulated color vision.
    std::string where;
    for (const std::string_view name : colors::kPaletteNames)
        EXPECT_GE(lowest_contrast(*themes::find_builtin("monochrome"), *colors::named_palette(name),
                                  colors::Vision::Normal, where),
                  3.0)
            << "monochrome on " << name << ": " << where;
    for (const colors::Vision v : {colors::Vision::Normal, colors::Vision::Protanopia,
                                      colors::Vision::Deuteranopia, colors::Vision::Tritanopia})
        EXPECT_GE(lowest_contrast(*themes::find_builtin("colorblind-safe"), colors::vga_palette(), v, where), 3.0)
            << "colorblind-safe, vision " << static_cast<int>(v) << ": " << where;
}

// find_theme says where a theme would come from. The rows set its order: standard input and files
// first, then the user's folder, then the built-in themes.
TEST_F(Scratch, AThemeIsAPathStandardInputAUserThemeOrABuiltInOne) {
    const std::string data = dir_ + "/data";
    const std::string mine = write(data + "/huemark/themes/mine.theme", "Text area = 0x1F\n");
    // Has the name of a built-in theme, so that one row can show the user's file winning and
    // another, with XDG_DATA_HOME unset, the built-in one.
    const std::string shadow = write(data + "/huemark/themes/paper.theme", "Text area = 0x1F\n");
    const std::string in_home = write(home_ + "/.local/share/huemark/themes/homely.theme", "Text area = 0x1F\n");
    const std::string here = write(dir_ + "/here.theme", "Text area = 0x1F\n");
    // The row that gives just "factory" is looked up against the current folder, so this must come
    // before the table is run.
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
        // Set anew for each row, since rows differ in it and find_theme must follow the
        // environment as it is at the call.
        set_env("XDG_DATA_HOME", c.xdg);
        const Source s = themes::find_theme(c.given);
        // A path stays a File even if nothing is there, as with nope.theme, while a bare name
        // found nowhere is Missing.
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.path, c.path) << c.what;
        // Only the Builtin rows expect a pointer, and it must be the list's own object; the other
        // kinds leave it null.
        EXPECT_EQ(s.builtin, c.builtin ? themes::find_builtin(c.builtin) : nullptr) << c.what;
    }
    // Without HOME or XDG_DATA_HOME, only the built-in themes have names.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no folder to name, and the empty string says so.
    EXPECT_EQ(themes::user_theme_dir(), "");
    // The same name was a user theme in the table, through HOME.
    EXPECT_EQ(themes::find_theme("homely").kind, Source::Missing);
    EXPECT_EQ(themes::find_theme("paper").kind, Source::Builtin);
    ::setenv("HOME", home_.c_str(), 1);
}

// Puts files that count and files that don't in one folder, then checks names, marks and order in
// a single comparison.
TEST_F(Scratch, TheListHasTheUserThemesMarkedThenTheBuiltInOnes) {
    const std::string data = dir_ + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The escape byte must go from the description, but the printable "[31m" after it stays.
    write(data + "/huemark/themes/zebra.theme", "# stripes, \x1b[31mred\n\nText area = 0x1F\n");
    write(data + "/huemark/themes/paper.theme", "Text area = 0x1F\n");
    // This and the next two must not be listed: a wrong extension, a leading dot, and a folder
    // that merely ends in .theme.
    write(data + "/huemark/themes/notes.txt", "not a theme\n");
    write(data + "/huemark/themes/.hidden.theme", "Text area = 0x1F\n");
    fs::create_directories(data + "/huemark/themes/folder.theme");
    const auto listed = themes::list_themes();
    std::vector<std::string> names;
    for (const auto& t : listed) names.push_back(t.name + (t.user ? " user" : "") + (t.hidden ? " hidden" : ""));
    // zebra was written first but comes second, so the list is sorted by name and not by age.
    std::vector<std::string> want = {"paper user", "zebra user"};
    std::vector<std::string> builtin;
    for (const auto& t : themes::builtin_themes())
        builtin.push_back(std::string(t.name) + (std::string(t.name) == "paper" ? " hidden" : ""));
    // Sorting with " hidden" already added does no harm, as no other built-in name begins with
    // "paper".
    std::sort(builtin.begin(), builtin.end());
    want.insert(want.end(), builtin.begin(), builtin.end());
    EXPECT_EQ(names, want);
    // Index 1 is zebra, after paper. The "# " is dropped too.
    EXPECT_EQ(listed[1].about, "stripes, [31mred") << "the first comment, without control bytes";
    EXPECT_EQ(listed[0].about, "");
}

// Two missing levels are asked for, so the parent made on the way is checked as well as the folder
// itself.
TEST_F(Scratch, PrivateFoldersAreMadeEach0700AndNotUnderAFile) {
    const std::string folder = dir_ + "/a/b";
    ASSERT_EQ(themes::make_private_dirs(folder), "");
    for (const std::string& made : {dir_ + "/a", folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        // st_mode also holds the file type; the mask leaves just the permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    // Under a plain file, no folder can be made.
    write(dir_ + "/plain", "");
    // The message names the folder asked for, not the plain file that stands in the way.
    EXPECT_EQ(themes::make_private_dirs(dir_ + "/plain/sub"), dir_ + "/plain/sub: not a directory");
}

}  // namespace
