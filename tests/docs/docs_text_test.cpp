// The README and the manual page keep up with the program: every menu row
// it draws, every build it names and every message it prints is described.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>

#include "base/files.h"
#include "base/messages.h"
#include "colorblock/colorblock.h"
#include "themes/theme.h"
#include "flow/cli.h"
#include "flow/options.h"
#include "flow/flow.h"
#include "flow/messages.h"
#include "images/messages.h"
#include "nbd/messages.h"
#include "themes/messages.h"
#include "colors/messages.h"
#include "terminal/messages.h"
#include "program/out_of_memory.h"
#include "preview/notice.h"
#include "terminal/refusals.h"
#include "terminal/terminal.h"
#include "tests/support/scratch.h"
#include "tools/screenshot/scenes.h"

namespace {

using namespace screenshots;

std::string source(const std::string& relative) {
    return scratch::read_text(std::string(HUEMARK_SOURCE_DIR) + "/" + relative);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The manual page as words: the escapes it may use around plain text dropped.
std::string man_text() {
    std::string text = source("huemark.1.in");
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "\\&"}) replace_all(text, font, "");
    replace_all(text, "\\-", "-");
    replace_all(text, "\\(aq", "'");
    replace_all(text, "\\e", "\\");
    return text;
}

// The README and the pages of docs/ it links, which hold its reference
// (every message, every key, every check), as one text; the README itself first.
std::string readme_and_its_pages() {
    const std::string readme = source("README.md");
    std::string text = readme;
    const std::regex page(R"(\]\((docs/[A-Za-z0-9_-]+\.md)(?:#[^)]*)?\))");
    std::set<std::string> read;
    for (std::sregex_iterator i(readme.begin(), readme.end(), page), end; i != end; ++i) {
        const std::string target = (*i)[1].str();
        if (!read.insert(target).second) continue;
        const std::string linked = source(target);
        EXPECT_FALSE(linked.empty()) << "README.md links " << target << ", which is missing or empty";
        text += "\n" + linked;
    }
    return text;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \n");
    return s.substr(first, last - first + 1);
}

const Keys kStartAndLeave = {scripted::kEnd, scripted::kEnter, scripted::byte('n')};

class DocsText : public ::testing::Test {
protected:
    void SetUp() override {
        readme_ = readme_and_its_pages();
        man_ = man_text();
        ASSERT_FALSE(source("README.md").empty()) << "README.md is missing";
        ASSERT_FALSE(man_.empty()) << "huemark.1.in is missing";
    }
    void expect_described(const std::string& what, const std::string& kind) {
        EXPECT_NE(readme_.find(what), std::string::npos) << kind << " \"" << what << "\" is not in README.md or its docs pages";
        EXPECT_NE(man_.find(what), std::string::npos) << kind << " \"" << what << "\" is not in huemark.1.in";
    }
    std::string readme_, man_;
};

TEST_F(DocsText, EveryRowOfTheMainMenuIsDescribed) {
    const Screen s = capture(kStartAndLeave, 0);
    int rows = 0;
    for (int row = 3; row <= 17; ++row) {
        std::string name = trim(row_text(s, row, 4, 21));
        if (!name.empty() && name[0] == '*') name = trim(name.substr(1));
        ASSERT_FALSE(name.empty()) << "menu row " << row;
        expect_described(name, "menu row");
        ++rows;
    }
    EXPECT_EQ(rows, 15);
    EXPECT_EQ(trim(row_text(s, 18, 4, 21)), "* - unavailable");
}

TEST_F(DocsText, EveryBuildLabelIsDescribed) {
    std::set<std::string> labels;
    const std::string lead = "Huemark " HUEMARK_PROJECT_VERSION " - Color configuration for Tarn ";
    for (int build = 1; build <= 5; ++build) {
        const Screen s = capture(kStartAndLeave, 0, build);
        const std::string line = trim(row_text(s, 23, 2, 78));
        ASSERT_EQ(line.rfind(lead, 0), 0u) << line;
        const std::string label = line.substr(lead.size());
        expect_described(label, "build label");
        labels.insert(label);
    }
    EXPECT_EQ(labels.size(), 5u) << "each build has its own label";
}

