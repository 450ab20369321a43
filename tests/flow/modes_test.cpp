// The runs without the screen: --print (and --save-as), --apply, --check,
// --picture and --list-themes, and the theme kept when the screen's save is
// refused.
#include "cli_fixture.h"

namespace {

// Fields of a tab-separated line.
std::vector<std::string> fields_of(const std::string& line) {
    // Starts with one empty field and opens another at a tab, so empty fields keep their place:
    // "a\t\tb" gives "a", "" and "b". The count of nine fields below relies on that, since a
    // suggestion may be empty.
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == '\t') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// A newline ends a line and starts none, so "a\nb\n" gives two lines and not a third, empty one.
// Blank lines in between are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // Without a closing newline, end is npos and the length is far too large; substr cuts it
        // at the end of the text, and the next statement then ends the loop.
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Printing needs a recognized build, since the build decides where the colors are in the file. The
// refusal has status 1, for a file that will not do, and leaves standard output empty.
TEST_F(Cli, PrintOnEachBuildAndRefusedOnAnUnknownOne) {
    const char* labels[] = {"R1 standard build", "R1 extended build", "R1a standard build",
                            "R1a extended build"};
    for (int build = 1; build <= 5; ++build) {
        options_.build = build;
        rerun_setup();
        const CliRun r = cli({"--print"});
        EXPECT_EQ(screens_taken, 0);
        EXPECT_EQ(tarn_bytes(), original_) << "build " << build;
        if (build == sampletarn::kUnknownBuild) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // Nothing was being saved: the line names the file, not a save.
            EXPECT_EQ(r.err, "huemark: " + path("TARN.EXE") + ": the build of Tarn was not recognized\n");
            // Must come before labels is used: it names the four known builds, and the unknown one
            // would index past its end.
            continue;
        }
        EXPECT_EQ(r.status, 0) << "build " << build;
        EXPECT_EQ(r.err, "") << "build " << build;
        // What comes before the theme itself is two comment lines, so the output can be given back
        // to --apply as it stands.
        EXPECT_EQ(r.out, "# Huemark theme of " + canonical("TARN.EXE") + "\n# Tarn " + labels[build - 1] +
                             "\n" + themes::format_theme(kSampleAttrs))
            << "build " << build;
    }
}
TEST_F(Cli, ApplyOnEachBuildWritesTheNamedItemsAndIsRefusedOnAnUnknownOne) {
    // The theme mixes both ways of writing a color, by names and as a byte, and spells an item in
    // another case to show that names match regardless of it.
    const std::string theme = write_text("mine.theme",
                                         "# two items; the rest keep the file's colors\n"
                                         "Blocked text = Black on Red blink\n"
                                         "status LINE = 0x07\n");
    for (int build = 1; build <= 5; ++build) {
        options_.build = build;
        rerun_setup();
        const CliRun r = cli({"--apply", theme});
        EXPECT_EQ(screens_taken, 0);
        EXPECT_EQ(r.out, "") << "build " << build;
        if (build == sampletarn::kUnknownBuild) {
            EXPECT_EQ(r.status, 1);
            // No build can be written: where the colors are, but no command that would fail again.
            EXPECT_EQ(fixtures::mask_kept(r.err), kUnknownBuildRefusal + std::string(fixtures::kKeptOnlyLine));
            EXPECT_EQ(tarn_bytes(), original_);
            continue;
        }
        EXPECT_EQ(r.status, 0) << "build " << build;
        EXPECT_EQ(r.err, "") << "build " << build;
        themes::ItemAttrs attrs = kSampleAttrs;
        // Black on Red blink is 0x80 for the blink, 0x40 for Red behind and 0 for Black in front,
        // together 0xC0.
        attrs[0] = 0xC0;
        attrs[3] = 0x07;
        // The item bytes lie at offsets that depend on the build, so the expected file is made for
        // the build of this pass.
        EXPECT_EQ(tarn_bytes(), with_items(original_, attrs, build)) << "build " << build;
    }
}
// The sample file ends 400 bytes into a block of 512. Both modes have to refuse what they read
// short and must not go on with the part of the block that did arrive.
TEST_F(Cli, PrintAndApplyAreRefusedWhenTheColorBlockWasNotReadWhole) {
    // Build 2 keeps its version text and its colors in block 78: cut in its
    // middle, the build test and the color block each read it short.
    options_ = {2, sampletarn::kSampleColors, 78 * 512 + 400};
    // One line for the build test and one for the color block; both modes print the pair before
    // their own refusal.
    const std::string eof = "eof reached\neof reached\n";
    for (const char* mode : {"--print", "--apply"}) {
        rerun_setup();
        const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
        const bool print = std::string(mode) == "--print";
        const CliRun r = print ? cli({mode, path("TARN.EXE")}) : cli({mode, theme, path("TARN.EXE")});
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.out, "") << mode;
        // --print had no new colors to lose, so only --apply adds the line that tells where they
        // were kept.
        const std::string kept = print ? "" : fixtures::kKeptOnlyLine;
        EXPECT_EQ(fixtures::mask_kept(r.err),
                  eof + (print ? "huemark: " + path("TARN.EXE") + ": its color block could not be read whole\n"
                               : "TARN.EXE not saved: its color block could not be read whole\n" + kept))
            << mode;
        EXPECT_EQ(tarn_bytes(), original_) << mode;
    }
}
// Where --apply's file changes between its read and its write: just before
// the save takes the lock.
std::string file_to_change;
// These three are globals because the lock hook is a plain function that receives nothing but a
// descriptor. A test must set them before it installs the hook.
long change_at = 0;
const char* change_to = "";
// Stands in for the lock step of the save. It makes the change and closes the file first, then
// takes the real lock, so the new bytes are in the file by the time the save goes on.
int lock_after_changing(int fd) {
    // "r+b" overwrites in place and keeps the file's length; a "w" mode would empty it. If the
    // file cannot be opened no change is made, and the byte comparison in the test then fails.
    std::FILE* f = std::fopen(file_to_change.c_str(), "r+b");
    if (f != nullptr) {
        std::fseek(f, change_at, SEEK_SET);
        // The text is written without its closing zero, so exactly strlen(change_to) bytes change.
        std::fputs(change_to, f);
        std::fclose(f);
    }
    return colorblock::real_file_ops.lock(fd);
}

