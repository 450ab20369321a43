// The command line: getopt_long's list made from the table of options,
// the parse in steps, and the run each mode leads to.
#include "flow/cli.h"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/modes.h"
#include "flow/options.h"
#include "flow/version.h"
#include "images/disk_image.h"
#include "preview/picture.h"
#include "themes/library.h"

namespace flow {

namespace {

using namespace options;

// getopt_long's list, in the table's order.
constexpr std::array<option, std::size(kRows) + 1> kOptions = [] {
    // The extra entry stays all zero and ends the list, as getopt_long requires. The null flag
    // pointer in each entry makes getopt_long return the row's value, by which row_of finds the
    // row again.
    std::array<option, std::size(kRows) + 1> out{};
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        out[i] = {kRows[i].name, !kRows[i].argument.empty() ? required_argument : no_argument, nullptr,
                  kRows[i].value};
    return out;
}();

// ":" for a missing argument told apart, then every short form.
constexpr auto kLetters = [] {
    // There is room for the colon, one letter per row and a closing NUL. Rows without a letter
    // only leave more zeros at the end. No colon follows a letter, so a short form takes no
    // argument: letters h and V would give ":hV".
    std::array<char, std::size(kRows) + 2> out{':'};
    std::size_t at = 1;
    for (const OptionRow& row : kRows)
        if (row.letter != 0) out[at++] = row.letter;
    return out;
}();

// The index of value in names, or -1.
template <std::size_t N>
int index_in(const std::string_view (&names)[N], const char* value) {
    // Callers cast the index to an enum, so a list of names must keep the order of its
    // enumerators.
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == value) return static_cast<int>(i);
    return -1;
}

// Joins names for an error message: one name stands alone, two give "a or b", three give "a, b or
// c".
std::string one_of(const std::string_view* names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += i + 1 == count ? " or " : ", ";
        out += names[i];
    }
    return out;
}

const char* option_name(int value) {
    const OptionRow* row = row_of(value);
    return row != nullptr ? row->name : "?";
}

// The parse so far: the command line and the options seen.
struct Parse {
    CommandLine cl;
    std::vector<int> modes;  // the options of Kind::Mode, as seen
    std::vector<int> given;  // every option, as seen
    std::string error;       // what is wrong; "" while nothing is

    // An option joins given only after its reader has accepted it, so inside a reader this tells
    // of an earlier occurrence, not the present one.
    bool seen(int value) const {
        for (const int v : given)
            if (v == value) return true;
        return false;
    }
    // Returns false so that a reader can record the reason and stop in one statement.
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

// Starts from a fresh CommandLine, so nothing read before the error reaches the caller.
CommandLine usage_error(std::string error) {
    CommandLine cl;
    cl.mode = CommandLine::Usage;
    cl.error = std::move(error);
    return cl;
}

// --save-as, --force and --format.
bool read_companion(Parse& p, int c, const char* value) {
    if (c == kForce) {
        p.cl.force = true;
        return true;
    }
    if (p.seen(c)) return p.fail(said(Msg::GivenTwice, {option_name(c)}));
    if (c == kSaveAs) {
        p.cl.has_save_as = true;
        p.cl.save_as = value;
        return true;
    }
    const std::string_view format = value;
    if (format != "text" && format != "tsv") return p.fail(said(Msg::FormatNot, {text::quoted_argument(value)}));
    p.cl.tsv = format == "tsv";
    return true;
}

// An option that chooses what the run does: most exclude each other.
bool read_mode(Parse& p, const OptionRow& row, const char* value) {
    for (const int seen : p.modes) {
        if (seen == row.value) return p.fail(said(Msg::GivenTwice, {row.name}));
        if (row.with[0] != seen && row.with[1] != seen)
            return p.fail(said(Msg::NotTogether, {option_name(seen), row.name}));
    }
    p.modes.push_back(row.value);
    if (row.value == kTheme || row.value == kApply) {
        p.cl.has_theme = true;
        p.cl.theme = value;
    }
    if (row.value == kListImage) p.cl.listed = value;
    if (row.value == kPicture) {
        p.cl.picture = value;
        if (!preview::picture_format(p.cl.picture))
            return p.fail(said(Msg::PictureNot, {text::quoted_argument(p.cl.picture)}));
    }
    if (row.value != kTheme) p.cl.mode = row.mode;
    return true;
}

// --colors, --palette, --bit7 and --simulate.
bool read_setting(Parse& p, int c, const char* given) {
    if (p.seen(c)) return p.fail(said(Msg::GivenTwice, {option_name(c)}));
    const std::string value = text::quoted_argument(given);
    CommandLine& cl = p.cl;
    if (c == kColors) {
        const int i = index_in(colors::kColorDepthNames, given);
        if (i < 0)
            return p.fail(said(Msg::ColorsNot, {value, one_of(colors::kColorDepthNames, std::size(colors::kColorDepthNames))}));
        cl.colors = static_cast<colors::ColorDepth>(i);
    } else if (c == kPalette) {
        cl.palette = given;
        if (cl.palette.empty())
            return p.fail(said(Msg::PaletteEmpty, {one_of(colors::kPaletteNames, std::size(colors::kPaletteNames))}));
    } else if (c == kBit7) {
        constexpr std::string_view kBit7Names[] = {"blink", "bright"};
        const int i = index_in(kBit7Names, given);
        if (i < 0) return p.fail(said(Msg::Bit7Not, {value}));
        cl.bit7 = static_cast<colors::Bit7>(i);
    } else {
        std::string why;
        if (!colors::parse_simulation(given, cl.vision, why)) return p.fail(said(Msg::SimulateWhy, {value, why}));
    }
    return true;
}

// What getopt_long could not take: `given` is the word it stopped at.
std::string option_refused(int c, const std::string& given) {
    if (c == ':') return said(Msg::NeedsArgument, {option_name(optopt)});
    if (row_of(optopt) != nullptr && given.rfind("--", 0) == 0)
        return said(Msg::TakesNoArgument, {text::quoted_argument(given.substr(0, given.find('=')))});
    if (optopt != 0) return said(Msg::UnknownOption, {text::quoted_argument("-" + std::string(1, static_cast<char>(optopt)))});
    return said(Msg::UnknownOption, {text::quoted_argument(given.substr(0, given.find('=')))});
}

// Every option, each as it comes; false at the first that is wrong.
bool read_options(Parse& p, int argc, char* const argv[]) {
    // getopt_long's own messages are silenced; the reason goes into p.error and is printed once,
    // by run_command_line.
    opterr = 0;
    optind = 0;  // start afresh, also for a second parse in one process
    for (;;) {
        const int c = getopt_long(argc, argv, kLetters.data(), kOptions.data(), nullptr);
        if (c == -1) return true;
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const OptionRow* row = row_of(c);
        // '?' and ':' have no row in the table, so a refused option ends here.
        if (row == nullptr) return p.fail(option_refused(c, given));
        bool sound = true;
        switch (row->kind) {
            case Kind::About: break;
            case Kind::Companion: sound = read_companion(p, c, optarg); break;
            case Kind::Mode: sound = read_mode(p, *row, optarg); break;
            case Kind::Setting: sound = read_setting(p, c, optarg); break;
        }
        if (!sound) return false;
        // Recorded after the reader has run; any earlier and each option would find itself in seen
        // and be called a duplicate.
        p.given.push_back(c);
    }
}

// What the options ask of each other once all are read.
bool check_combination(Parse& p) {
    for (const OptionRow& row : kRows)
        if (row.kind == Kind::Companion && p.seen(row.value) && !p.seen(row.with[0]))
            return p.fail(said(Msg::NeedsOption, {row.name, option_name(row.with[0])}));
    const CommandLine& cl = p.cl;
    if (cl.has_save_as && !themes::valid_theme_name(cl.save_as))
        return p.fail(said(Msg::NotThemeName, {text::quoted_argument(cl.save_as), std::to_string(themes::kThemeNameBytes)}));
    if (cl.has_theme && cl.theme == "-" && cl.palette == "-")
        return p.fail(said(Msg::BothStdin));
    return true;
}

// PATH, the one word left after the options, if any.
bool read_path(Parse& p, int argc, char* const argv[]) {
    if (argc - optind > 1)
        return p.fail(said(Msg::OnePath, {text::quoted_argument(argv[optind]), text::quoted_argument(argv[optind + 1])}));
    if (argc - optind == 1) {
        if (p.cl.mode == CommandLine::ListThemes) return p.fail(said(Msg::ListThemesNoPath));
        if (p.cl.mode == CommandLine::ListImage) return p.fail(said(Msg::LsNoPath));
        p.cl.path = argv[optind];
        if (p.cl.path.empty()) return p.fail(said(Msg::PathEmpty));
    }
    return true;
}

// A theme as the notice line names it: by its name, a file by its file's
// name, standard input as such.
std::string theme_name(const std::string& given) {
    if (given == "-") return "from standard input";
    return given.substr(given.rfind('/') + 1);
}

}  // namespace