TEST_F(DocsText, TheBlinkRuleAndTheSamplesOverThePreviewAreDescribed) {
    // The example of the blink rule is the sample file's Box borders.
    for (const int attr : {0x9B, 0x1B}) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", attr);
        expect_described(hex, "blink example");
        expect_described(themes::attr_words(static_cast<std::uint8_t>(attr)), "blink example");
    }
    // The texts of the samples, as the screen shows them while their items are chosen.
    using namespace scripted;
    const Keys popup = {kEnd, kUp, kUp, kUp, kUp, kEnter, kEsc, kEnd, kEnter, byte('n')};
    const Screen p = capture(popup, 6);
    for (int row = 4; row <= 6; ++row) expect_described(trim(row_text(p, row, 56, 13)), "pop-up sample entry");
    EXPECT_EQ(trim(row_text(p, 5, 56, 13)), "Menu item 2");
    const Keys error = {kDown, kEnter, kEsc, kEnd, kEnter, byte('n')};
    const Screen e = capture(error, 2);
    EXPECT_EQ(trim(row_text(e, 7, 41, 13)), "Error msg");
    expect_described(trim(row_text(e, 7, 41, 13)), "error sample");
}

// String literals handed to the calls that print a message.
std::set<std::string> messages_in(const std::string& relative) {
    const std::string text = source(relative);
    EXPECT_FALSE(text.empty()) << relative;
    std::set<std::string> found;
    const std::regex call(R"re(\b(?:say|report_error|refuse|fail|block_read)\s*\(([^;]*?)\)\s*;)re");
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator c(text.begin(), text.end(), call), end; c != end; ++c) {
        const std::string args = (*c)[1].str();
        for (std::sregex_iterator l(args.begin(), args.end(), literal); l != end; ++l) {
            std::string message = (*l)[1].str();
            replace_all(message, "\\n", "\n");
            message = trim(message);
            if (!message.empty()) found.insert(message);
        }
    }
    return found;
}

TEST_F(DocsText, EveryMessageTheProgramPrintsIsDescribed) {
    std::set<std::string> all;
    // Every file of the kit, so that a file split off or added is read too; the tables of the file
    // layer and of the flow, which prints the kit's end, each row up to its first part.
    std::vector<std::string> files;
    auto first_parts = [&all](const auto& table) {
        for (const auto& row : table) {
            const std::string fixed = trim(std::string(row.text.substr(0, row.text.find('{'))));
            if (fixed.size() > 1) all.insert(fixed.back() == ':' ? fixed.substr(0, fixed.size() - 1) : fixed);
        }
    };
    first_parts(colorblock::kMessages);
    first_parts(flow::kMessages);
    for (const char* folder : {"screenkit"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(HUEMARK_SOURCE_DIR) + "/" + folder))
            if (entry.path().extension() == ".cpp") files.push_back(std::string(folder) + "/" + entry.path().filename().string());
    for (const std::string& file : files)
        for (const std::string& m : messages_in(file)) all.insert(m);
    // The messages are found at all: a few of them by name.
    for (const char* known : {"cannot open TARN.EXE file", "eof reached", "Too many windows!",
                              "Program halted.", "error syncing TARN.EXE",
                              "error writing TARN.EXE, its color block may be damaged"})
        EXPECT_EQ(all.count(known), 1u) << known;
    EXPECT_GE(all.size(), 14u);
    for (const std::string& m : all) expect_described(m, "message");
    expect_described("cannot use the terminal", "message");
    // Output the modes that print could not write, and the reason of a closed one.
    expect_described("huemark: standard output: ", "message");
    expect_described("bad file descriptor", "reason");
}