TEST_F(Cli, ApplyRefusesAFileWhoseBuildTestBytesChangedAfterItWasRead) {
    const std::string theme = write_text("t.theme", "Blocked text = 0x07\n");
    // Offsets are a block of 512 bytes plus a place in it. Block 78 holds bytes the program has
    // read and compares again before it writes; block 60 was not read, so a change there must not
    // stop the save.
    struct Case {
        const char* what;
        long at;
        const char* bytes;
        bool refused;
    } cases[] = {
        {"the version text made 3.00", 78 * 512 + 504, "3.00", true},
        {"a byte of the version block", 78 * 512 + 100, "x", true},
        {"a byte of no block that was read", 60 * 512, "x", false},
    };
    for (const Case& c : cases) {
        rerun_setup();
        file_to_change = path("TARN.EXE");
        change_at = c.at;
        change_to = c.bytes;
        file_ops_.lock = lock_after_changing;
        const CliRun r = cli({"--apply", theme});
        // The real operations are put back at once, so the hook does not act in a later run.
        file_ops_ = colorblock::real_file_ops;
        auto expected = original_;
        // The outside change belongs to the expected file in every case. A refused save must leave
        // it alone, and one that goes through must add its own byte without undoing it.
        std::memcpy(&expected[static_cast<std::size_t>(c.at)], c.bytes, std::strlen(c.bytes));
        // The theme's one byte is expected just where the save went through.
        if (!c.refused) expected[sampletarn::color_offset(1, 0)] = 0x07;
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(fixtures::mask_kept(r.err),
                  c.refused ? "TARN.EXE not saved: it was changed on disk since Huemark read it\n" +
                                  fixtures::kept_line(canonical("TARN.EXE"))
                            : "")
            << c.what;
        EXPECT_TRUE(tarn_bytes() == expected) << c.what << ": TARN.EXE is not as the change left it";
    }
}
// The access each read of TARN.EXE was made with.
std::vector<int> read_access;
// Takes the place of the read operation: it notes the mode the descriptor was opened with and
// passes the call on, so the run goes as usual.
ssize_t noting_read(int fd, void* to, std::size_t bytes) {
    // F_GETFL returns the access mode together with other flags; the mask leaves just O_RDONLY,
    // O_WRONLY or O_RDWR to compare.
    read_access.push_back(::fcntl(fd, F_GETFL) & O_ACCMODE);
    return colorblock::real_file_ops.read(fd, to, bytes);
}

