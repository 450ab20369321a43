// The usage lines and the help, made from the table of options when the
// program is built.
#include <array>
#include <string>
#include <string_view>

#include "flow/cli.h"
#include "flow/options.h"

namespace flow {

namespace {

using namespace options;

// The ways to call the program, one a line; {NAME} stands for the option
// NAME and its argument as the table gives them.
constexpr std::string_view kForms[] = {
    "[{theme} | {print} | {apply}] [OPTION]... [PATH]",
    "[{theme}] {check} | {picture} [OPTION]... [PATH]",
    "{print} {save-as} [{force}] [PATH]",
    "{undo} | {history} [PATH]",
    "{list-themes} | {ls}",
};

constexpr std::string_view kAbout =
    "Sets the screen colors of the DOS text editor Tarn in its TARN.EXE.\n"
    "PATH is TARN.EXE itself, under any name, or the folder that holds it;\n"
    "without PATH the current folder is searched. A disk image is searched\n"
    "for TARN.EXE; IMAGE::PATH or IMAGE::N:PATH names it inside the image.\n";
constexpr std::string_view kSettingsHeading = "OPTIONs, for the screen, the pictures and the check:\n";
constexpr std::string_view kThemes =
    "THEME is a theme file, - for standard input, or the name of one of your\n"
    "themes or of a built-in one (see --list-themes). A theme has lines like\n"
    "\"Text area = White on Blue\". Every save can be undone: huemark --undo\n";
constexpr std::size_t kHelpColumn = 19;  // where each option's help begins

// "--NAME ARGUMENT", or "--NAME" for one that takes none.
constexpr std::string spelled(const OptionRow& row) {
    std::string out = std::string("--") + row.name;
    if (!row.argument.empty()) out.append(" ").append(row.argument);
    return out;
}

constexpr std::string usage_text() {
    std::string out;
    bool first = true;
    for (const std::string_view form : kForms) {
        out += first ? "usage: huemark " : "       huemark ";
        first = false;
        for (std::size_t at = 0; at < form.size();) {
            if (form[at] != '{') {
                out += form[at++];
                continue;
            }
            const std::size_t end = form.find('}', at);
            const std::size_t row = index_named(form.substr(at + 1, end - at - 1));
            if (row == kNoRow) throw "a usage line names an option the table does not have";
            out += spelled(kRows[row]);
            at = end + 1;
        }
        out += '\n';
    }
    return out;
}

constexpr std::string help_text() {
    std::string out = usage_text() + "\n" + std::string(kAbout) + "\n";
    bool settings = false;
    for (const OptionRow& row : kRows) {
        if (row.kind == Kind::Setting && !settings) out += kSettingsHeading;
        settings = settings || row.kind == Kind::Setting;
        std::string left = "  ";
        if (row.letter != 0) left += std::string("-") + row.letter + ", ";
        left += spelled(row);
        // A name too long for its column has its help on the next line.
        if (left.size() >= kHelpColumn) left.append("\n").append(kHelpColumn, ' ');
        else left.append(kHelpColumn - left.size(), ' ');
        out += left;
        for (const char c : row.help) {
            out += c;
            if (c == '\n') out.append(kHelpColumn, ' ');
        }
        out += '\n';
    }
    return out + "\n" + std::string(kThemes);
}

// Every option that chooses what the run does is in the usage lines.
constexpr bool usage_names_every_mode() {
    const std::string usage = usage_text();
    for (const OptionRow& row : kRows)
        if (row.kind == Kind::Mode && usage.find(spelled(row)) == std::string::npos) return false;
    return true;
}
static_assert(usage_names_every_mode());

// Two modes that go together say so of each other.
constexpr bool modes_agree() {
    for (const OptionRow& row : kRows)
        for (const int other : row.with)
            if (row.kind == Kind::Mode && other != 0) {
                const std::size_t them = index_of(other);
                if (them == kNoRow || (kRows[them].with[0] != row.value && kRows[them].with[1] != row.value))
                    return false;
            }
    return true;
}
static_assert(modes_agree());

template <std::size_t N>
constexpr std::array<char, N + 1> as_chars(const std::string& text) {
    std::array<char, N + 1> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = text[i];
    return out;
}

constexpr auto kUsageChars = as_chars<usage_text().size()>(usage_text());
constexpr auto kHelpChars = as_chars<help_text().size()>(help_text());

}  // namespace

const char* const kUsage = kUsageChars.data();
const char* const kHelp = kHelpChars.data();

}  // namespace flow