// A message's pattern as a search of the documentation: its fixed words as
// they are (the spaces and line ends around it aside), each {NAME} in capitals
// as the word the documentation writes there (a NAME or 'NAME', a <reason>, a
// N or a figure, or "..."), each {part} in small letters (a reason, who names a file) as
// any words it gives there, all within one span of code.
std::regex pattern_of(std::string_view message) {
    const std::size_t first = message.find_first_not_of(" \n");
    const std::size_t last = message.find_last_not_of(" \n");
    message = first == std::string_view::npos ? std::string_view() : message.substr(first, last - first + 1);
    std::string re;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        const std::size_t close = c == '{' ? message.find('}', at) : std::string_view::npos;
        std::size_t printf_end = at;
        if (c == '%') printf_end = message.find_first_of("sd", at);
        if (c == '%' && printf_end != std::string_view::npos && printf_end - at <= 3) {
            // A printf form's %s or %d (or %ld) takes the documentation's word, as {NAME} does.
            re += R"((?:'?[A-Z][A-Z0-9_.:]*'?|<[^>\n]+>|[0-9]+|\.\.\.))";
            at = printf_end;
        } else if (close != std::string_view::npos) {
            const bool words = at + 1 < close && message[at + 1] >= 'a' && message[at + 1] <= 'z';
            re += words ? R"([^`\n]+)" : R"((?:'?[A-Z][A-Z0-9_.:]*'?|<[^>\n]+>|[0-9]+|\.\.\.))";
            at = close;
        } else if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) {
            re += std::string("\\") + c;
        } else {
            re += c;
        }
    }
    return std::regex(re);
}

class MessageTables : public DocsText {
protected:
    // Every row of a library's table is in the README or the docs pages it links.
    template <typename Id, std::size_t N>
    void expect_table_described(const messages::Row<Id> (&table)[N], const char* library) {
        for (const messages::Row<Id>& row : table) {
            EXPECT_TRUE(std::regex_search(readme_, pattern_of(row.text)))
                << library << "'s message \"" << row.text << "\" is not in docs/messages.md or the README's other pages";
        }
    }
};

TEST_F(MessageTables, APatternMatchesTheDocumentationsWordsForItsParts) {
    // The test's own search: a part stands for a placeholder word, and the fixed words must be there.
    const std::string docs = "`huemark: PATH: not undone: it was changed since that save (TIME)` and `<reason>`";
    EXPECT_TRUE(std::regex_search(docs, pattern_of("huemark: {PATH}: not undone: it was changed since that save ({TIME})")));
    EXPECT_FALSE(std::regex_search(docs, pattern_of("huemark: {PATH}: not undone: it was changed since the save ({TIME})")));
    EXPECT_FALSE(std::regex_search(docs, pattern_of("huemark: {PATH}: not undone (it was changed)")));
    EXPECT_TRUE(std::regex_search(docs, pattern_of("  huemark: {PATH}: {reason} (TIME)\n")));
    EXPECT_FALSE(std::regex_search(docs, pattern_of("huemark: {PATH}: {reason} (DATE)")));
    // A printf form's conversions are parts too.
    const std::string colors = "`huemark: --colors WHEN: terminal type \"<TERM>\" has only N colors`";
    EXPECT_TRUE(std::regex_search(colors, pattern_of("huemark: --colors %s: terminal type \"%s\" has only %d colors")));
    EXPECT_FALSE(std::regex_search(colors, pattern_of("huemark: --colors %s: terminal kind \"%s\"")));
}

TEST_F(MessageTables, EveryMessageOfEachLibrarysTableIsDescribed) {
    expect_table_described(flow::kMessages, "flow");
    expect_table_described(colorblock::kMessages, "colorblock");
    expect_table_described(images::kMessages, "images");
    expect_table_described(nbd::kMessages, "nbd");
    expect_table_described(themes::kMessages, "themes");
    expect_table_described(colors::kMessages, "colors");
    expect_table_described(files::kMessages, "base");
    expect_table_described(terminal::kMessages, "terminal");
}

