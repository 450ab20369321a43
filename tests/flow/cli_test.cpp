// The command line's parse: each option and each usage error, help and
// version, PATH, the reasons a file cannot be opened, and names shown in
// messages.
#include <cctype>
#include <set>

#include "cli_fixture.h"
#include "base/files.h"
#include "preview/notice.h"
#include "flow/options.h"

namespace {

// The command line after "huemark".
CommandLine parsed(const std::vector<std::string>& args) {
    // The strings live here and argv only points into them, so words gets its full length before
    // argv is filled: growing it later could move the strings and leave the pointers dangling.
    std::vector<std::string> words = {"huemark"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // As main gets it, argv ends with a null pointer that the count leaves out: for
    // parsed({"--print"}) the count is 2 and argv holds three pointers.
    argv.push_back(nullptr);
    // words and argv are gone once this returns, so whatever a test reads from the result must own
    // its text.
    return flow::parse_command_line(static_cast<int>(words.size()), argv.data());
}

// The shell completions offer an option's words from the program's refusal
// of an empty one: each word of the option's own table, in its order.
TEST(CommandLine, AnEmptyValueIsRefusedWithEveryWordTheOptionTakes) {
    // Joins the names as the messages do: one name stands alone, two give "a or b", three "a, b or
    // c". The test for the first name comes before the one for the last, so a single name gets no
    // " or ".
    auto words = [](const std::string_view* names, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(names[i]);
        return out;
    };
    // Where a table of names is at hand the expected text is built from it, so a word added there
    // must turn up in the message too; the words of --bit7 and --format are written out. For
    // --simulate the first name of the table is not offered: the pointer moves up by one and the
    // count drops by one, together, or the join would read past the table's end.
    const struct {
        const char* option;
        std::string error;
    } cases[] = {
        {"--colors", "--colors: '' is not " + words(colors::kColorDepthNames, std::size(colors::kColorDepthNames))},
        {"--palette", "--palette: '' is not " + words(colors::kPaletteNames, std::size(colors::kPaletteNames)) +
                          ", nor a FILE"},
        {"--bit7", "--bit7: '' is not blink or bright"},
        {"--simulate", "--simulate: '' is not " +
                           words(colors::kVisionNames + 1, std::size(colors::kVisionNames) - 1) +
                           " (a -omaly may add :SEVERITY)"},
        {"--format", "--format: '' is not text or tsv"},
    };
    for (const auto& c : cases) {
        // The empty value is a word of its own after the option, so it must count as a value given
        // and refused, not as an argument left out.
        const CommandLine cl = parsed({c.option, ""});
        EXPECT_EQ(cl.mode, CommandLine::Usage) << c.option;
        EXPECT_EQ(cl.error, c.error) << c.option;
    }
}
// The help lists each option as "  [-X, ]--NAME[ ARG]" with its help from
// column 20 (on the next line when the option is too long for that): each is
// one the parse knows, taking an argument exactly where the help shows one,
// and the usage lines name only options the help lists.
TEST(CommandLine, EachOptionTheHelpListsIsParsedWithTheArgumentItShows) {
    const std::string help = flow::kHelp;
    std::set<std::string> listed;
    std::vector<std::string> lines;
    // Cuts the help at each newline, without the newline itself: "a\nb\n" gives "a" and "b". Text
    // after the last newline would not be taken, so the help has to end with one for its last line
    // to be looked at.
    for (std::size_t from = 0, end; (end = help.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(help.substr(from, end - from));
    // Goes by index because an option's help may stand on the line after it, which is then read as
    // lines[i + 1].
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Two blanks and a dash begin an option's line. The usage lines and the help text set
        // under column 20 do not match and are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        std::size_t at = 2;
        char letter = 0;
        // In "  -h, --help" the character at 3 is 'h', not a dash, so it is the letter; ", " must
        // follow at 4, and at moves from 2 to 6, where "--help" begins. In a line without a letter
        // the character at 3 is the second dash and at stays 2.
        if (line[at + 1] != '-') {  // "-X, " before the long name
            letter = line[at + 1];
            ASSERT_EQ(line.substr(at + 2, 2), ", ") << line;
            at += 4;
        }
        // find gives npos when the name ends the line; the smaller of that and the line's length
        // makes name_end a position that can be used either way.
        const std::size_t name_end = std::min(line.find(' ', at), line.size());
        const std::string name = line.substr(at, name_end - at);
        // An argument is known by a capital one blank after the name. The length is tested first,
        // so that a name ending the line is not read past. The cast is needed because isupper is
        // undefined for a negative char other than EOF.
        const bool argument = name_end + 1 < line.size() && std::isupper(static_cast<unsigned char>(line[name_end + 1]));
        // The end of what stands left of the help. In a line that begins "  --theme FILE  " the
        // name ends at 9, the capital is at 10 and left_end is 14; without an argument it is just
        // the name's end.
        const std::size_t left_end = argument ? std::min(line.find(' ', name_end + 1), line.size()) : name_end;
        // Nothing follows on this line, so the help must open the next one. Position 19 counted
        // from 0 is column 20 counted from 1.
        if (left_end == line.size()) {
            ASSERT_LT(i + 1, lines.size()) << line;
            EXPECT_EQ(lines[i + 1].find_first_not_of(' '), 19u) << name << ": its help is not under column 20";
        } else {
            EXPECT_EQ(line.find_first_not_of(' ', left_end), 19u) << name << ": its help is not at column 20";
        }
        listed.insert(name);
        // The option is given with nothing after it. Comparing two truth values checks both ways:
        // an option shown with an argument must ask for it, and one shown without must not. Other
        // errors may still come back, since an option can need another beside it, as --format
        // needs --check; only "unknown option" is ruled out for all.
        const CommandLine alone = parsed({name});
        EXPECT_EQ(alone.error == "option '" + name + "' needs an argument", argument) << name;
        EXPECT_EQ(alone.error.find("unknown option"), std::string::npos) << name;
        // The same check from the other side. The value x need not be a good one: --colors=x is
        // refused for its word, which is not the error looked for here.
        const CommandLine with_value = parsed({name + "=x"});
        EXPECT_EQ(with_value.error == "option '" + name + "' takes no argument", !argument) << name;
        if (letter != 0) {
            // The letter is given alone, so this holds only for letters whose option takes no
            // argument and needs no other option.
            EXPECT_NE(parsed({std::string("-") + letter}).mode, CommandLine::Usage) << letter;
        }
    }
    // The table's names come without their dashes. Two sets are compared, so the order of the
    // help's lines is free, but an option missing on either side fails.
    std::set<std::string> in_table;
    for (const flow::options::OptionRow& row : flow::options::kRows) in_table.insert(std::string("--") + row.name);
    EXPECT_EQ(listed, in_table) << "the help lists other options than the table";
    const std::string usage = flow::kUsage;
    // Two dashes, a small letter, then letters, digits and dashes: a match stops at the blank or
    // bracket after the name, and a bare "--" is no match.
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    // The iterator keeps pointing into usage and at option, which is why both are named variables
    // and not temporaries. The check runs one way only: a listed option may be absent from the
    // usage lines.
    for (std::sregex_iterator o(usage.begin(), usage.end(), option), end; o != end; ++o)
        EXPECT_EQ(listed.count(o->str()), 1u) << o->str() << " is in the usage lines, not in the help's list";
}

// Each row of the table of options, as the help and the usage lines show it
// and as the parse reads it: its letter, its argument, its help, and, for
// one that chooses what the run does or qualifies such an option, its place
// in the usage lines beside the option it needs.
TEST(CommandLine, EachOptionOfTheTableIsInTheHelpTheUsageAndTheParseAsTheTableSays) {
    using flow::options::Kind;
    using flow::options::OptionRow;
    const std::string help = flow::kHelp, usage = flow::kUsage;
    std::vector<std::string> usage_lines;
    // Each line gets a blank at its end, so that an option that is the line's last word is also
    // found by the search below for its spelling with a blank after it.
    for (std::size_t from = 0, end; (end = usage.find('\n', from)) != std::string::npos; from = end + 1)
        usage_lines.push_back(usage.substr(from, end - from) + " ");
    // The option as help and usage write it: dashes and name, then a blank and the argument if the
    // row has one.
    const auto spelled = [](const OptionRow& row) {
        return std::string("--") + row.name + (row.argument.empty() ? "" : " " + std::string(row.argument));
    };
    for (const OptionRow& row : flow::options::kRows) {
        const std::string name = std::string("--") + row.name;
        // "  -X, --NAME ARG", its help at column 20 or on the next line, under it.
        const std::string left = "  " + (row.letter != 0 ? std::string("-") + row.letter + ", " : "") + spelled(row);
        // Only the first line of the row's help is compared. Without a newline in it, find gives
        // npos and the whole text is taken.
        const std::string first_help(row.help.substr(0, row.help.find('\n')));
        // Pads the left part to 19 characters, so that the help begins at column 20: "  -h,
        // --help" is 12 long and gets 7 blanks. The test on the size keeps the unsigned
        // subtraction from wrapping when the left part is longer.
        const std::string beside = left + std::string(left.size() < 19 ? 19 - left.size() : 0, ' ') + first_help + "\n";
        const std::string below = left + "\n" + std::string(19, ' ') + first_help + "\n";
        // A left part of 18 still leaves one blank before its help; from 19 on the help goes to
        // the next line. The newline in front ties the match to the start of a line, so the same
        // words further along a line do not count.
        EXPECT_NE(help.find("\n" + (left.size() < 19 ? beside : below)), std::string::npos) << name << " in the help";
        // The argument where the table has one, and the letter.
        EXPECT_EQ(parsed({name}).error == "option '" + name + "' needs an argument", !row.argument.empty()) << name;
        // With the check above, this pins the row's argument from both sides: a row with an empty
        // argument must refuse a value, and a row with one must ask for it when it is left out.
        EXPECT_EQ(parsed({name + "=x"}).error == "option '" + name + "' takes no argument", row.argument.empty())
            << name;
        if (row.letter != 0) {
            // Stricter than asking for no usage error: the letter must give the very mode the row
            // names.
            EXPECT_EQ(parsed({std::string("-") + row.letter}).mode, row.mode) << row.letter;
        }
        // --format is left to [OPTION]: "--check [--format F]" would take that line past 80 columns.
        if ((row.kind != Kind::Mode && row.kind != Kind::Companion) || name == "--format") continue;
        // A Companion is looked for beside the first option in its with list; others in that list
        // are not consulted. A Mode needs nothing beside it, and kNoRow stands for that.
        const std::size_t needs = row.kind == Kind::Companion ? flow::options::index_of(row.with[0]) : flow::options::kNoRow;
        bool named = false;
        for (const std::string& line : usage_lines) {
            // A blank or a closing bracket must follow, so an option is not taken as found where
            // its spelling is only the beginning of a longer word.
            const bool here = line.find(spelled(row) + " ") != std::string::npos ||
                              line.find(spelled(row) + "]") != std::string::npos;
            // One fitting line is enough, and the needed option must stand in that same line, not
            // merely somewhere in the usage.
            named = named || (here && (needs == flow::options::kNoRow ||
                                       line.find(spelled(flow::options::kRows[needs])) != std::string::npos));
        }
        EXPECT_TRUE(named) << name << " is in no usage line" << (needs == flow::options::kNoRow ? "" : " beside the option it needs")
                           << ":\n" << usage;
    }
}

// Each row is a command line and what its parse must give. Theme and path are expected empty on
// every usage error, even if they were read before the error was met, as in "--theme t --theme u";
// they are also empty for help, which takes "a b" without complaint, though an unknown option
// after --help is still refused. Of two options that clash, the message names first the one given
// first.
TEST(CommandLine, EachOptionAndEachUsageError) {
    // Cut words show 40 characters and then "...", counted with all that belongs to the word:
    // "deuteranomaly:" is 14 characters, which leaves 26 nines, and the two dashes of an unknown
    // option leave 38 letters. A word of exactly 40, as in the --bit7 row, is shown whole and
    // without dots.
    struct Case {
        std::vector<std::string> args;
        CommandLine::Mode mode;
        std::string theme, path, error;
    } cases[] = {
        {{}, CommandLine::Screen, "", "", ""},
        {{"games/tarn"}, CommandLine::Screen, "", "games/tarn", ""},
        {{"-"}, CommandLine::Screen, "", "-", ""},
        {{"--", "--print"}, CommandLine::Screen, "", "--print", ""},
        {{"--theme", "mine.theme"}, CommandLine::Screen, "mine.theme", "", ""},
        {{"--theme=mine.theme", "TARN.EXE"}, CommandLine::Screen, "mine.theme", "TARN.EXE", ""},
        {{"TARN.EXE", "--theme", "-"}, CommandLine::Screen, "-", "TARN.EXE", ""},
        {{"--print"}, CommandLine::Print, "", "", ""},
        {{"games", "--pr"}, CommandLine::Print, "", "games", ""},
        {{"--apply", "mine.theme", "games"}, CommandLine::Apply, "mine.theme", "games", ""},
        {{"--apply", "-"}, CommandLine::Apply, "-", "", ""},
        {{"-h"}, CommandLine::Help, "", "", ""},
        {{"--help", "a", "b"}, CommandLine::Help, "", "", ""},
        {{"-V"}, CommandLine::Version, "", "", ""},
        {{"--version"}, CommandLine::Version, "", "", ""},
        {{"-hV"}, CommandLine::Help, "", "", ""},
        {{"--bogus"}, CommandLine::Usage, "", "", "unknown option '--bogus'"},
        {{"--bogus=1"}, CommandLine::Usage, "", "", "unknown option '--bogus'"},
        {{"-x"}, CommandLine::Usage, "", "", "unknown option '-x'"},
        {{"-hx"}, CommandLine::Usage, "", "", "unknown option '-x'"},
        {{"--help", "-t"}, CommandLine::Usage, "", "", "unknown option '-t'"},
        {{"--theme"}, CommandLine::Usage, "", "", "option '--theme' needs an argument"},
        {{"games", "--apply"}, CommandLine::Usage, "", "", "option '--apply' needs an argument"},
        {{"--print=yes"}, CommandLine::Usage, "", "", "option '--print' takes no argument"},
        {{"--version=2"}, CommandLine::Usage, "", "", "option '--version' takes no argument"},
        {{"a", "b"}, CommandLine::Usage, "", "", "one PATH at most, not 'a' and 'b'"},
        {{"--print", "a", "b", "c"}, CommandLine::Usage, "", "", "one PATH at most, not 'a' and 'b'"},
        {{"a\x7F", "\x1b[2Jb"}, CommandLine::Usage, "", "", "one PATH at most, not 'a?' and '?[2Jb'"},
        // Each word quoted is cut as quoted text is; the longest were once repeated whole.
        {{"--simulate", std::string(100000, 'x')}, CommandLine::Usage, "", "",
         "--simulate: '" + std::string(40, 'x') + "...' is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or achromatopsia (a -omaly may add :SEVERITY)"},
        {{"--simulate", "deuteranomaly:" + std::string(100000, '9')}, CommandLine::Usage, "", "",
         "--simulate: 'deuteranomaly:" + std::string(26, '9') + "...' has a severity that is not 0.1 to 1.0"},
        {{"--colors", std::string(41, 'c')}, CommandLine::Usage, "", "",
         "--colors: '" + std::string(40, 'c') + "...' is not auto, direct, 256, 16, 8 or mono"},
        {{"--bit7", std::string(40, 'b')}, CommandLine::Usage, "", "", "--bit7: '" + std::string(40, 'b') + "' is not blink or bright"},
        {{"--check", "--format", std::string(5000, 'f')}, CommandLine::Usage, "", "",
         "--format: '" + std::string(40, 'f') + "...' is not text or tsv"},
        {{"--picture", std::string(5000, 'p')}, CommandLine::Usage, "", "",
         "--picture: '" + std::string(40, 'p') + "...' does not end in .svg or .html, and is not -"},
        {{"--" + std::string(5000, 'o')}, CommandLine::Usage, "", "", "unknown option '--" + std::string(38, 'o') + "...'"},
        {{"--print=" + std::string(5000, 'o')}, CommandLine::Usage, "", "", "option '--print' takes no argument"},
        {{std::string(5000, 'a'), "b"}, CommandLine::Usage, "", "", "one PATH at most, not '" + std::string(40, 'a') + "...' and 'b'"},
        {{"--print", "--save-as", std::string(5000, 'n')}, CommandLine::Usage, "", "",
         "'" + std::string(40, 'n') + "...' is not a theme name (at most 64 letters, digits, '-', '_' and '.'; not first '.' or '-')"},
        {{""}, CommandLine::Usage, "", "", "PATH is empty"},
        {{"--print", "--apply", "t"}, CommandLine::Usage, "", "", "--print and --apply cannot be used together"},
        {{"--apply", "t", "--print"}, CommandLine::Usage, "", "", "--apply and --print cannot be used together"},
        {{"--theme", "t", "--print"}, CommandLine::Usage, "", "", "--theme and --print cannot be used together"},
        {{"--theme", "t", "--apply", "u"}, CommandLine::Usage, "", "", "--theme and --apply cannot be used together"},
        {{"--print", "--print"}, CommandLine::Usage, "", "", "--print is given twice"},
        {{"--theme", "t", "--theme", "u"}, CommandLine::Usage, "", "", "--theme is given twice"},
        {{"--check"}, CommandLine::Check, "", "", ""},
        {{"--check", "--theme", "t", "games"}, CommandLine::Check, "t", "games", ""},
        {{"--theme", "t", "--picture", "a.svg"}, CommandLine::Picture, "t", "", ""},
        {{"--picture", "-"}, CommandLine::Picture, "", "", ""},
        {{"--picture", "A.HTML"}, CommandLine::Picture, "", "", ""},
        {{"--picture", "a.htm"}, CommandLine::Picture, "", "", ""},
        {{"--check", "--print"}, CommandLine::Usage, "", "", "--check and --print cannot be used together"},
        {{"--apply", "t", "--picture", "a.svg"}, CommandLine::Usage, "", "", "--apply and --picture cannot be used together"},
        {{"--check", "--picture", "a.svg"}, CommandLine::Usage, "", "", "--check and --picture cannot be used together"},
        {{"--check", "--check"}, CommandLine::Usage, "", "", "--check is given twice"},
        {{"--picture", "a.png"}, CommandLine::Usage, "", "", "--picture: 'a.png' does not end in .svg or .html, and is not -"},
        {{"--picture", "svg"}, CommandLine::Usage, "", "", "--picture: 'svg' does not end in .svg or .html, and is not -"},
        {{"--picture", "d.svg/x"}, CommandLine::Usage, "", "", "--picture: 'd.svg/x' does not end in .svg or .html, and is not -"},
        {{"--picture"}, CommandLine::Usage, "", "", "option '--picture' needs an argument"},
        {{"--check=1"}, CommandLine::Usage, "", "", "option '--check' takes no argument"},
        {{"--colors", "bogus"}, CommandLine::Usage, "", "", "--colors: 'bogus' is not auto, direct, 256, 16, 8 or mono"},
        {{"--colors", "256", "--colors", "16"}, CommandLine::Usage, "", "", "--colors is given twice"},
        {{"--bit7", "on"}, CommandLine::Usage, "", "", "--bit7: 'on' is not blink or bright"},
        {{"--simulate", "normal"}, CommandLine::Usage, "", "",
         "--simulate: 'normal' is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or achromatopsia (a -omaly may add :SEVERITY)"},
        {{"--simulate", "Protanopia"}, CommandLine::Usage, "", "",
         "--simulate: 'Protanopia' is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or achromatopsia (a -omaly may add :SEVERITY)"},
        {{"--palette", ""}, CommandLine::Usage, "", "", "--palette: '' is not vga, no-brown, amber, green, white, mda, mda-amber or mda-white, nor a FILE"},
        {{"--palette", "a", "--palette", "b"}, CommandLine::Usage, "", "", "--palette is given twice"},
        {{"--ls", "d.img::/TARN"}, CommandLine::ListImage, "", "", ""},
        {{"--ls=d.img"}, CommandLine::ListImage, "", "", ""},
        {{"--ls"}, CommandLine::Usage, "", "", "option '--ls' needs an argument"},
        {{"--ls", "d.img", "x"}, CommandLine::Usage, "", "", "--ls takes no PATH: give the folder as IMAGE::DIR"},
        {{"--ls", "d.img", "--print"}, CommandLine::Usage, "", "", "--ls and --print cannot be used together"},
        {{"--theme", "t", "--ls", "d.img"}, CommandLine::Usage, "", "", "--theme and --ls cannot be used together"},
        {{"--ls", "a", "--ls", "b"}, CommandLine::Usage, "", "", "--ls is given twice"},
        {{"--list-themes", "--ls", "d.img"}, CommandLine::Usage, "", "", "--list-themes and --ls cannot be used together"},
        {{"--simulate", "protanopia:0.5"}, CommandLine::Usage, "", "",
         "--simulate: 'protanopia:0.5' has no severity: only protanomaly, deuteranomaly and tritanomaly take one"},
        {{"--simulate", "deuteranomaly:1.1"}, CommandLine::Usage, "", "",
         "--simulate: 'deuteranomaly:1.1' has a severity that is not 0.1 to 1.0"},
        {{"--format", "tsv"}, CommandLine::Usage, "", "", "--format needs --check"},
        {{"--check", "--format", "csv"}, CommandLine::Usage, "", "", "--format: 'csv' is not text or tsv"},
        {{"--palette", "-", "--check", "--theme", "-"}, CommandLine::Usage, "", "",
         "the theme and the palette cannot both be read from standard input"},
    };
    for (const Case& c : cases) {
        // Each argument goes in brackets, so that an empty one still shows in a failure, as " []".
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        const CommandLine cl = parsed(c.args);
        EXPECT_EQ(cl.mode, c.mode) << shown;
        EXPECT_EQ(cl.theme, c.theme) << shown;
        // has_theme has no column of its own but follows from the theme, so a row cannot expect a
        // theme that is given and yet empty.
        EXPECT_EQ(cl.has_theme, !c.theme.empty()) << shown;
        EXPECT_EQ(cl.path, c.path) << shown;
        // The operands of --ls and --picture are not compared here: for those rows a right mode
        // and an empty error are what is checked.
        EXPECT_EQ(cl.error, c.error) << shown;
    }
}
// "-h no/such/folder" is the case that shows PATH is not looked at: if it were opened, the run
// would end with 1 and a reason.
TEST_F(Cli, HelpAndVersionGoToStandardOutputAndOpenNothing) {
    std::filesystem::remove(path("TARN.EXE"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, flow::kHelp},
        {{"-h", "no/such/folder"}, flow::kHelp},
        {{"--version"}, std::string("huemark ") + flow::kVersion + "\n"},
        {{"-V"}, std::string("huemark ") + flow::kVersion + "\n"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        // Removed again after rerun_setup, so that no case depends on whether the setup wrote the
        // file anew. A run that tried to open it would then fail and show it in its status and on
        // standard error.
        std::filesystem::remove(path("TARN.EXE"));
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        // cli() sets screens_taken from the run just made, so it has to be read before the next
        // call.
        EXPECT_EQ(screens_taken, 0) << c.args[0];
    }
    // Ties the version the program prints to the project's own, so that one cannot change without
    // the other.
    EXPECT_EQ(std::string(flow::kVersion), HUEMARK_PROJECT_VERSION);
    // rfind from position 0 can match only at the very start, so 0 means the help begins with the
    // usage text.
    EXPECT_EQ(std::string(flow::kHelp).rfind(flow::kUsage, 0), 0u) << "the help begins with the usage line";
}
TEST_F(Cli, OutputThatCannotBeWrittenEndsWithStatusOneAndSaysWhy) {
    // A theme cut short by a full disk must not pass for one saved whole.
    stdout_full_ = true;
    // stdout_full_ is handed on by cli() at each call, so setting it once covers the three runs;
    // googletest makes a new fixture for each test, so it does not reach the next one. Every write
    // to /dev/full fails with ENOSPC, which is the reason the message must give.
    for (const char* option : {"--print", "--help", "--version"}) {
        rerun_setup();
        const CliRun r = cli({option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "huemark: standard output: no space left on device\n") << option;
        EXPECT_EQ(tarn_bytes(), original_) << option;
    }
}
TEST_F(Cli, AUsageErrorPrintsItAndTheUsageLineWithStatusTwoAndOpensNothing) {
    // The theme is a good one, so in the cases that name it only the wrong use of the options can
    // be the reason for status 2.
    const std::string theme = write_text("good.theme", "Text area = White on Blue\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--theme"}, {"a", "b"}, {"--print", "--apply", theme}, {"--apply", theme, "--bogus"},
    };
    for (const auto& args : cases) {
        rerun_setup();
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        ASSERT_EQ(r.err.rfind("huemark: ", 0), 0u) << r.err;
        // The error takes one line, and all that follows its newline must be the usage text and
        // nothing more.
        const std::size_t end = r.err.find('\n');
        EXPECT_EQ(r.err.substr(end + 1), flow::kUsage) << args[0];
        EXPECT_EQ(screens_taken, 0) << args[0];
        EXPECT_EQ(tarn_bytes(), original_) << args[0];
    }
}
TEST_F(Cli, PathNamesTheFileOrTheFolderThatIsEdited) {
    // The current folder holds a TARN.EXE too: only the one named may change.
    std::filesystem::create_directories(path("other"));
    std::filesystem::create_directories(path("folder"));
    std::filesystem::create_directories(path("empty"));
    struct Case {
        const char* what;
        std::string arg;        // PATH, relative to the test's folder; "" for none
        std::string edited;     // the file that must change; "" for none
        int status;
        std::string out, err;
    } cases[] = {
        {"no PATH: the current folder", "", "TARN.EXE", 0, "", ""},
        {"the file itself, under another name", "other/MYTARN.BIN", "other/MYTARN.BIN", 0, "", ""},
        {"a folder, searched as the current folder is", "folder", "folder/tarn.exe", 0, "", ""},
        {"a folder written with a slash", "folder/", "folder/tarn.exe", 0, "", ""},
        {"a missing file", "other/NOPE.EXE", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("other/NOPE.EXE") + ": no such file\n"},
        {"a folder without TARN.EXE", "empty", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("empty") + ": no file named TARN.EXE in this folder, in any spelling\n"},
        {"a folder without TARN.EXE, written with a slash", "empty/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("empty") + "/: no file named TARN.EXE in this folder, in any spelling\n"},
        {"a file written with a slash", "other/MYTARN.BIN/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("other/MYTARN.BIN") + "/: not a directory\n"},
        {"a folder whose tarn.exe is a folder", "dirtarn", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("dirtarn") + "/tarn.exe: a directory, not a file\n"},
        {"a folder whose Tarn.Exe is a FIFO", "fifotarn/", "", 1, "cannot open TARN.EXE file\n",
         "huemark: " + path("fifotarn") + "/Tarn.Exe: a FIFO, not a file\n"},
    };
    std::filesystem::create_directories(path("dirtarn/tarn.exe"));
    std::filesystem::create_directories(path("fifotarn"));
    // Asserted, because without the FIFO the case would meet an empty folder and test another
    // message. Opening a FIFO only for reading waits until something opens it for writing, so a
    // run that did so here would hang.
    ASSERT_EQ(::mkfifo(path("fifotarn/Tarn.Exe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        rerun_setup();
        // Written afresh for each case, since an earlier one may have saved into them. The three
        // files are of different builds, so each one's expected bytes are worked out with its own
        // build's offsets.
        const auto other = write_tarn({2}, "other/MYTARN.BIN");
        const auto folder = write_tarn({3}, "folder/tarn.exe");
        // No PATH means no word at all; an empty word would be the usage error "PATH is empty".
        const std::vector<std::string> args = c.arg.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{path(c.arg)};
        const CliRun r = cli(args, kBlueAndSave);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        const struct {
            std::string name;
            std::vector<std::uint8_t> bytes;
            int build;
        } files[] = {{"TARN.EXE", original_, 1}, {"other/MYTARN.BIN", other, 2}, {"folder/tarn.exe", folder, 3}};
        // All three files are compared in every case, also those that fail, so a save that went to
        // the wrong file is caught as well as one that did not happen.
        for (const auto& f : files) {
            auto expected = f.bytes;
            // The low four bits are the foreground and the bits above them the background: the
            // keys set the foreground to 1, Blue, and the 5 above it, Magenta, stays.
            if (f.name == c.edited) expected[sampletarn::color_offset(f.build, 0)] = 0x51;  // Blue on Magenta
            EXPECT_EQ(tarn_bytes(f.name), expected) << c.what << ": " << f.name;
        }
        if (c.status != 0) {
            EXPECT_TRUE(r.reads.empty()) << c.what << ": nothing is drawn";
            // A failed run has no screen to look at, and reads[0] below must not be taken from an
            // empty list.
            continue;
        }
        ASSERT_FALSE(r.reads.empty()) << c.what;
        // Built from the file that is edited, not from the PATH given: for "folder" the line must
        // name the tarn.exe found inside it, by its canonical path.
        const std::string notice = preview::notice_line(canonical(c.edited));
        EXPECT_EQ(text_at(r.reads[0], 24, 2, static_cast<int>(notice.size())), notice) << c.what;
    }
}
TEST_F(Cli, AFailedOpenSaysWhy) {
    std::filesystem::create_directories(path("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string target;
        bool refuse_access;  // the open fails as on a file one may not write
        std::string reason;
    } cases[] = {
        {"missing", path("NOPE.EXE"), false, "no such file"},
        {"under a file, not a folder", path("TARN.EXE") + "/x", false, "not a directory"},
        {"in a folder that is not there", path("nowhere/TARN.EXE"), false, "no such file"},
        {"a FIFO", path("fifo"), false, "not a regular file"},
        {"a device", "/dev/null", false, "not a regular file"},
        {"not allowed", path("TARN.EXE"), true, "permission denied"},
    };
    for (const Case& c : cases) {
        // Each reason is tried in all three modes, because the reason is the same but the stream
        // that the first line goes to is not.
        for (const char* mode : {"screen", "--print", "--apply"}) {
            rerun_setup();
            const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
            // The refusal is made by an open that fails as open(2) does, with errno set and -1
            // returned. Permission bits on the file would not stop a run as root.
            if (c.refuse_access)
                file_ops_.open = [](const char*, bool) {
                    errno = EACCES;
                    return -1;
                };
            // The options are put in front of the target, so --apply is followed by its theme and
            // the target remains the PATH.
            std::vector<std::string> args = {c.target};
            if (std::string(mode) == "--print") args.insert(args.begin(), "--print");
            if (std::string(mode) == "--apply") args.insert(args.begin(), {"--apply", theme});
            const CliRun r = cli(args);
            // Put back at once, or the next run would be refused too, whatever its target.
            file_ops_ = colorblock::real_file_ops;
            const std::string why = "huemark: " + c.target + ": " + c.reason + "\n";
            EXPECT_EQ(r.status, 1) << c.what << ", " << mode;
            if (std::string(mode) == "screen") {
                EXPECT_EQ(r.out, "cannot open TARN.EXE file\n") << c.what;
                EXPECT_EQ(r.err, why) << c.what;
            } else {
                // Standard output is the theme's alone.
                EXPECT_EQ(r.out, "") << c.what << ", " << mode;
                // Here both lines are on standard error, the general one first and the reason
                // after it.
                EXPECT_EQ(r.err, "cannot open TARN.EXE file\n" + why) << c.what << ", " << mode;
            }
            EXPECT_TRUE(r.reads.empty()) << c.what << ", " << mode;
            EXPECT_EQ(tarn_bytes(), original_) << c.what << ", " << mode;
        }
    }
    // The function is called with an errno chosen by hand and nothing is opened, which gives the
    // words for a failure that the cases above do not bring about. EROFS at the end is tried the
    // same way.
    EXPECT_EQ(files::open_failure_reason(path("folder"), EISDIR), "is a directory");
    // A folder's name and the file's are joined with one slash.
    rerun_setup();
    write_tarn({3}, "folder/tarn.exe");
    file_ops_.open = [](const char*, bool) {
        errno = EACCES;
        return -1;
    };
    const CliRun r = cli({path("folder/")});
    file_ops_ = colorblock::real_file_ops;
    EXPECT_EQ(r.err, "huemark: " + path("folder/tarn.exe") + ": permission denied\n");
    // And the root folder is named as "/", not "//tarn.exe".
    rerun_setup();
    // The root folder is the machine's own, so the check is made only where neither of these files
    // exists; otherwise the run might find one and open it.
    if (!std::filesystem::exists("/tarn.exe") && !std::filesystem::exists("/TARN.EXE")) {
        EXPECT_EQ(cli({"/"}).err, "huemark: /: no file named TARN.EXE in this folder, in any spelling\n");
    }
    EXPECT_EQ(files::open_failure_reason(path("TARN.EXE"), EROFS), "read-only file system");
}
TEST(CommandLine, TheColorOptionsAreReadWithEveryMode) {
    // The first row holds the defaults. A palette is expected back as the word given, whether a
    // name or a file, so the parse alone does not tell whether it can be used. A bare
    // "deuteranomaly" stands for severity 0.6, while "tritanomaly:0.3" brings its own.
    struct Case {
        std::vector<std::string> args;
        colors::ColorDepth colors;
        std::string palette;
        colors::Bit7 bit7;
        colors::Simulation vision;
    } const cases[] = {
        {{}, colors::ColorDepth::Auto, "", colors::Bit7::Blink, colors::Vision::Normal},
        {{"--colors", "direct", "--palette", "amber"}, colors::ColorDepth::Direct, "amber",
         colors::Bit7::Blink, colors::Vision::Normal},
        {{"--colors=mono", "--bit7=bright", "--print"}, colors::ColorDepth::Mono, "", colors::Bit7::Bright,
         colors::Vision::Normal},
        {{"--check", "--colors", "8", "--simulate", "tritanopia", "--palette", "my.pal"}, colors::ColorDepth::Eight,
         "my.pal", colors::Bit7::Blink, colors::Vision::Tritanopia},
        {{"--colors", "256", "--simulate", "deuteranopia"}, colors::ColorDepth::Xterm256, "",
         colors::Bit7::Blink, colors::Vision::Deuteranopia},
        {{"--colors", "16", "--simulate", "protanopia", "--bit7", "blink"}, colors::ColorDepth::Sixteen, "",
         colors::Bit7::Blink, colors::Vision::Protanopia},
        {{"--simulate", "deuteranomaly", "--palette", "mda"}, colors::ColorDepth::Auto, "mda",
         colors::Bit7::Blink, {colors::Vision::Deuteranomaly, 0.6}},
        {{"--simulate=tritanomaly:0.3"}, colors::ColorDepth::Auto, "", colors::Bit7::Blink,
         {colors::Vision::Tritanomaly, 0.3}},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parsed(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0] + "...";
        // Checked first and with the parse's error, so that a row refused outright says why before
        // its fields are seen to differ.
        EXPECT_NE(cl.mode, CommandLine::Usage) << shown << ": " << cl.error;
        EXPECT_EQ(cl.colors, c.colors) << shown;
        EXPECT_EQ(cl.palette, c.palette) << shown;
        EXPECT_EQ(cl.bit7, c.bit7) << shown;
        EXPECT_EQ(cl.vision, c.vision) << shown;
    }
}
// Each message that names a file passes the name through text::shown.
TEST_F(Cli, ANameWithTerminalControlsReachesNoMessageRaw) {
    // The literal is split before "8m" because a hex escape takes every hex digit that follows,
    // and 8 is one. The bytes C2 9B are the UTF-8 form of the control U+009B; the lone 9B at the
    // end is not valid UTF-8.
    const std::string raw = "nofile\x1B[?1049h\x1B[?25l\xC2\x9B" "8m\x9B";
    // Each escape byte becomes one '?', the two bytes C2 9B together one, and the lone 9B one. The
    // printable rest of each sequence stays, harmless without what introduced it.
    const std::string safe = "nofile?[?1049h?[?25l?8m?";
    // The theme has to be readable, so that the --apply case gets as far as the missing file whose
    // name is under test.
    const std::string theme = write_text("t.theme", "Text area = 0x1F\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"the screen on a missing file", {path(raw)}, "huemark: " + path(safe) + ": no such file\n"},
        {"--print on a missing file", {"--print", path(raw)},
         "cannot open TARN.EXE file\nhuemark: " + path(safe) + ": no such file\n"},
        {"--apply on a missing file", {"--apply", theme, path(raw)},
         "cannot open TARN.EXE file\nhuemark: " + path(safe) + ": no such file\n"},
        {"a missing theme", {"--theme", path(raw)}, "huemark: " + path(safe) + ": no such file\n"},
        {"two PATHs", {raw, raw}, "huemark: one PATH at most, not '" + safe + "' and '" + safe + "'\n" + flow::kUsage},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const CliRun r = cli(c.args);
        // The whole of standard error is compared, so a raw byte anywhere in it fails, not only
        // one inside the name.
        EXPECT_EQ(r.err, c.err) << c.what;
        // Only "not 0" is asked, because the cases differ: a file that cannot be opened ends the
        // run with 1, two PATHs with 2.
        EXPECT_NE(r.status, 0) << c.what;
    }
}

}  // namespace