TEST_F(Cli, PrintOnlyReadsTheFileSoAReadOnlyOneWillDo) {
    const std::string theme = write_text("t.theme", "Blocked text = 0x07\n");
    // The last case has no arguments, which is the screen. Like --apply it may write, so it needs
    // the file open for both from the start.
    struct Case {
        std::vector<std::string> args;
        int access;
    } cases[] = {
        {{"--print"}, O_RDONLY},
        {{"--apply", theme}, O_RDWR},
        {{}, O_RDWR},
    };
    for (const Case& c : cases) {
        rerun_setup();
        // With the write bits gone, an open for reading succeeds and one for reading and writing
        // fails.
        ASSERT_EQ(::chmod(path("TARN.EXE").c_str(), 0444), 0);
        // Root is not held back by the mode bits, so the outcome depends on who runs the tests.
        // Asking the system what is allowed lets the same cases hold for both users.
        const bool root_writes_anyway = ::access(path("TARN.EXE").c_str(), W_OK) == 0;
        read_access.clear();
        file_ops_.read = noting_read;
        const CliRun r = cli(c.args);
        file_ops_ = colorblock::real_file_ops;
        const std::string what = c.args.empty() ? "the screen" : c.args[0];
        if (c.access == O_RDONLY || root_writes_anyway) {
            // Without this check the loop after it would pass when no read had been noted at all.
            EXPECT_FALSE(read_access.empty()) << what;
            for (int access : read_access) EXPECT_EQ(access, c.access) << what;
        } else {
            // An ordinary user cannot open the file for writing, so --apply and the screen must
            // end here with the reason.
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find("huemark: " + path("TARN.EXE") + ": permission denied\n"), std::string::npos) << what;
        }
        // Printing has to succeed for either user, and the file must come out unchanged.
        if (c.access == O_RDONLY) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("# Huemark theme of ", 0), 0u) << r.out;
            EXPECT_TRUE(tarn_bytes() == original_);
        }
        ::chmod(path("TARN.EXE").c_str(), 0644);  // for the next case's file
    }
}
// Takes the colors out of one file and puts them into a file of another build, for 256 starting
// values, so that no attribute byte is lost or altered on its way through the theme's text.
TEST_F(Cli, EveryValueOfEveryItemByteSurvivesPrintThenApply) {
    for (int value = 0; value < 256; ++value) {
        themes::ItemAttrs attrs{};
        // The step of 37 gives the ten items ten different bytes in each pass, so two items
        // exchanged would show. The cast wraps: value 200 with item 9 is 200 + 333 = 533, which
        // becomes 21. Over the 256 passes each item takes each byte value once.
        for (int i = 0; i < 10; ++i) attrs[i] = static_cast<std::uint8_t>(value + 37 * i);
        // Walks through the four known builds; the unknown one can be neither printed nor written.
        options_.build = 1 + value % 4;
        rerun_setup();
        // Made while original_ is still the file of the source build. The setup further down puts
        // the target build's file in its place.
        sampletarn::write_file(path("from.exe"), with_items(original_, attrs, options_.build));
        const CliRun printed = cli({"--print", path("from.exe")});
        ASSERT_EQ(printed.status, 0) << printed.err;

        // Into a file of another build, through standard input.
        options_.build = 1 + (value + 1) % 4;
        rerun_setup();
        const CliRun applied = cli({"--apply", "-"}, {}, printed.out);
        ASSERT_EQ(applied.status, 0) << applied.err;
        // An assertion and not an expectation, so the loop stops at the first value that fails.
        ASSERT_EQ(tarn_bytes(), with_items(original_, attrs, options_.build)) << "value " << value;
    }
}
// The whole output is compared, which fixes column widths, order, suggestions and legend together.
// The verdict follows the ratio alone: 2.8 and 2.9 lie below 3 and are poor, each followed by a
// color to try. Lc is beside it as advice, negative where light text stands on a darker ground.
TEST_F(Cli, CheckPrintsEachItemsColorsAndContrastAndOnlyReadsTheFile) {
    const CliRun r = cli({"--check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screens_taken, 0);
    // The sample's items, in menu order, on the VGA palette.
    EXPECT_EQ(r.out,
              "Blocked text         White on Magenta                      6.4:1  ok          Lc  -84.5\n"
              "Error messages       White on Red                          7.8:1  ok          Lc  -89.2\n"
              "Text area            Yellow on Blue                       12.5:1  ok          Lc  -95.5\n"
              "Status line          Black on Light Gray                   9.0:1  ok          Lc   58.1\n"
              "Cursor line          Light Green on Blue                  10.0:1  ok          Lc  -80.6\n"
              "EOF line/indicator   Dark Gray on Black                    2.8:1  poor        Lc  -16.1\n"
              "                     try Light Gray on Black (9.0:1)\n"
              "Box borders          Light Cyan on Blue, blinking         10.8:1  ok          Lc  -85.8\n"
              "Popup windows        White on Cyan                         2.9:1  poor        Lc  -59.5\n"
              "                     try Black on Cyan (7.3:1)\n"
              "Menu items           White on Blue                        13.3:1  ok          Lc -100.3\n"
              "Selected menu items  Yellow on Red                         7.3:1  ok          Lc  -84.4\n"
              "\n"
              "WCAG 2 contrast ratio: ok from 4.5:1, low from 3:1, poor from 1.5:1, unreadable below.\n"
              "Lc: APCA-W3 0.0.98G-4g lightness contrast, advice only (not a standard yet): |Lc| 75 body text, "
              "60 other text, 45 large text.\n");
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, CheckWeighsTheThemesColorsOnThePaletteAndBit7Mode) {
    // Tarn's factory EOF line, Light Gray on Light Gray, is shown, not refused.
    const std::string theme = write_text("t.theme",
                                         "Text area = Brown on Brown\n"
                                         "EOF line/indicator = Light Gray on Light Gray\n"
                                         "Status line = Light Blue on Blue\n"
                                         "Cursor line = Brown on Black\n"
                                         "Box borders = Light Gray on Blue blink\n");
    const CliRun r = cli({"--check", "--theme", theme});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line up to its verdict; the APCA figure is weighed in the colors tests.
    auto line_of = [](const std::string& out, const std::string& item) {
        // Takes the item's line from its name on. An item that is not found gives an empty string,
        // so the comparison fails and shows what is missing.
        const std::size_t at = out.find(item);
        if (at == std::string::npos) return std::string();
        const std::string line = out.substr(at, out.find('\n', at) - at);
        const std::size_t lc = line.find("  Lc ");
        // Searching back from the Lc column for the last non-blank drops the padding after the
        // verdict, so the expected lines need not repeat it.
        return lc == std::string::npos ? line : line.substr(0, line.find_last_not_of(' ', lc) + 1);
    };
    // These five cover the four verdicts: a color on itself is 1.0:1 and unreadable, 2.6 is poor,
    // 4.0 is low because it lies between 3 and 4.5, and 5.7 is ok.
    EXPECT_EQ(line_of(r.out, "Text area"), "Text area            Brown on Brown                        1.0:1  unreadable");
    EXPECT_EQ(line_of(r.out, "EOF line"), "EOF line/indicator   Light Gray on Light Gray              1.0:1  unreadable");
    EXPECT_EQ(line_of(r.out, "Status line"), "Status line          Light Blue on Blue                    2.6:1  poor");
    EXPECT_EQ(line_of(r.out, "Cursor line"), "Cursor line          Brown on Black                        4.0:1  low");
    EXPECT_EQ(line_of(r.out, "Box borders"), "Box borders          Light Gray on Blue, blinking          5.7:1  ok");
    EXPECT_EQ(tarn_bytes(), original_) << "the theme is only weighed";

    // Bit 7 as a bright background: Light Gray on Light Blue, (0.402 + 0.05) / (0.156 + 0.05).
    rerun_setup();
    // The byte stays the same, 0x97. With bit 7 as blink it is background 1, Blue, and blinking;
    // with bit 7 as part of the background it is 9, Light Blue, and the word "blinking" goes.
    const CliRun bright = cli({"--check", "--theme", theme, "--bit7", "bright"});
    EXPECT_EQ(line_of(bright.out, "Box borders"), "Box borders          Light Gray on Light Blue              2.2:1  poor");
    // On the amber monitor Yellow on Blue still reads, less well.
    rerun_setup();
    const CliRun amber = cli({"--check", "--palette", "amber"});
    EXPECT_EQ(line_of(amber.out, "Text area"), "Text area            Yellow on Blue                        8.3:1  ok");
}
TEST_F(Cli, PictureDrawsTheStartUpScreenWithoutTheTerminalAndOnlyReadsTheFile) {
    // No screen is taken, although the picture shows what the screen would open with.
    const CliRun svg = cli({"--picture", path("shot.svg")});
    EXPECT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out, "");
    EXPECT_EQ(screens_taken, 0);
    const std::string text = read_text(path("shot.svg"));
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("Blocked text"), std::string::npos) << "the main menu is drawn";
    EXPECT_NE(text.find("fill=\"#0000AA\""), std::string::npos);
    EXPECT_EQ(tarn_bytes(), original_);

    // As text on standard output: the first row is the base screen, black on cyan.
    rerun_setup();
    const CliRun sgr = cli({"--picture", "-", "--palette", "green"});
    EXPECT_EQ(sgr.status, 0) << sgr.err;
    // One row of one color needs a single color sequence: 38;2 sets the foreground to 0,0,0 and
    // 48;2 the background to what the green palette makes of cyan. The reset before the newline
    // keeps the color from running on in the terminal.
    EXPECT_EQ(sgr.out.substr(0, sgr.out.find('\n') + 1),
              "\x1b[0;38;2;0;0;0;48;2;26;153;26m" + std::string(80, ' ') + "\x1b[0m\n");
    // One newline for each of the 25 screen rows, the last one included.
    EXPECT_EQ(std::count(sgr.out.begin(), sgr.out.end(), '\n'), 25);

    // A theme's colors are drawn, and not written.
    rerun_setup();
    const std::string theme = write_text("t.theme", "Text area = Brown on Brown\n");
    const CliRun themed = cli({"--picture", path("t.html"), "--theme", theme});
    EXPECT_EQ(themed.status, 0) << themed.err;
    const std::string html = read_text(path("t.html"));
    // None of the sample's items uses Brown, so this pair can come from the theme alone.
    EXPECT_NE(html.find("color:#AA5500;background:#AA5500"), std::string::npos);
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, APictureIsNeverWrittenOverTheTarnExeBeingRead) {
    // Three ways for the picture to lead to the file being read. A hard link has a path of its own
    // with no link to follow, so comparing paths would not find it; the two have to be recognized
    // as the same file.
    std::filesystem::create_symlink(path("TARN.EXE"), path("shot.svg"));
    std::filesystem::create_hard_link(path("TARN.EXE"), path("hard.html"));
    write_tarn({1}, "tarn.svg");
    const struct {
        const char* what;
        std::string picture, tarn;
    } cases[] = {
        {"a symbolic link", path("shot.svg"), ""},
        {"a hard link", path("hard.html"), ""},
        {"its own name", path("tarn.svg"), path("tarn.svg")},
    };
    for (const auto& c : cases) {
        rerun_setup();
        std::vector<std::string> args = {"--picture", c.picture};
        // A case without a tarn gives no PATH, and the run uses the fixture's TARN.EXE.
        if (!c.tarn.empty()) args.push_back(c.tarn);
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "huemark: " + c.picture + ": is the TARN.EXE being read; a picture goes to a file of its own\n")
            << c.what;
        // Both files are compared in each case, so a picture written over the wrong one would show
        // too.
        EXPECT_EQ(tarn_bytes(), original_) << c.what;
        EXPECT_EQ(tarn_bytes("tarn.svg"), original_) << c.what;
    }

    rerun_setup();
    // A missing folder is an error of status 1 with the system's reason, like the refusals above,
    // and not a usage error.
    const CliRun nowhere = cli({"--picture", path("no/such/dir/a.svg")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "huemark: " + path("no/such/dir/a.svg") + ": no such file\n");
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, ANameWithANewlineStaysInItsCommentLine) {
    // Else --print could write a line of its own into the theme from a file's name.
    const std::string name = "odd\nBlocked text = Black on Black";
    write_tarn({1}, name);
    const CliRun printed = cli({"--print", path(name)});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string first_line = printed.out.substr(0, printed.out.find('\n'));
    // The newline in the name has become '?', so the whole name stays behind the '#'.
    EXPECT_EQ(first_line, "# Huemark theme of " + std::filesystem::canonical(dir_).string() +
                              "/odd?Blocked text = Black on Black");
    // Reading the theme back is the stronger check. A second line made from the name would repeat
    // Blocked text, which the parser reports as an error, so an empty result and the file's own
    // color show that no such line exists.
    themes::Theme theme{};
    ASSERT_TRUE(themes::parse_theme(printed.out, theme).empty());
    EXPECT_EQ(theme[0], kBlocked);
}
TEST_F(Cli, ListThemesNamesTheUserThemesAndTheBuiltInOnes) {
    write_text("data/huemark/themes/mine.theme", "# my evening colors\nText area = Yellow on Red\n");
    write_text("data/huemark/themes/paper.theme", "Box borders = White on Cyan\n");
    const CliRun r = next({"--list-themes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screens_taken, 0);
    // Yours come first, with the theme's opening comment as its description; the one without a
    // comment ends after "yours".
    std::string want = "mine               yours: my evening colors\n"
                       "paper              yours\n";
    std::vector<std::string> builtin;
    for (const auto& t : themes::builtin_themes()) {
        std::string name = t.name;
        // Pads the name to its column of 18. It would also cut a longer name, so this expectation
        // holds for built-in names up to that length.
        name.resize(18, ' ');
        // A built-in theme hidden by a user's theme of the same name is still listed, with a note
        // saying so.
        builtin.push_back(name + " " + t.about + (std::string(t.name) == "paper" ? " (hidden by yours)" : "") + "\n");
    }
    // The name leads the line, so sorting the finished lines sorts by name, which is the order
    // expected of the program.
    std::sort(builtin.begin(), builtin.end());
    for (const std::string& line : builtin) want += line;
    EXPECT_EQ(r.out, want);
    // Even an ordinary file name after --list-themes is a usage error, since listing reads no
    // TARN.EXE.
    const CliRun with_path = next({"--list-themes", "TARN.EXE"});
    EXPECT_EQ(with_path.status, 2);
    EXPECT_EQ(with_path.err, "huemark: --list-themes takes no PATH\n" + std::string(flow::kUsage));
}
TEST_F(Cli, AThemeNameOf64IsSavedAndListedAndOneOf65IsNeither) {
    const std::string longest(64, 'n'), over(65, 'o');
    const CliRun saved = next({"--print", "--save-as", longest});
    EXPECT_EQ(saved.status, 0) << saved.err;
    // Saving under a name must store the very bytes that --print would have written to standard
    // output.
    EXPECT_EQ(read_text(path("data/huemark/themes/" + longest + ".theme")), next({"--print"}).out);
    const CliRun refused = next({"--print", "--save-as", over});
    EXPECT_EQ(refused.status, 2);
    // The message quotes the first 40 characters of a name that is too long and then three dots.
    EXPECT_EQ(refused.err, "huemark: '" + over.substr(0, 40) +
                               "...' is not a theme name (at most 64 letters, digits, '-', '_' and '.'; not first '.' or '-')\n" +
                               flow::kUsage);
    EXPECT_FALSE(std::filesystem::exists(path("data/huemark/themes/" + over + ".theme")));
    // Put there by hand, one of 64 is listed and one of 65 is not.
    const std::string kept(64, 'k');
    write_text("data/huemark/themes/" + kept + ".theme", "# by hand\nText area = Yellow on Red\n");
    write_text("data/huemark/themes/" + over + ".theme", "# by hand\nText area = Yellow on Red\n");
    const std::string listed = next({"--list-themes"}).out;
    // rfind with position 0 looks at the start of the text and nowhere else. This name is longer
    // than its column, so a single blank separates it from the rest, and it sorts before the saved
    // one made of 'n'.
    EXPECT_EQ(listed.rfind(kept + " yours: by hand\n", 0), 0u) << listed;
    EXPECT_EQ(listed.find(over), std::string::npos) << listed;
}
TEST_F(Cli, PrintSaveAsKeepsTheColorsAsAUserThemeAndReplacesOneOnlyWithForce) {
    const std::string file = path("data/huemark/themes/kept.theme");
    const CliRun first = next({"--print", "--save-as", "kept"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string printed = next({"--print"}).out;
    EXPECT_EQ(read_text(file), printed);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read and write the saved theme.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another file's theme under the same name: refused, then forced.
    write_tarn({3}, "other.exe");
    const CliRun again = next({"--print", "--save-as", "kept", path("other.exe")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "huemark: kept: you have a theme of that name (--force replaces it)\n");
    EXPECT_EQ(read_text(file), printed);
    const CliRun forced = next({"--print", "--save-as", "kept", "--force", path("other.exe")});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_text(file), next({"--print", path("other.exe")}).out);

    // And by name it goes back into a file that holds other colors.
    sampletarn::write_file(path("TARN.EXE"), with_items(original_, themes::factory_attrs(), 1));
    const CliRun applied = next({"--apply", "kept"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(tarn_bytes(), original_);

    // Mistakes in the command line itself are followed by the usage text. Errors in a theme or
    // palette file have status 2 as well, but end after their own lines.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } usage[] = {
        {{"--save-as", "x"}, "--save-as needs --print"},
        {{"--apply", "t", "--save-as", "x"}, "--save-as needs --print"},
        {{"--print", "--force"}, "--force needs --save-as"},
        {{"--print", "--save-as", "a/b"}, "'a/b' is not a theme name (at most 64 letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", ".hidden"}, "'.hidden' is not a theme name (at most 64 letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", ""}, "'' is not a theme name (at most 64 letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{"--print", "--save-as", "a", "--save-as", "b"}, "--save-as is given twice"},
        {{"--undo", "--history"}, "--undo and --history cannot be used together"},
    };
    for (const auto& u : usage) {
        const CliRun r = cli(u.args);
        EXPECT_EQ(r.status, 2) << u.error;
        EXPECT_EQ(r.err, "huemark: " + u.error + "\n" + flow::kUsage);
    }
}
TEST_F(Cli, ListThemesShowsNoTerminalControlFromAThemesComment) {
    // C2 9B, C2 9D and C2 9C are the UTF-8 forms of the control characters CSI, OSC and ST, which
    // a terminal may obey. The literals are split after the first two because the digits that
    // follow would otherwise be read as part of the hex escape.
    write_text("data/huemark/themes/evil.theme", "# csi \xC2\x9B" "2J, osc \xC2\x9D" "0;x\xC2\x9C done\nText area = 0x1F\n");
    const CliRun r = next({"--list-themes"});
    EXPECT_EQ(r.status, 0);
    // Each two-byte control character becomes one '?', and the harmless text after it stays.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "evil               yours: csi ?2J, osc ?0;x? done");
}
TEST_F(Cli, ARefusedSaveInTheScreenKeepsAThemeThatApplyTurnsIntoTheScreensColors) {
    // Another program changes an unavailable item's byte, inside the color
    // block, while the prompt is up: the save is refused.
    const std::vector<KeyEvent> keys = kBlueAndSave;
    // Item 6 is Messages, which the menu marks as unavailable. The program has no color of its own
    // to write there, yet a change to that byte must still stop the save.
    const std::size_t messages_at = sampletarn::color_offset(1, 6);
    std::vector<std::uint8_t> changed;
    const Result r = run(keys, [&](std::size_t i) {
        // The callback is given the index of the read it is called at. Waiting for the last key
        // places the change after the program has read the file and before the answer is
        // delivered.
        if (i != keys.size() - 1) return;
        changed = tarn_bytes();
        // Turning over all eight bits gives a byte that differs from the old one whatever that
        // was.
        changed[messages_at] ^= 0xFF;
        sampletarn::write_file(path("TARN.EXE"), changed);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tarn_bytes(), changed);
    const std::string refusal = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";
    ASSERT_EQ(r.output.rfind(refusal, 0), 0u) << r.output;
    const std::string lead = "Your colors are kept; to write them later: huemark --apply ";
    ASSERT_EQ(r.output.compare(refusal.size(), lead.size(), lead), 0) << r.output;
    const std::string command = r.output.substr(refusal.size() + lead.size());
    // The command is followed up to its first blank, so this relies on the kept file's path having
    // none.
    const std::string kept = command.substr(0, command.find(' '));
    EXPECT_EQ(command.substr(kept.size() + 1), canonical("TARN.EXE") + "\n");
    // The name starts with that of the file the colors were meant for; the rest varies and is not
    // compared.
    EXPECT_EQ(kept.rfind(path("state/huemark/unsaved/TARN.EXE-"), 0), 0u) << kept;
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    themes::ItemAttrs on_screen = kSampleAttrs;
    // The sample has White on Magenta, 0x5F. Blue in front changes the low half to 1.
    on_screen[colorblock::kBlockedText] = 0x51;  // Blue on Magenta
    const CliRun applied = next({"--apply", kept, canonical("TARN.EXE")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    // The result is built on the changed file. The kept theme names the ten colored items, so the
    // other program's byte for Messages survives the later --apply.
    EXPECT_EQ(tarn_bytes(), with_items(changed, on_screen, 1));
}
// A kept file belongs to a pair of colors and target file. Repeating the pair must name the same
// file again, while other colors or another TARN.EXE must get a new one, so that a command
// repeated in vain does not fill the folder.
TEST_F(Cli, ARefusedApplyRepeatedKeepsOneFileForTheSameColorsOfTheSameFile) {
    options_.build = sampletarn::kUnknownBuild;  // every save is refused
    rerun_setup();
    std::filesystem::create_directories(path("other"));
    write_tarn(options_, "other/TARN.EXE");
    const std::string blue = write_text("blue.theme", "Text area = 0x1F\n");
    const std::string green = write_text("green.theme", "Text area = 0x2F\n");
    const std::string unsaved = path("state/huemark/unsaved");
    // Counts what is in unsaved/. The iterator throws when the folder does not exist, so this is
    // called after a step that has kept something.
    const auto kept_files = [&] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(unsaved)) ++n;
        return n;
    };
    // The group takes the path as a run of non-blanks up to the newline at the very end of the
    // message.
    const std::regex kept_in("Your colors are kept in (\\S+)\n$");
    // The steps share one folder of kept files, so their order matters: "blue after green" checks
    // that another theme in between does not make the first one forgotten.
    struct Step {
        const char* what;
        std::vector<std::string> args;
        std::size_t files;  // in unsaved/ after it
        int same_as;        // the step whose file it names again; -1 for a new one
    } const steps[] = {
        {"blue", {"--apply", blue}, 1, -1},
        {"blue again", {"--apply", blue}, 1, 0},
        {"blue a third time", {"--apply", blue, path("TARN.EXE")}, 1, 0},
        {"green", {"--apply", green}, 2, -1},
        {"blue after green", {"--apply", blue}, 2, 0},
        {"blue, into another TARN.EXE", {"--apply", blue, path("other/TARN.EXE")}, 3, -1},
        {"blue, into that one again", {"--apply", blue, path("other/TARN.EXE")}, 3, 5},
    };
    std::vector<std::string> named;
    for (const Step& s : steps) {
        const CliRun r = next(s.args);
        EXPECT_EQ(r.status, 1) << s.what;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, kept_in)) << s.what << ": " << r.err;
        // One name is added per step, which is what lets same_as be used as an index here. The
        // assertion before it ends the test if a step yields none.
        named.push_back(m[1].str());
        EXPECT_EQ(kept_files(), s.files) << s.what;
        if (s.same_as >= 0) {
            EXPECT_EQ(named.back(), named[static_cast<std::size_t>(s.same_as)]) << s.what;
        } else {
            // A new file must differ from all the earlier names and not just from the last one.
            for (std::size_t i = 0; i + 1 < named.size(); ++i) EXPECT_NE(named.back(), named[i]) << s.what;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(named.back())) << s.what;
    }
    // The file kept is the theme that --apply takes.
    themes::Theme kept{};
    EXPECT_TRUE(themes::parse_theme(read_text(named[0]), kept).empty());
    // The first kept file still holds blue, so neither the repeats nor the green theme have
    // altered it.
    EXPECT_EQ(kept[colorblock::kTextArea], std::optional<std::uint8_t>(0x1F));
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, WhenTheColorsCannotBeKeptTheMessageSaysSo) {
    options_.build = sampletarn::kUnknownBuild;
    rerun_setup();
    // A regular file named state stands where the path state/huemark/unsaved needs a folder, so
    // the folder for kept colors cannot be made.
    write_text("state", "a file where the folder would be\n");
    const CliRun refused = next({}, kBlueAndSave);
    EXPECT_EQ(refused.status, 1);
    // After a run with the screen the refusal is in the output, where --apply has it among the
    // errors. The reason names the part of the path that is in the way.
    EXPECT_EQ(refused.out, std::string(kUnknownBuildRefusal) + "Your colors could not be kept: " + path("state") +
                               ": not a directory\n");
}
TEST_F(Cli, TheNoticeLineNamesTheThemeWhileItsColorsAreNotInTheFile) {
    // Its name, a file's by the file's name; none when it changes no color the file has.
    write_text("themes/dark/t.theme", "Text area = 0x1F\n");
    // 0x1E is Yellow on Blue, which the file already has. A theme that would change nothing leaves
    // nothing unsaved, so the ordinary notice is expected.
    write_text("same.theme", "Text area = 0x1E\n");  // the sample's own
    const struct {
        std::vector<std::string> args;
        std::string input, lead;
    } cases[] = {
        {{"--theme", "blue-screen"}, "", "theme blue-screen, not saved yet"},
        {{"--theme", path("themes/dark/t.theme")}, "", "theme t.theme, not saved yet"},
        {{"--theme", "-"}, "Text area = 0x1F\n", "theme from standard input, not saved yet"},
        {{"--theme", path("same.theme")}, "", "Editing "},
        {{}, "", "Editing "},
    };
    // The fourth case depends on this sample color; if the sample changes, the test stops here and
    // does not fail with a misleading notice.
    ASSERT_EQ(kSampleAttrs[colorblock::kTextArea], 0x1E);
    for (const auto& c : cases) {
        flow::reset_all();
        const CliRun r = cli(c.args, kExitNo, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.reads.empty());
        // Just the beginning is compared, since what follows depends on the path and on the room
        // left in the line.
        EXPECT_EQ(text_at(r.reads[0], 24, 2, static_cast<int>(c.lead.size())), c.lead)
            << (c.args.empty() ? "no theme" : c.args[1]) << ": " << text_at(r.reads[0], 24, 2, 79);
    }
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, CheckWeighsTheSimulatedColorsBesideThePlainOnes) {
    const std::string theme = write_text("t.theme", "Text area = Red on Green\nStatus line = Black on Light Gray\n");
    // The same theme is weighed with and without the simulation, so a difference between the two
    // outputs comes from --simulate alone.
    const CliRun plain = cli({"--check", "--theme", theme});
    rerun_setup();
    const CliRun seen = cli({"--check", "--theme", theme, "--simulate", "deuteranopia"});
    ASSERT_EQ(seen.status, 0) << seen.err;
    const auto line_of = [](const std::string& out, const std::string& item) {
        const std::size_t at = out.find(item);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    // Red on Green: 2.5:1 without the simulation, 2.0:1 as a deuteranope sees it.
    EXPECT_NE(line_of(plain.out, "Text area").find(" 2.5:1  poor"), std::string::npos) << plain.out;
    const std::string red_green = line_of(seen.out, "Text area");
    // With the simulation the line shows both ratios, plain first. The leading blank in the
    // pattern keeps a ratio such as 12.5:1 from matching.
    EXPECT_NE(red_green.find(" 2.5:1 ->  2.0:1  poor"), std::string::npos) << red_green;
    // Greys look the same to every eye: the figures are equal.
    EXPECT_NE(line_of(seen.out, "Status line").find(" 9.0:1 ->  9.0:1  ok"), std::string::npos) << seen.out;
    EXPECT_NE(seen.out.find("As deuteranopia sees it (Vienot 1999)"), std::string::npos);
    // The heading of the simulation must not appear in an ordinary check.
    EXPECT_EQ(plain.out.find("sees it"), std::string::npos);
}
TEST_F(Cli, CheckAsTabSeparatedValuesHasTheTextFormsFigures) {
    const std::string theme = write_text("t.theme", "Text area = Light Blue on Blue\nBox borders = Brown on Black blink\n");
    // Three variants: plain, with a simulation of partial strength, and with another palette and
    // bit 7 as a bright background. Together they test that both forms follow the same options.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, {"--simulate", "protanomaly:0.4"}, {"--palette", "mda", "--bit7", "bright"}}) {
        std::vector<std::string> args = {"--check", "--theme", theme};
        args.insert(args.end(), more.begin(), more.end());
        rerun_setup();
        const CliRun text = cli(args);
        // Added to the same arguments, so the two runs differ in nothing but the form of their
        // output.
        args.insert(args.end(), {"--format", "tsv"});
        rerun_setup();
        const CliRun tsv = cli(args);
        ASSERT_EQ(tsv.status, 0) << tsv.err;
        const auto rows = lines_of(tsv.out);
        // The header and ten items. The text form's suggestion lines, blank line and legend have
        // no rows of their own here.
        ASSERT_EQ(rows.size(), 11u) << tsv.out;
        EXPECT_EQ(rows[0], "item\tforeground\tbackground\tblink\twcag\tapca\tverdict\tsuggestion\twcag_unsimulated");
        const bool simulated = std::find(more.begin(), more.end(), "--simulate") != more.end();
        int differ = 0;  // items whose two ratios differ
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto f = fields_of(rows[i]);
            ASSERT_EQ(f.size(), 9u) << rows[i];
            // The text form's line of this item carries the same ratio, Lc, verdict and suggestion.
            const std::size_t at = text.out.find(f[0] + " ");
            ASSERT_NE(at, std::string::npos) << f[0];
            const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
            // Two blanks after the ratio mean that the verdict comes next. Under the simulation
            // the first ratio is followed by an arrow instead, so the wcag column has to be the
            // simulated figure.
            EXPECT_NE(line.find(f[4] + ":1  "), std::string::npos) << line << " / " << rows[i];
            // The text form sets Lc right-aligned in six columns: "-84.5" gets one blank before
            // it, "-100.3" none. The min keeps the unsigned subtraction from wrapping should a
            // figure be longer than six.
            EXPECT_NE(line.find("Lc " + std::string(6 - std::min<std::size_t>(6, f[5].size()), ' ') + f[5]),
                      std::string::npos) << line << " / " << rows[i];
            EXPECT_NE(line.find("  " + f[6] + " "), std::string::npos) << line;
            // Skips the item's line and its newline, so the text now starts with the next line,
            // which is where a suggestion would stand.
            const std::string after = text.out.substr(at + line.size() + 1);
            if (f[7].empty()) {
                // An empty suggestion column must mean that no suggestion follows this item; a
                // match at position 0 would be one.
                EXPECT_NE(after.rfind("                     try ", 0), 0u) << f[0];
            } else {
                EXPECT_EQ(after.rfind("                     try " + f[7] + " (", 0), 0u) << f[0] << ": " << f[7];
            }
            EXPECT_TRUE(f[3] == "yes" || f[3] == "no") << rows[i];
            // The ratio without the simulation: the text's first figure under --simulate, else the same.
            if (simulated) {
                EXPECT_NE(line.find(" " + f[8] + ":1 -> "), std::string::npos) << line << " / " << rows[i];
            } else {
                EXPECT_EQ(f[8], f[4]) << rows[i];
            }
            // The comparison counts as 1 or 0, so this adds up the items whose ratio the
            // simulation changed.
            differ += f[8] != f[4];
        }
        if (simulated) {
            // Without this, a simulation that did nothing would pass, since equal figures on both
            // sides of the arrow satisfy the checks above.
            EXPECT_GT(differ, 0) << "the simulation changes some ratio: " << tsv.out;
        }
    }
    EXPECT_EQ(tarn_bytes(), original_);
}

}  // namespace