// A block that cannot be used is told in the save's line, and by --print,
// which saves nothing, in a line that names the file.
TEST_F(DocsText, EachReasonABlockCannotBeUsedIsDescribedInBothOfItsLines) {
    colorblock::reset();
    colorblock::Tarn read;
    read.block_whole = true;
    TarnVersion = colorblock::kUnknownBuild;
    const std::string unknown = colorblock::block_unusable(read);
    read.neither = true;
    const std::string neither = colorblock::block_unusable(read);
    read.neither = false;
    TarnVersion = 1;
    read.block_whole = false;
    const std::string cut_short = colorblock::block_unusable(read);
    colorblock::reset();
    EXPECT_EQ(std::set<std::string>({unknown, neither, cut_short}).size(), 3u);
    for (const std::string& why : {unknown, neither, cut_short}) {
        expect_described("TARN.EXE not saved: " + why, "message");
        expect_described("huemark: PATH: " + why, "message of --print");
    }
}

TEST_F(DocsText, TheSizesAndTheTerminalsThatWorkAreDescribed) {
    // The size notice as the terminal layer prints it, with its figures as the README writes them.
    std::string notice = terminal::kSizeNotice;
    ASSERT_NE(notice.find("%dx%d"), std::string::npos) << notice;
    replace_all(notice, "%dx%d", "WxH");
    EXPECT_NE(readme_.find(notice), std::string::npos) << notice;
    // The way out it shows below the notice.
    EXPECT_EQ(std::string(terminal::kSizeNoticeWayOut), "Ctrl-C quits");
    expect_described(terminal::kSizeNoticeWayOut, "size notice's way out");
    const std::string head = notice.substr(0, notice.find(" (this"));
    EXPECT_EQ(head, "Huemark needs an 80x24 terminal");
    expect_described(head, "size notice");
    // Past the largest size followed, the corner.
    const std::string side = std::to_string(terminal::kLargestSide);
    const std::string largest = "more than " + side + " lines or " + side + " columns";
    expect_described(largest, "largest size");
    expect_described("top left corner", "place on a huge terminal");
    for (const char* told : {"80x24", "centered", "alternate screen", "reverse video", "underlined", "dim",
                             "TERM=linux", "vt100"}) {
        EXPECT_NE(readme_.find(told), std::string::npos) << "README.md does not tell of " << told;
    }
    for (const char* told : {"80x24", "centered", "alternate screen", "reverse video", "underlined", "dim",
                             "Linux console", "vt100"}) {
        EXPECT_NE(man_.find(told), std::string::npos) << "huemark.1.in does not tell of " << told;
    }
    for (const char* stale : {"80x25 terminal", "25 lines", "must be 80x25"}) {
        EXPECT_EQ(readme_.find(stale), std::string::npos) << "README.md still says " << stale;
        EXPECT_EQ(man_.find(stale), std::string::npos) << "huemark.1.in still says " << stale;
    }
}

TEST_F(DocsText, EveryOptionOfTheHelpIsDescribed) {
    const std::string help = flow::kHelp;
    std::set<std::string> options;
    const std::regex option(R"((?:^|[\s,])(--?[a-zA-Z](?:[a-z0-9-]*[a-z0-9])?))");
    for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
        options.insert((*i)[1].str());
    // Every option of the table, long and short, and no other.
    std::set<std::string> in_table;
    for (const flow::options::OptionRow& row : flow::options::kRows) {
        in_table.insert(std::string("--") + row.name);
        if (row.letter != 0) in_table.insert(std::string("-") + row.letter);
    }
    EXPECT_EQ(options, in_table);
    for (const std::string& o : options) expect_described(o, "option");
    expect_described("THEME:LINE", "theme error");
    expect_described("128+n", "exit status");
}

// The options of --help, in its order of first mention.
std::vector<std::string> help_options() {
    const std::string help = flow::kHelp;
    std::vector<std::string> options;
    const std::regex option(R"((?:^|[\s,])(--?[a-zA-Z](?:[a-z0-9-]*[a-z0-9])?))");
    for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
        if (std::find(options.begin(), options.end(), (*i)[1].str()) == options.end()) options.push_back((*i)[1].str());
    return options;
}

