// What the command line names besides PATH: a theme, by file, by name or
// from standard input, and a palette; each refused with its reason before
// anything is opened.
#include "cli_fixture.h"

namespace {

// Both ways of giving a theme must refuse a bad one alike: status 2, the same error text, no
// output, no screen and an untouched TARN.EXE. Reading goes on after the first error, so one run
// reports both the unknown item and the repeated one, in line order.
TEST_F(Cli, ABadThemeIsReportedLineByLineAndNothingIsWrittenOrStarted) {
    const std::string bad = write_text("bad.theme",
                                       "Text area = White on Blue\n"
                                       "Window = White on Blue\n"
                                       "\n"
                                       "Text area = Black on Yellow\n");
    const std::string errors = "huemark: " + bad + ":2: unknown item 'Window'\n" + "huemark: " + bad +
                               ":4: 'Text area' is named twice (first on line 1)\n";
    for (const char* mode : {"--apply", "--theme"}) {
        rerun_setup();
        const CliRun r = cli({mode, bad});
        EXPECT_EQ(r.status, 2) << mode;
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_EQ(r.err, errors) << mode;
        EXPECT_EQ(screens_taken, 0) << mode;
        EXPECT_TRUE(r.reads.empty()) << mode;
        EXPECT_EQ(tarn_bytes(), original_) << mode;
    }
    // From standard input, the name is "-".
    rerun_setup();
    const CliRun r = cli({"--apply", "-"}, {}, "Text area = Pink on Blue\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "huemark: -:1: unknown color 'Pink'\n");
    EXPECT_EQ(tarn_bytes(), original_);
    // A number past any integer, from a file or standard input: FILE:LINE, status 2.
    const std::string huge = "# big\nStatus line = 0x123456789\n";
    const std::string file = write_text("huge.theme", huge);
    for (const std::string& from : {file, std::string("-")}) {
        rerun_setup();
        // The text goes to standard input just for "-". As the loop value is also the name shown
        // in the message, one expectation serves both sources.
        const CliRun over = cli({"--apply", from}, {}, from == "-" ? huge : "");
        EXPECT_EQ(over.status, 2) << from;
        EXPECT_EQ(over.err, "huemark: " + from + ":2: '0x123456789' is not an attribute byte (0x00 to 0xFF)\n") << from;
        EXPECT_EQ(tarn_bytes(), original_) << from;
    }
}
TEST_F(Cli, AThemeThatCannotBeReadIsAnErrorBeforeAnythingIsOpened) {
    std::filesystem::create_directories(path("folder"));
    // The pair brackets the limit: one byte over is refused, exactly the limit is accepted. Both
    // files hold nothing but newlines, so their content gives no other reason for a refusal.
    const std::string big = write_text("big.theme", std::string(flow::kThemeLimit + 1, '\n'));
    const std::string just = write_text("just.theme", std::string(flow::kThemeLimit, '\n'));
    struct Case {
        std::string theme;
        int status;
        std::string err;
    } cases[] = {
        {path("nope.theme"), 2, "huemark: " + path("nope.theme") + ": no such file\n"},
        {path("folder"), 2, "huemark: " + path("folder") + ": is a directory\n"},
        {big, 2, "huemark: " + big + ": too long for a theme (more than 64 KiB)\n"},
        {just, 0, ""},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--apply", "--theme"}) {
            rerun_setup();
            const CliRun r = cli({mode, c.theme});
            EXPECT_EQ(r.status, c.status) << c.theme << ", " << mode;
            // A theme of blank lines changes no color: --apply writes nothing.
            const bool applied = c.status == 0 && std::string(mode) == "--apply";
            EXPECT_EQ(r.err, c.err + (applied ? "huemark: no color changed; nothing written\n" : "")) << c.theme << ", " << mode;
            EXPECT_EQ(screens_taken, c.status == 0 && std::string(mode) == "--theme" ? 1 : 0);
            EXPECT_EQ(tarn_bytes(), original_) << c.theme << ", " << mode;
        }
    }
}
// The state letter of a thread of this process ('R' running, 'S' asleep...).
char thread_state(pid_t tid) {
    const std::string line = scratch::read_text("/proc/self/task/" + std::to_string(tid) + "/stat");
    // The second field of stat is the thread's name in parentheses, and a name may itself hold a
    // ')' or a blank. Searching from the right finds the real end: in "12 (a) b) S 1" the state S
    // stands two characters after the last ')'.
    const std::size_t end = line.rfind(')');
    // A file that could not be read or was cut short gives '?', which the waiting loop below takes
    // as "not asleep yet".
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// As from a pipe whose reader was made non-blocking (by a shell, or by
// the program before us): the theme arrives only once we wait for it.
TEST_F(Cli, AThemeFromANonBlockingStandardInputIsWaitedFor) {
    const std::string text = "Blocked text = 0x07\n";
    for (const char* mode : {"--apply", "--theme"}) {
        rerun_setup();
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The flag is added to those the read end already has. A read before the writer has
        // written then fails with EAGAIN instead of waiting, which is the situation under test.
        ASSERT_EQ(::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        stdin_fd = ends[0];
        // The kernel's thread id is what /proc/self/task is keyed by. It must be taken here, on
        // the thread that calls cli(); inside the lambda it would be the writer's own.
        const pid_t reader = static_cast<pid_t>(::syscall(SYS_gettid));
        // Atomic because this thread sets it while the writer polls it.
        std::atomic<bool> finished{false};
        // The writer is late: it writes once the reader has gone to sleep
        // waiting for it (a reader that gives up never does, and gets nothing).
        std::thread writer([&] {
            // The deadline bounds the wait: if the reader is never seen asleep, the writer writes
            // after 30 seconds anyway, unless the run has ended by then.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!finished && thread_state(reader) != 'S' && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            // When the run has already returned, nothing is written. The write end is closed on
            // both paths, so a reader still waiting would reach the end of its input.
            if (!finished) {
                EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
            }
            ::close(ends[1]);
        });
        // --theme opens the screen and saves on a yes, so its keys must confirm; --apply writes
        // without asking.
        const std::vector<KeyEvent> keys = std::string(mode) == "--theme" ? kExitYes : kExitNo;
        const CliRun r = cli({mode, "-"}, keys);
        // Set before the join: a run that gave up without sleeping would otherwise leave the
        // writer polling until its deadline.
        finished = true;
        writer.join();
        // Reset before the read end is closed, so that the fixture does not go on naming a closed
        // descriptor.
        stdin_fd = -1;
        ::close(ends[0]);
        EXPECT_EQ(r.err, "") << mode;
        EXPECT_EQ(r.status, 0) << mode;
        auto expected = original_;
        expected[sampletarn::color_offset(1, 0)] = 0x07;
        // Compared inside EXPECT_TRUE, so a failure prints the message and not the bytes of two
        // whole files.
        EXPECT_TRUE(tarn_bytes() == expected) << mode << ": the theme was not written";
    }
}
TEST_F(Cli, TheScreenStartsFromTheThemeAndWritesItOnlyOnY) {
    const std::string theme = write_text("mine.theme", "Text area = White on Blue\nBox borders = Yellow on Red\n");
    for (char answer : {'n', 'y'}) {
        rerun_setup();
        // End moves the bar to the exit row, Enter brings up the question, and the last key
        // answers it.
        const CliRun r = cli({"--theme", theme}, {kEnd, kEnter, byte(static_cast<std::uint8_t>(answer))});
        ASSERT_EQ(r.status, 0) << answer;
        ASSERT_FALSE(r.reads.empty());
        EXPECT_EQ(screens_taken, 1);
        // The first read comes before any key has acted, so this snapshot shows the colors the
        // screen opened with.
        const Snapshot& s = r.reads[0];
        EXPECT_EQ(attr_at(s, 4, 34), 0x1F) << "the text area in the theme's colors";
        EXPECT_EQ(attr_at(s, 2, 33), 0x4E) << "the frame in the theme's colors";
        EXPECT_EQ(attr_at(s, 3, 34), kStatus) << "an item the theme does not name keeps the file's";
        themes::ItemAttrs attrs = kSampleAttrs;
        // An attribute byte has the background in its high half and the foreground in its low
        // half: White (15) on Blue (1) is 0x1F, Yellow (14) on Red (4) is 0x4E. Indexes 2 and 5
        // are the text area and the box borders.
        attrs[2] = 0x1F;
        attrs[5] = 0x4E;
        // The whole file is compared, so a byte changed outside the two named items fails the test
        // as well.
        EXPECT_EQ(tarn_bytes(), answer == 'y' ? with_items(original_, attrs, 1) : original_) << answer;
    }
}
TEST_F(Cli, APaletteFileIsReadAndItsErrorsEndTheRunWithStatusTwo) {
    // Every color black but white: White on Blue turns White on black, 21:1.
    std::string colors = "# mine\ncolors = ";
    // Fifteen blacks and the white after them fill the 16 colors. Blue is then black too, and the
    // contrast is (1 + 0.05) / (0 + 0.05) = 21.
    for (int i = 0; i < 15; ++i) colors += "(0,0,0) ";
    colors += "#FFFFFF\n";
    const std::string good = write_text("good.conf", "[ttf]\n" + colors);
    const CliRun r = cli({"--check", "--palette", good});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Menu items           White on Blue                        21.0:1  ok"), std::string::npos)
        << r.out;

    // A whole emulator configuration, longer than a theme may be, is read for its one line.
    const std::string big = write_text("big.conf", "[sdl]\n" + std::string(100 * 1024, '#').replace(50 * 1024, 1, "\n") +
                                                       "\n[ttf]\n" + colors);
    rerun_setup();
    const CliRun from_big = cli({"--check", "--palette", big});
    EXPECT_EQ(from_big.status, 0) << from_big.err;
    // Equal output shows that the same 16 colors were found among the long comment lines: about
    // 100 KiB, above a theme's limit of 64 KiB and below a palette's of 1024 KiB.
    EXPECT_EQ(from_big.out, r.out);
    // From standard input, as "-".
    rerun_setup();
    // Here the colors line comes without a section header before it, and is accepted as well.
    const CliRun from_stdin = cli({"--check", "--palette", "-"}, {}, colors);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, r.out);

    const std::string huge = write_text("huge.conf", std::string(flow::kPaletteLimit + 1, '\n'));
    const std::string bad = write_text("bad.conf", "#000000\n#0000AA\n(1,2,300)\n");
    // The refusals cover --check, the screen, --picture and --print. "VGA" is among them because
    // the names are matched by case: in capitals it is not the palette vga and is looked for as a
    // file.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"--check", "--palette", bad}, "huemark: " + bad + ":3: '(1,2,300)': each of r, g and b is 0-255\n"},
        {{"--palette", bad}, "huemark: " + bad + ":3: '(1,2,300)': each of r, g and b is 0-255\n"},
        {{"--picture", "-", "--palette", path("none")},
         "huemark: " + path("none") + ": no such file (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)\n"},
        {{"--print", "--palette", "VGA"}, "huemark: VGA: no such file (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)\n"},
        {{"--check", "--palette", huge},
         "huemark: " + huge + ": too long for a palette (more than 1024 KiB)\n"},
        {{"--check", "--palette", path("")}, "huemark: " + path("") + ": is a directory\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun e = cli(c.args);
        EXPECT_EQ(e.status, 2) << c.args[0];
        EXPECT_EQ(e.err, c.err) << c.args[0];
        EXPECT_EQ(e.out, "") << c.args[0];
        EXPECT_EQ(screens_taken, 0) << c.args[0];
        EXPECT_EQ(tarn_bytes(), original_) << c.args[0];
    }
}
// The items of a built-in theme, by colorblock::color_items index.
themes::ItemAttrs builtin_attrs(const char* name) {
    // The name must be a built-in theme's, since the result of find_builtin is dereferenced
    // unchecked. parse_theme returns its errors, so an empty result means the text was accepted.
    themes::Theme theme{};
    EXPECT_TRUE(themes::parse_theme(themes::builtin_text(*themes::find_builtin(name)), theme).empty());
    themes::ItemAttrs attrs{};
    // An item the theme leaves out becomes 0 here, not the file's color, so the result suits
    // themes that name all ten items.
    for (int i = 0; i < 10; ++i) attrs[i] = theme[i].value_or(0);
    return attrs;
}

TEST_F(Cli, AThemeIsTakenByNameFromTheUserThemesThenTheBuiltInOnes) {
    // The fixture points XDG_DATA_HOME at data/ in the test's folder.
    write_text("data/huemark/themes/mine.theme", "Text area = Yellow on Red\n");
    write_text("data/huemark/themes/paper.theme", "Box borders = White on Cyan\n");
    write_text("data/huemark/themes/broken.theme", "Text area = Pink on Red\n");
    // Both start from the sample's colors because each of these themes names one item, and the
    // other nine must keep what the file has.
    themes::ItemAttrs mine = kSampleAttrs, paper = kSampleAttrs;
    mine[colorblock::kTextArea] = 0x4E;
    paper[colorblock::kBoxBorders] = 0x3F;
    // A refused case carries the sample's colors, so the one comparison in the loop also proves
    // that the file was left alone.
    struct Case {
        std::string theme;
        int status;
        themes::ItemAttrs attrs;
        std::string err;
    } cases[] = {
        {"mine", 0, mine, ""},
        {"high-contrast", 0, builtin_attrs("high-contrast"), ""},
        {"paper", 0, paper, ""},  // the user's hides the built-in one
        {"factory", 0, themes::factory_attrs(), ""},
        {"nothing", 2, kSampleAttrs, "huemark: nothing: no such theme (see --list-themes)\n"},
        {"broken", 2, kSampleAttrs, "huemark: " + path("data/huemark/themes/broken.theme") + ":1: unknown color 'Pink'\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun r = cli({"--apply", c.theme, path("TARN.EXE")});
        EXPECT_EQ(r.status, c.status) << c.theme;
        EXPECT_EQ(r.err, c.err) << c.theme;
        EXPECT_EQ(tarn_bytes(), with_items(original_, c.attrs, 1)) << c.theme;
    }
    // The screen takes a name too.
    rerun_setup();
    const CliRun r = next({"--theme", "mine"}, kExitNo);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.reads.empty());
    EXPECT_EQ(attr_at(r.reads[0], 4, 34), 0x4E) << "the text area in the theme's colors";
    EXPECT_EQ(tarn_bytes(), original_);
}
TEST_F(Cli, CheckAndPictureTakeAThemeByNameToo) {
    const CliRun checked = next({"--check", "--theme", "high-contrast"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("Text area            White on Black "), std::string::npos) << checked.out;
    for (const char* mode : {"--check", "--picture"}) {
        std::vector<std::string> args = {mode, "--theme", "nothing"};
        // --picture takes its destination as the next argument, so "-" has to go directly after
        // it: --picture - --theme nothing.
        if (std::string(mode) == "--picture") args.insert(args.begin() + 1, "-");
        const CliRun missing = next(args);
        EXPECT_EQ(missing.status, 2) << mode;
        EXPECT_EQ(missing.err, "huemark: nothing: no such theme (see --list-themes)\n") << mode;
        EXPECT_EQ(missing.out, "") << mode;
    }
}

}  // namespace
