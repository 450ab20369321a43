// The command line and the ways to work without the screen: printing the
// colors as a theme, writing a theme's colors through the save, undoing a
// save, and listing the saves and the themes.
#include "flow/cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "colorblock/colorblock.h"
#include "colorblock/messages.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/version.h"
#include "themes/builtin.h"
#include "themes/history.h"
#include "themes/library.h"
#include "themes/theme.h"

namespace flow {

const char* const kUsage =
    "usage: huemark [--theme THEME | --print [--save-as NAME [--force]] | --apply THEME |\n"
    "                --undo | --history | --list-themes] [PATH]\n";

const char* const kHelp =
    "usage: huemark [--theme THEME | --print [--save-as NAME [--force]] | --apply THEME |\n"
    "                --undo | --history | --list-themes] [PATH]\n"
    "\n"
    "Sets the screen colors of the DOS text editor Tarn in its TARN.EXE.\n"
    "\n"
    "PATH is TARN.EXE itself, under any name, or the folder that holds it;\n"
    "without PATH the current folder is searched. A disk image is searched\n"
    "for TARN.EXE; IMAGE::PATH or IMAGE::N:PATH names it inside the image.\n"
    "\n"
    "  --theme THEME   start the screen from THEME's colors; written only on Y\n"
    "  --print         print the ten colors as a theme on standard output\n"
    "  --save-as NAME  with --print: keep them as your theme NAME instead\n"
    "  --force         with --save-as: replace your theme NAME if there is one\n"
    "  --apply THEME   write THEME's colors into TARN.EXE, without the screen\n"
    "  --undo          put back the colors the file had before its latest save\n"
    "  --history       list the file's saves, newest first\n"
    "  --list-themes   list your themes and the built-in ones\n"
    "  -h, --help      show this help\n"
    "  -V, --version   show the version\n"
    "\n"
    "THEME is a theme file, - for standard input, or the name of one of your\n"
    "themes or of a built-in one (see --list-themes). A theme has lines like\n"
    "\"Text area = White on Blue\". Every save can be undone: huemark --undo\n";

namespace {

// Values of the long options that have no short form.
enum : int { kTheme = 1000, kPrint, kApply, kUndo, kHistory, kListThemes, kSaveAs, kForce };

const option kOptions[] = {
    {"theme", required_argument, nullptr, kTheme},
    {"print", no_argument, nullptr, kPrint},
    {"apply", required_argument, nullptr, kApply},
    {"undo", no_argument, nullptr, kUndo},
    {"history", no_argument, nullptr, kHistory},
    {"list-themes", no_argument, nullptr, kListThemes},
    {"save-as", required_argument, nullptr, kSaveAs},
    {"force", no_argument, nullptr, kForce},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char* option_name(int value) {
    for (const option& o : kOptions)
        if (o.name != nullptr && o.val == value) return o.name;
    return "?";
}

CommandLine usage_error(std::string error) {
    CommandLine cl;
    cl.mode = CommandLine::Usage;
    cl.error = std::move(error);
    return cl;
}

void print_error(const std::string& what) {
    const std::string line = "huemark: " + what + "\n";
    std::fputs(line.c_str(), stderr);
}

// Writes text on standard output; 0, or 1 when it could not be written.
int put_out(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    print_error(std::string("standard output: ") + std::strerror(errno));
    return 1;
}

// Reads a theme file (or standard input for "-"); false with the reason.
bool read_theme_file(const std::string& name, std::string& text, std::string& why) {
    const bool from_stdin = name == "-";
    const int fd = from_stdin ? 0 : ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = open_failure_reason(name, errno);
        return false;
    }
    struct stat st {};
    bool sound = true;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        why = "is a directory";
        sound = false;
    }
    // Read straight into the text, with room for a byte past the limit: no
    // buffer on the stack, which may be small.
    text.resize(kThemeLimit + 1);
    std::size_t length = 0;
    while (sound) {
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR) continue;
        // A standard input left non-blocking by whoever started us: wait for
        // the writer, as a blocking read would. The descriptor's flags are
        // shared with other processes, so they are left as they are.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            sound = false;
        } else if (n == 0) {
            break;
        } else if ((length += static_cast<std::size_t>(n)) > kThemeLimit) {
            why = "too long for a theme (more than " + std::to_string(kThemeLimit / 1024) + " KiB)";
            sound = false;
        }
    }
    text.resize(length);
    if (!from_stdin) ::close(fd);
    return sound;
}