TEST_F(DocsText, TheReadmesTableOfOptionsIsTheHelpsOptions) {
    // The table of the README's "Command line": its first column, each option once.
    const std::string readme = source("README.md");
    const std::size_t from = readme.find("\n## Command line\n");
    ASSERT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    std::set<std::string> in_table;
    int rows = 0;
    const std::regex row(R"(\n\| (`[^|]*`) \|)");
    const std::regex option(R"(`(--?[a-zA-Z](?:[a-z0-9-]*[a-z0-9])?)[ `])");
    for (std::sregex_iterator r(section.begin(), section.end(), row), end; r != end; ++r) {
        const std::string cell = (*r)[1].str();
        for (std::sregex_iterator o(cell.begin(), cell.end(), option); o != end; ++o) {
            EXPECT_TRUE(in_table.insert((*o)[1].str()).second) << (*o)[1].str() << " is in the table twice";
            ++rows;
        }
    }
    const std::vector<std::string> help = help_options();
    EXPECT_EQ(in_table, std::set<std::string>(help.begin(), help.end()));
    EXPECT_EQ(rows, static_cast<int>(help.size()));
}

TEST_F(DocsText, TheWayOutAndTheKeysOfEachScreenAreDescribed) {
    // The keys the notice line ends with at each screen, and its note on a theme not saved yet.
    using preview::Focus;
    for (const Focus focus : {Focus::MainMenu, Focus::AttributeMenu, Focus::ColorList, Focus::SavePrompt})
        expect_described(preview::key_hint(focus), "key hint");
    expect_described(preview::theme_notice("NAME"), "theme notice");
    // The README's table of keys names every key a screen uses, and the break.
    const std::string readme = source("README.md");
    const std::size_t from = readme.find("\n### Keys\n");
    ASSERT_NE(from, std::string::npos) << "README.md has no table of keys";
    const std::string keys = readme.substr(from, readme.find("\n## ", from) - from);
    for (const char* key : {"`Up`", "`Down`", "`Home`", "`End`", "`Enter`", "`Esc`", "`Y`", "`N`", "`Ctrl-C`", "`Ctrl-Z`"})
        EXPECT_NE(keys.find(key), std::string::npos) << "the README's keys do not name " << key;
    EXPECT_LT(from, readme.find("\n## Themes")) << "the keys come before the reference";
}

TEST_F(DocsText, TheReadmeIsAFiveMinuteReadWithTheWayOutAtItsTop) {
    // About 1,100 words before the reference of the command line: five minutes at a reading pace.
    const std::string readme = source("README.md");
    const std::size_t reference = readme.find("\n## Command line\n");
    ASSERT_NE(reference, std::string::npos);
    std::istringstream before(readme.substr(0, reference));
    const auto words = std::distance(std::istream_iterator<std::string>(before), std::istream_iterator<std::string>());
    EXPECT_LE(words, 1100) << "words before \"Command line\"";
    // The way out, in its first 25 lines: End, Enter, then N.
    std::istringstream lines(readme);
    std::string line, top;
    for (int n = 0; n < 25 && std::getline(lines, line); ++n) top += line + "\n";
    const std::size_t end = top.find("`End`"), enter = top.find("`Enter`", end), n = top.find("`N`", enter);
    EXPECT_TRUE(end != std::string::npos && enter != std::string::npos && n != std::string::npos)
        << "the way out is not in the README's first 25 lines:\n" << top;
    // A color list opens on Black whatever the item's color, which surprises a new user.
    EXPECT_NE(readme.substr(0, reference).find("on Black, whatever the item's color"), std::string::npos);
}

// The exit statuses in rows of the form "| N |" of a Markdown table, or ".B N" after ".TP" in the page.
std::set<std::string> statuses_in(const std::string& text, const std::regex& row) {
    std::set<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), row), end; i != end; ++i) found.insert((*i)[1].str());
    return found;
}