// Option errors come first: a refused option gives Usage even beside --help. The checks on
// combinations and PATH come after help and version, which therefore answer despite a missing
// companion or a surplus word.
CommandLine parse_command_line(int argc, char* const argv[]) {
    Parse p;
    if (!read_options(p, argc, argv)) return usage_error(p.error);
    // Help and version answer whatever else was given.
    for (const int about : {'h', 'V'}) {
        // With both given, help wins because 'h' is tried first. The table must keep a row for
        // each of these two values, since the result of row_of is used without a test.
        if (p.seen(about)) {
            CommandLine cl = p.cl;
            cl.mode = row_of(about)->mode;
            return cl;
        }
    }
    if (!check_combination(p) || !read_path(p, argc, argv)) return usage_error(p.error);
    return p.cl;
}

int run_command_line(int argc, char* const argv[], const screenkit::Console* (*screen)(), const Request& base) {
    const CommandLine cl = parse_command_line(argc, argv);
    switch (cl.mode) {
        case CommandLine::Usage:
            print_error(cl.error);
            std::fputs(kUsage, stderr);
            return 2;
        case CommandLine::Help: return put_out(kHelp);
        case CommandLine::Version: return put_out(std::string("huemark ") + kVersion + "\n");
        case CommandLine::ListThemes: return list_themes();
        case CommandLine::ListImage: return list_image(cl.listed, base.open);
        default: break;
    }
    Request request = base;
    if (cl.has_theme && !load_theme(cl.theme, request.theme.colors)) return 2;
    if (!apply_color_options(cl)) return 2;
    if (!cl.path.empty()) request.where = colorblock::parse_path(cl.path);
    if (cl.has_theme) request.theme.name = theme_name(cl.theme);
    // Standard output is for the theme, report or picture alone; every
    // message of those modes goes to standard error.
    switch (cl.mode) {
        case CommandLine::Print: return print_colors(cl, request);
        case CommandLine::Check: return check_contrast(cl.tsv, request);
        case CommandLine::Picture: return write_picture(cl.picture, request);
        case CommandLine::Undo: return undo_save(request);
        case CommandLine::History: return show_history(request);
        case CommandLine::Apply: return apply_colors(request);
        default: return huemark_main(screen(), request);
    }
}

}  // namespace flow