// Finds, reads and parses the theme; false (after saying why) when it is
// found nowhere or unsound. Errors name the file read, or the built-in name.
bool load_theme(const std::string& given, themes::Theme& theme) {
    const themes::Source source = themes::find_theme(given);
    std::string text, why, name = given;
    switch (source.kind) {
        case themes::Source::Missing:
            print_error(shown(given) + ": no such theme (see --list-themes)");
            return false;
        case themes::Source::Builtin: text = themes::builtin_text(*source.builtin, menu_item_order()); break;
        case themes::Source::User: name = source.path; [[fallthrough]];
        default:
            if (!read_theme_file(source.kind == themes::Source::Stdin ? "-" : source.path, text, why)) {
                print_error(shown(name) + ": " + why);
                return false;
            }
    }
    const auto errors = themes::parse_theme(text, theme);
    for (const themes::ThemeError& e : errors)
        print_error(shown(name) + ":" + std::to_string(e.line) + ": " + e.reason);
    return errors.empty();
}

// PATH: a folder is searched as the current folder is; anything else is
// TARN.EXE itself, whatever its name.
void name_tarn(const std::string& path) {
    static std::string folder;
    if (path.empty()) return;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        folder = path;
        colorblock::search_dir = folder.c_str();
        return;
    }
    // IMAGE::PATH names TARN.EXE inside a disk image, IMAGE a regular file;
    // a file of that very name is still the file.
    const std::size_t split = path.rfind("::");
    struct stat image {};
    if (!exists && split != std::string::npos && split > 0 &&
        ::stat(path.substr(0, split).c_str(), &image) == 0 && S_ISREG(image.st_mode)) {
        colorblock::tarn_file = path.substr(0, split);
        colorblock::image_inner = path.substr(split + 2);
        colorblock::named_as_image = true;
        return;
    }
    colorblock::tarn_file = path;
}

// Keeps the printed theme as the user's theme NAME.
int save_as(const CommandLine& cl, const std::string& text) {
    const std::string file = themes::user_theme_path(cl.save_as);
    std::string why = themes::make_private_dirs(themes::user_theme_dir());
    bool exists = false;
    if (why.empty()) why = themes::write_file_whole(file, text, cl.force, &exists);
    if (exists) {
        print_error(cl.save_as + ": you have a theme of that name (--force replaces it)");
        return 1;
    }
    if (!why.empty()) {
        print_error(cl.save_as + ": not saved: " + shown(why));
        return 1;
    }
    return 0;
}

int print_colors(const CommandLine& cl) {
    colorblock::read_only = true;
    if (!read_tarn()) return 1;
    // Nothing is being saved: the line names the file, as an open failure does.
    if (const char* why = colorblock::block_unusable()) {
        colorblock::close_tarn();
        print_error(shown(colorblock::opened_path) + ": " + why);
        return 1;
    }
    const std::string text = "# Huemark theme of " + shown(edited_file) + "\n# Tarn " +
                             build_label() + "\n" + themes::format_theme(item_attrs(), menu_item_order());
    colorblock::close_tarn();
    return cl.has_save_as ? save_as(cl, text) : put_out(text);
}

int apply_colors(const themes::Theme& theme) {
    if (!read_tarn()) return 1;
    start_theme = theme;
    take_start_theme();
    save_colors(true);
    colorblock::close_tarn();
    return colorblock::save_failed ? 1 : 0;
}

// The history, or nothing after saying why it cannot be read.
bool history_entries(std::vector<themes::HistoryEntry>& entries) {
    const std::string why = themes::read_history(entries);
    if (why.empty()) return true;
    print_error("the history cannot be read: " + shown(why));
    return false;
}

int undo_save() {
    if (!read_tarn()) return 1;
    std::vector<themes::HistoryEntry> entries;
    int status = 1;
    if (colorblock::may_save() && history_entries(entries)) {
        const themes::HistoryEntry* last = themes::latest_undoable(entries, edited_file);
        if (last == nullptr) {
            print_error(shown(edited_file) + ": nothing to undo");
        } else if (item_attrs() != last->after) {
            print_error(shown(edited_file) + ": not undone: it was changed since that save (" + last->time + ")");
        } else {
            for (int i = 0; i < colorblock::kItemCount; ++i) {
                *colorblock::color_items[i].fore = last->before[i] & 0x0F;
                *colorblock::color_items[i].back = last->before[i] & 0xF0;
            }
            undoing = last->id;
            save_colors(false);
            undoing.clear();
            status = colorblock::save_failed ? 1 : 0;
        }
    }
    colorblock::close_tarn();
    return status;
}

int show_history() {
    colorblock::read_only = true;
    if (!read_tarn()) return 1;
    colorblock::close_tarn();
    std::vector<themes::HistoryEntry> entries;
    if (!history_entries(entries)) return 1;
    const std::string text = themes::describe_history(entries, edited_file, menu_item_order());
    if (text.empty()) {
        print_error(shown(edited_file) + ": no saves in the history");
        return 0;
    }
    return put_out(text);
}