TEST_F(DocsText, TheExitStatusesAreTheSameEverywhere) {
    const std::string page = source("docs/messages.md");
    const std::size_t table = page.find("## Exit statuses");
    ASSERT_NE(table, std::string::npos);
    const std::set<std::string> in_page = statuses_in(page.substr(table), std::regex(R"(\n\| (\d+) \|)"));
    const std::size_t section = man_.find(".SH \"EXIT STATUS\"");
    ASSERT_NE(section, std::string::npos);
    const std::string exit_status = man_.substr(section, man_.find(".SH ", section + 1) - section);
    const std::set<std::string> in_man = statuses_in(exit_status, std::regex(R"(\n\.TP\n\.B (\d+)\n)"));
    // The breaks end with 128 and the signal's number.
    std::set<std::string> wanted = {"0", "1", "2"};
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) wanted.insert(std::to_string(128 + signal));
    EXPECT_EQ(in_page, wanted);
    EXPECT_EQ(in_man, wanted);
    // The README's short table: the first three, and the rest as 128+n.
    const std::string readme = source("README.md");
    const std::set<std::string> in_readme = statuses_in(readme, std::regex(R"(\n\| (\d+|128\+n) \|)"));
    EXPECT_EQ(in_readme, (std::set<std::string>{"0", "1", "2", "128+n"}));
}

TEST_F(DocsText, TheMessagesOfThemesAndUndoAreDescribed) {
    for (const char* message : {"no such theme (see --list-themes)", "you have a theme of that name (--force replaces it)",
                                "this save cannot be undone", "Your colors are kept; to write them later: huemark",
                                "Your colors could not be kept: ", "nothing to undo",
                                "not undone: it was changed since that save", "no saves in the history",
                                "the history cannot be read: ", "no color changed; nothing written",
                                "Your colors are kept in "}) {
        EXPECT_NE(readme_.find(message), std::string::npos) << "\"" << message << "\" is not in README.md";
    }
    // The page's escapes hide some words; these are found as the page shows them.
    for (const char* message : {"no such theme", "nothing to undo", "this save cannot be undone", "Your colors are kept",
                                "Your colors could not be kept", "no saves in the history",
                                "no color changed; nothing written", "Your colors are kept in",
                                "refused: the folder belongs to another user", "refused: a symbolic link",
                                "refused: not a regular file", "perhaps not written"})
        EXPECT_NE(man_.find(message), std::string::npos) << "\"" << message << "\" is not in huemark.1";
    for (const char* place : {"huemark/history", "huemark/unsaved", "huemark/themes", "@HUEMARK_THEMES_DIR@"})
        EXPECT_NE(man_.find(place), std::string::npos) << "file \"" << place << "\" is not in huemark.1.in";
    for (const char* place : {"huemark/history", "huemark/unsaved", "huemark/themes", "/usr/share/huemark/themes"})
        EXPECT_NE(readme_.find(place), std::string::npos) << "file \"" << place << "\" is not in README.md";
}

TEST_F(DocsText, EveryReasonForAFailedOpenIsDescribed) {
    const std::string here = HUEMARK_SOURCE_DIR;
    const std::string reasons[] = {
        files::open_failure_reason(here + "/no-such-file", ENOENT),
        files::open_failure_reason(here + "/README.md", EACCES),
        files::open_failure_reason(here, EISDIR),
        files::open_failure_reason("/dev/null", EINVAL),
        files::open_failure_reason(here + "/README.md/", ENOTDIR),
    };
    EXPECT_EQ(std::set<std::string>(std::begin(reasons), std::end(reasons)).size(), 5u);
    for (const std::string& r : reasons) expect_described(r, "reason");
    expect_described(std::string("huemark: DIR: ") + colorblock::kNoneInFolder, "message");
    expect_described(std::string("huemark: PATH: ") + colorblock::kNeither, "message");
    expect_described("huemark: ./tarn.exe: a directory, not a file", "message");
}

TEST_F(DocsText, TheEnvironmentIsDescribed) {
    for (const char* name :
         {"TERM", "LANG", "LC_*", "NO_COLOR", "LINES", "COLUMNS", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"})
        expect_described(name, "variable");
    EXPECT_NE(man_.find(".SH ENVIRONMENT"), std::string::npos);
}

// The lines of the first block that begins with a '#' line, from `from` on;
// blocks open and close with the given markers.
std::string example_after(const std::string& text, const std::string& from, const std::string& open,
                          const std::string& close) {
    for (std::size_t at = text.find(open, text.find(from)); at != std::string::npos;
         at = text.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        const std::size_t end = text.find(close, begin);
        if (end == std::string::npos) break;
        if (text.compare(begin, 1, "#") == 0) return text.substr(begin, end - begin);
    }
    return "";
}

TEST_F(DocsText, TheThemeExamplesAreSoundThemesAndTheSame) {
    const std::string in_readme = example_after(readme_, "## Themes", "```text\n", "```\n");
    const std::string in_man = example_after(man_, ".SH THEMES", ".nf\n", ".fi\n");
    ASSERT_FALSE(in_readme.empty()) << "no example theme in README.md";
    EXPECT_EQ(in_man, in_readme);
    themes::Theme theme{};
    const auto errors = themes::parse_theme(in_readme, theme);
    EXPECT_TRUE(errors.empty()) << "line " << errors.front().line << ": " << errors.front().reason;
    int named = 0;
    for (const auto& item : theme) named += item.has_value();
    EXPECT_GE(named, 3);
}

TEST_F(DocsText, RunningOutOfMemoryOrStackIsDescribed) {
    // The lines written where no message can be composed: the allocator's,
    // and the crash handler's, as the terminal layer holds it.
    for (const std::string line : {program::kOutOfMemoryLine, terminal::kOutOfStackLine}) {
        ASSERT_EQ(line.back(), '\n') << line;
        expect_described(line.substr(0, line.size() - 1), "message");
    }
}

TEST_F(DocsText, EachPictureRefusedOverTheFileBeingReadIsDescribed) {
    // The reasons --picture gives for a FILE that is TARN.EXE or its disk image.
    EXPECT_NE(std::string(flow::kPictureOverTarn), flow::kPictureOverImage);
    for (const char* reason :
         {flow::kPictureOverTarn, flow::kPictureOverImage, flow::kPictureOverBacking, flow::kPictureOverExtent})
        expect_described(reason, "--picture reason");
}

TEST_F(DocsText, EveryReasonTheTerminalIsRefusedForIsDescribed) {
    // The phrases of "cannot use the terminal: <reason>", as the terminal layer's table of reasons
    // puts them together: a reason's words and the words after the terminal type, each with the
    // colon when the system's error follows it.
    std::set<std::string> phrases;
    for (const terminal::RefusalText& row : terminal::kRefusals) {
        const std::string colon = row.error == terminal::ErrorShown::No ? "" : ":";
        const std::string after = trim(row.after);
        phrases.insert(after.empty() ? row.words + colon : row.words);
        if (!after.empty()) phrases.insert(after + colon);
    }
    for (const char* known : {"TERM is not set", "unknown terminal type", "cannot move the cursor",
                              "/dev/tty:", "Huemark is in the background",
                              "too many open files to look up"})
        EXPECT_EQ(phrases.count(known), 1u) << known;
    for (const std::string& phrase : phrases) expect_described(phrase, "terminal reason");
}

TEST_F(DocsText, TheReadmeShowsEveryPictureAndItsLinksResolve) {
    const std::regex image(R"(!\[[^\]]*\]\(([^)\s]+)\))");
    const std::string readme = source("README.md");
    std::set<std::string> linked;
    for (std::sregex_iterator i(readme.begin(), readme.end(), image), end; i != end; ++i) {
        const std::string target = (*i)[1].str();
        linked.insert(target);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(HUEMARK_SOURCE_DIR) + "/" + target))
            << "README.md shows " << target << ", which is not there";
    }
    for (const Scene& sc : scenes())
        EXPECT_EQ(linked.count(std::string("docs/") + sc.file), 1u) << "README.md does not show " << sc.file;
}

TEST_F(DocsText, TheSetUpCommandsAreTheMakefileTargets) {
    const std::string makefile = source("Makefile"), readme = source("README.md");
    for (const char* target : {"demo", "test", "install", "package", "screenshots", "fuzz", "bench"}) {
        EXPECT_NE(readme.find(std::string("make ") + target), std::string::npos)
            << "README.md does not tell of make " << target;
        if (std::string(target) != "fuzz" && std::string(target) != "bench") {
            EXPECT_TRUE(std::regex_search(makefile, std::regex(std::string("(^|\\n)") + target + ":")))
                << "the Makefile has no target " << target;
        }
    }
}

}  // namespace