int list_themes() {
    std::string text;
    for (const themes::ListedTheme& t : themes::list_themes()) {
        std::string about = t.user ? "yours" + (t.about.empty() ? "" : ": " + t.about) : t.about;
        if (t.hidden) about += " (hidden by yours)";
        std::string name = t.name;
        if (name.size() < 18) name.resize(18, ' ');
        text += name + " " + about + "\n";
    }
    return put_out(text);
}

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[]) {
    CommandLine cl;
    int modes = 0;  // --theme, --print, --apply, --undo, --history and --list-themes seen
    std::string first_mode;
    bool help = false, version = false;
    opterr = 0;
    optind = 0;  // start afresh, also for a second parse in one process
    for (;;) {
        const int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
        if (c == -1) break;
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        switch (c) {
            case 'h': help = true; break;
            case 'V': version = true; break;
            case kSaveAs:
                if (cl.has_save_as) return usage_error("--save-as is given twice");
                cl.has_save_as = true;
                cl.save_as = optarg;
                break;
            case kForce: cl.force = true; break;
            case kTheme:
            case kPrint:
            case kApply:
            case kUndo:
            case kHistory:
            case kListThemes: {
                const std::string name = std::string("--") + option_name(c);
                if (modes > 0)
                    return usage_error(name == first_mode ? name + " is given twice"
                                                          : first_mode + " and " + name +
                                                                " cannot be used together");
                ++modes;
                first_mode = name;
                cl.mode = c == kPrint        ? CommandLine::Print
                          : c == kApply      ? CommandLine::Apply
                          : c == kUndo       ? CommandLine::Undo
                          : c == kHistory    ? CommandLine::History
                          : c == kListThemes ? CommandLine::ListThemes
                                             : CommandLine::Screen;
                if (c == kTheme || c == kApply) {
                    cl.has_theme = true;
                    cl.theme = optarg;
                }
                break;
            }
            case ':':
                return usage_error(std::string("option '--") + option_name(optopt) +
                                   "' needs an argument");
            default:
                if (optopt >= kTheme || optopt == 'h' || optopt == 'V') {
                    if (given.rfind("--", 0) == 0)
                        return usage_error("option '" + shown(given.substr(0, given.find('='))) +
                                           "' takes no argument");
                }
                if (optopt != 0)
                    return usage_error("unknown option '-" + shown(std::string(1, static_cast<char>(optopt))) + "'");
                return usage_error("unknown option '" + shown(given.substr(0, given.find('='))) + "'");
        }
    }
    if (help) {
        cl.mode = CommandLine::Help;
        return cl;
    }
    if (version) {
        cl.mode = CommandLine::Version;
        return cl;
    }
    if (cl.has_save_as && cl.mode != CommandLine::Print) return usage_error("--save-as needs --print");
    if (cl.force && !cl.has_save_as) return usage_error("--force needs --save-as");
    if (cl.has_save_as && !themes::valid_theme_name(cl.save_as))
        return usage_error("'" + shown(cl.save_as) +
                           "' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')");
    if (argc - optind > 1)
        return usage_error("one PATH at most, not '" + shown(argv[optind]) + "' and '" +
                           shown(argv[optind + 1]) + "'");
    if (argc - optind == 1) {
        if (cl.mode == CommandLine::ListThemes) return usage_error("--list-themes takes no PATH");
        cl.path = argv[optind];
        if (cl.path.empty()) return usage_error("PATH is empty");
    }
    return cl;
}

int run_command_line(int argc, char* const argv[], const screenkit::Console* (*screen)()) {
    const CommandLine cl = parse_command_line(argc, argv);
    switch (cl.mode) {
        case CommandLine::Usage:
            print_error(cl.error);
            std::fputs(kUsage, stderr);
            return 2;
        case CommandLine::Help: return put_out(kHelp);
        case CommandLine::Version: return put_out(std::string("huemark ") + kVersion + "\n");
        case CommandLine::ListThemes: return list_themes();
        default: break;
    }
    themes::Theme theme{};
    if (cl.has_theme && !load_theme(cl.theme, theme)) return 2;
    name_tarn(cl.path);
    if (cl.mode != CommandLine::Screen) {
        // Standard output is for the theme alone; every message goes to standard error.
        colorblock::message_to = stderr;
        switch (cl.mode) {
            case CommandLine::Print: return print_colors(cl);
            case CommandLine::Undo: return undo_save();
            case CommandLine::History: return show_history();
            default: return apply_colors(theme);
        }
    }
    start_theme = theme;
    return huemark_main(screen());
}

}  // namespace flow
