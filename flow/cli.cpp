// The command line and the ways to work without the screen: printing the
// colors as a theme, writing a theme's colors through the save, undoing a
// save, and listing the saves and the themes.
#include "flow/cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "colorblock/colorblock.h"
#include "colorblock/messages.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/version.h"
#include "images/disk_image.h"
#include "preview/picture.h"
#include "themes/builtin.h"
#include "themes/history.h"
#include "themes/library.h"
#include "themes/theme.h"

namespace flow {

const char* const kUsage =
    "usage: huemark [--theme THEME | --print | --apply THEME] [OPTION]... [PATH]\n"
    "       huemark [--theme THEME] --check | --picture FILE [OPTION]... [PATH]\n"
    "       huemark --print --save-as NAME [--force] [PATH]\n"
    "       huemark --undo | --history [PATH]\n"
    "       huemark --list-themes | --ls IMAGE[::DIR]\n";

const char* const kHelp =
    "usage: huemark [--theme THEME | --print | --apply THEME] [OPTION]... [PATH]\n"
    "       huemark [--theme THEME] --check | --picture FILE [OPTION]... [PATH]\n"
    "       huemark --print --save-as NAME [--force] [PATH]\n"
    "       huemark --undo | --history [PATH]\n"
    "       huemark --list-themes | --ls IMAGE[::DIR]\n"
    "\n"
    "Sets the screen colors of the DOS text editor Tarn in its TARN.EXE.\n"
    "PATH is TARN.EXE itself, under any name, or the folder that holds it;\n"
    "without PATH the current folder is searched. A disk image is searched\n"
    "for TARN.EXE; IMAGE::PATH or IMAGE::N:PATH names it inside the image.\n"
    "\n"
    "  --theme THEME    start the screen from THEME's colors; written only on Y\n"
    "  --print          print the ten colors as a theme on standard output\n"
    "  --save-as NAME   with --print: keep them as your theme NAME instead\n"
    "  --force          with --save-as: replace your theme NAME if there is one\n"
    "  --apply THEME    write THEME's colors into TARN.EXE, without the screen\n"
    "  --check          print each item's colors and their contrast\n"
    "  --format F       with --check: text (the default) or tsv\n"
    "  --picture FILE   draw the screen into FILE (.svg, .html, or - for text)\n"
    "  --undo           put back the colors the file had before its latest save\n"
    "  --history        list the file's saves, newest first\n"
    "  --list-themes    list your themes and the built-in ones\n"
    "  --ls IMAGE[::DIR]\n"
    "                   list a folder inside a disk image (IMAGE::N:DIR in\n"
    "                   partition N): a name a line, folders ending in /\n"
    "OPTIONs, for the screen, the pictures and the check:\n"
    "  --colors WHEN    auto, direct, 256, 16, 8 or mono: the terminal's colors\n"
    "  --palette P      vga, no-brown, amber, green, white, mda, mda-amber,\n"
    "                   mda-white, or a file of sixteen colors\n"
    "  --bit7 MODE      blink (the default) or bright: how bit 7 shows\n"
    "  --simulate KIND  protanopia, deuteranopia, tritanopia, achromatopsia, or\n"
    "                   protanomaly, deuteranomaly, tritanomaly[:SEVERITY 0.1-1.0]\n"
    "  -h, --help       show this help\n"
    "  -V, --version    show the version\n"
    "\n"
    "THEME is a theme file, - for standard input, or the name of one of your\n"
    "themes or of a built-in one (see --list-themes). A theme has lines like\n"
    "\"Text area = White on Blue\". Every save can be undone: huemark --undo\n";

namespace {

// Values of the long options that have no short form.
enum : int {
    kTheme = 1000, kPrint, kApply, kCheck, kPicture, kUndo, kHistory, kListThemes, kListImage, kSaveAs, kForce,
    kColors, kPalette, kBit7, kSimulate, kFormat,
};

const option kOptions[] = {
    {"theme", required_argument, nullptr, kTheme},       {"print", no_argument, nullptr, kPrint},
    {"apply", required_argument, nullptr, kApply},       {"check", no_argument, nullptr, kCheck},
    {"picture", required_argument, nullptr, kPicture},   {"undo", no_argument, nullptr, kUndo},
    {"history", no_argument, nullptr, kHistory},         {"list-themes", no_argument, nullptr, kListThemes},
    {"ls", required_argument, nullptr, kListImage},
    {"save-as", required_argument, nullptr, kSaveAs},    {"force", no_argument, nullptr, kForce},
    {"colors", required_argument, nullptr, kColors},     {"palette", required_argument, nullptr, kPalette},
    {"bit7", required_argument, nullptr, kBit7},         {"simulate", required_argument, nullptr, kSimulate},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, 'h'},                 {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// --theme goes with the screen, --check and --picture; the rest of these exclude each other.
bool go_together(int a, int b) {
    return (a == kTheme && (b == kCheck || b == kPicture)) || (b == kTheme && (a == kCheck || a == kPicture));
}

// The index of value in names, or -1.
template <std::size_t N>
int index_in(const std::string_view (&names)[N], const char* value) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == value) return static_cast<int>(i);
    return -1;
}

std::string one_of(const std::string_view* names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += i + 1 == count ? " or " : ", ";
        out += names[i];
    }
    return out;
}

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
    print_error("standard output: " + colorblock::system_reason(errno));
    return 1;
}

// Reads a theme or palette file (or standard input for "-"), of limit bytes
// at most; false with the reason.
bool read_text_file(const std::string& name, std::size_t limit, const char* what, std::string& text,
                    std::string& why) {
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
    text.resize(limit + 1);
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
            why = colorblock::system_reason(errno);
            sound = false;
        } else if (n == 0) {
            break;
        } else if ((length += static_cast<std::size_t>(n)) > limit) {
            why = std::string("too long for ") + what + " (more than " + std::to_string(limit / 1024) + " KiB)";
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
            if (!read_text_file(source.kind == themes::Source::Stdin ? "-" : source.path, kThemeLimit, "a theme",
                                text, why)) {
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

// --palette: a name, else a file of sixteen colors; false after saying why.
bool load_palette(const std::string& name, screenkit::Palette& palette) {
    if (const screenkit::Palette* named = screenkit::named_palette(name)) {
        palette = *named;
        return true;
    }
    std::string text, why;
    if (!read_text_file(name, kPaletteLimit, "a palette", text, why)) {
        // Perhaps a name mistyped: the names are offered.
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0 && errno == ENOENT) why += " (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)";
        print_error(shown(name) + ": " + why);
        return false;
    }
    if (const auto error = screenkit::parse_palette(text, palette)) {
        print_error(shown(name) + ":" + std::to_string(error->line) + ": " + error->reason);
        return false;
    }
    return true;
}

// How colors are shown, into the kit; false when the palette cannot be had.
bool take_color_options(const CommandLine& cl) {
    screenkit::wanted_depth = cl.colors;
    screenkit::bit7_mode = cl.bit7;
    screenkit::vision = cl.vision;
    if (cl.palette.empty()) return true;
    screenkit::Palette palette{};
    if (!load_palette(cl.palette, palette)) return false;
    screenkit::active_palette = palette;
    screenkit::palette_name = shown(cl.palette);
    return true;
}

int write_picture(const std::string& file) {
    // On the heap: the stack may be small.
    const auto taken = std::make_unique<preview::Picture>();
    preview::Picture& picture = *taken;
    if (const int status = take_start_up_picture(picture); status != 0) return status;
    const std::string title = "Huemark: the colors of " + shown(edited_file);
    const preview::PictureColors colors = preview::active_colors();
    const preview::PictureFormat format = *preview::picture_format(file);
    if (format == preview::PictureFormat::Sgr) return put_out(preview::render_sgr(picture, colors));
    const std::string text = format == preview::PictureFormat::Svg ? preview::render_svg(picture, title, colors)
                                                                   : preview::render_html(picture, title, colors);
    if (is_the_file_read(file)) {
        print_error(shown(file) + (colorblock::inner_name.empty()
                                       ? ": is the TARN.EXE being read; a picture goes to a file of its own"
                                       : ": is the disk image being read; a picture goes to a file of its own"));
        return 1;
    }
    std::string why;
    if (!write_whole_file(file, text, why)) {
        print_error(shown(file) + ": " + why);
        return 1;
    }
    return 0;
}

// Reads TARN.EXE's colors only, to report them; false (after saying why,
// the file closed) when there are none to report. Nothing is being saved:
// the line names the file, as an open failure does.
bool read_colors_to_report() {
    colorblock::read_only = true;
    if (!read_tarn()) return false;
    if (const char* why = colorblock::block_unusable()) {
        colorblock::close_tarn();
        print_error(shown(colorblock::opened_path) + ": " + why);
        return false;
    }
    return true;
}

int print_colors(const CommandLine& cl) {
    if (!read_colors_to_report()) return 1;
    const std::string text = "# Huemark theme of " + shown(edited_file) + "\n# Tarn " +
                             build_label() + "\n" + themes::format_theme(item_attrs(), menu_item_order());
    colorblock::close_tarn();
    return cl.has_save_as ? save_as(cl, text) : put_out(text);
}

// The file's colors, or --theme's in their place, weighed as shown.
int check_contrast(bool tsv) {
    if (!read_colors_to_report()) return 1;
    take_start_theme();
    const std::string report = contrast_report(item_attrs(), tsv);
    colorblock::close_tarn();
    return put_out(report);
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
        const themes::HistoryEntry* last = themes::latest_undoable(entries, edited_file, item_attrs());
        if (last == nullptr) {
            print_error(shown(edited_file) + ": nothing to undo");
        } else if (item_attrs() != last->after) {
            print_error(shown(edited_file) + ": not undone: it was changed since that save (" + shown(last->time) + ")");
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
    // Every field of the history is the file's say: each line goes through
    // the filter that names do.
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        out += shown(text.substr(from, end - from)) + "\n";
        from = end + 1;
    }
    return put_out(out);
}

int list_themes() {
    std::string text;
    for (const themes::ListedTheme& t : themes::list_themes()) {
        std::string about = t.user ? "yours" + (t.about.empty() ? "" : ": " + shown(t.about)) : t.about;
        if (t.hidden) about += " (hidden by yours)";
        std::string name = shown(t.name);
        if (name.size() < 18) name.resize(18, ' ');
        text += name + " " + about + "\n";
    }
    return put_out(text);
}

// --ls: the names in a folder of a disk image, as a message would show them.
int list_image(const std::string& given) {
    // IMAGE::DIR, as for PATH: a file of that very name is still the image.
    std::string image = given, inner;
    struct stat st {};
    const std::size_t split = given.rfind("::");
    if (::stat(given.c_str(), &st) != 0 && split != std::string::npos && split > 0) {
        image = given.substr(0, split);
        inner = given.substr(split + 2);
    }
    const int fd = ::open(image.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    std::string why;
    if (fd < 0) why = open_failure_reason(image, error);
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = open_failure_reason(image, EINVAL);
    std::vector<std::string> names;
    if (why.empty()) {
        try {
            names = colorblock::image::list_folder(fd, image, inner);
        } catch (const colorblock::image::Refused& refused) {
            why = refused.reason;
        }
    }
    if (fd >= 0) ::close(fd);
    if (!why.empty()) {
        std::string said;  // a reason may list forms to type, over several lines
        for (std::size_t from = 0; from <= why.size();) {
            const std::size_t end = std::min(why.find('\n', from), why.size());
            said += (from > 0 ? "\n" : "") + shown(why.substr(from, end - from));
            from = end + 1;
        }
        print_error(shown(given) + ": " + said);
        return 1;
    }
    std::string text;
    for (const std::string& name : names) text += shown(name) + "\n";
    return put_out(text);
}

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[]) {
    CommandLine cl;
    std::vector<int> modes;  // --theme, --print, --apply, --check and --picture, as seen
    std::vector<int> settings;  // --colors, --palette, --bit7 and --simulate, as seen
    bool help = false, version = false, has_format = false;
    opterr = 0;
    optind = 0;  // start afresh, also for a second parse in one process
    for (;;) {
        const int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
        if (c == -1) break;
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const std::string name = std::string("--") + option_name(c);
        switch (c) {
            case 'h': help = true; break;
            case 'V': version = true; break;
            case kSaveAs:
                if (cl.has_save_as) return usage_error("--save-as is given twice");
                cl.has_save_as = true;
                cl.save_as = optarg;
                break;
            case kForce: cl.force = true; break;
            case kFormat: {
                if (has_format) return usage_error("--format is given twice");
                has_format = true;
                const std::string_view value = optarg;
                if (value != "text" && value != "tsv")
                    return usage_error("--format: '" + shown(optarg) + "' is not text or tsv");
                cl.tsv = value == "tsv";
                break;
            }
            case kTheme:
            case kPrint:
            case kApply:
            case kCheck:
            case kPicture:
            case kUndo:
            case kHistory:
            case kListThemes:
            case kListImage: {
                for (const int seen : modes) {
                    if (seen == c) return usage_error(name + " is given twice");
                    if (!go_together(seen, c))
                        return usage_error(std::string("--") + option_name(seen) + " and " + name +
                                           " cannot be used together");
                }
                modes.push_back(c);
                if (c == kTheme || c == kApply) {
                    cl.has_theme = true;
                    cl.theme = optarg;
                }
                if (c == kListImage) cl.listed = optarg;
                if (c == kPicture) {
                    cl.picture = optarg;
                    if (!preview::picture_format(cl.picture))
                        return usage_error("--picture: '" + shown(cl.picture) +
                                           "' does not end in .svg or .html, and is not -");
                }
                if (c != kTheme)
                    cl.mode = c == kPrint        ? CommandLine::Print
                              : c == kApply      ? CommandLine::Apply
                              : c == kCheck      ? CommandLine::Check
                              : c == kPicture    ? CommandLine::Picture
                              : c == kUndo       ? CommandLine::Undo
                              : c == kHistory    ? CommandLine::History
                              : c == kListImage  ? CommandLine::ListImage
                                                 : CommandLine::ListThemes;
                break;
            }
            case kColors:
            case kPalette:
            case kBit7:
            case kSimulate: {
                for (const int seen : settings)
                    if (seen == c) return usage_error(name + " is given twice");
                settings.push_back(c);
                const std::string value = shown(optarg);
                if (c == kColors) {
                    const int i = index_in(screenkit::kColorDepthNames, optarg);
                    if (i < 0)
                        return usage_error("--colors: '" + value + "' is not " +
                                           one_of(screenkit::kColorDepthNames, std::size(screenkit::kColorDepthNames)));
                    cl.colors = static_cast<screenkit::ColorDepth>(i);
                } else if (c == kPalette) {
                    cl.palette = optarg;
                    if (cl.palette.empty())
                        return usage_error("--palette: '' is not " +
                                           one_of(screenkit::kPaletteNames, std::size(screenkit::kPaletteNames)) +
                                           ", nor a FILE");
                } else if (c == kBit7) {
                    constexpr std::string_view kBit7Names[] = {"blink", "bright"};
                    const int i = index_in(kBit7Names, optarg);
                    if (i < 0) return usage_error("--bit7: '" + value + "' is not blink or bright");
                    cl.bit7 = static_cast<screenkit::Bit7>(i);
                } else {
                    std::string why;
                    if (!screenkit::parse_simulation(optarg, cl.vision, why))
                        return usage_error("--simulate: '" + value + "' " + why);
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
    if (has_format && cl.mode != CommandLine::Check) return usage_error("--format needs --check");
    if (cl.has_save_as && !themes::valid_theme_name(cl.save_as))
        return usage_error("'" + shown(cl.save_as) +
                           "' is not a theme name (letters, digits, '-', '_' and '.'; not first '.' or '-')");
    if (cl.has_theme && cl.theme == "-" && cl.palette == "-")
        return usage_error("the theme and the palette cannot both be read from standard input");
    if (argc - optind > 1)
        return usage_error("one PATH at most, not '" + shown(argv[optind]) + "' and '" +
                           shown(argv[optind + 1]) + "'");
    if (argc - optind == 1) {
        if (cl.mode == CommandLine::ListThemes) return usage_error("--list-themes takes no PATH");
        if (cl.mode == CommandLine::ListImage) return usage_error("--ls takes no PATH: give the folder as IMAGE::DIR");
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
        case CommandLine::ListImage: return list_image(cl.listed);
        default: break;
    }
    themes::Theme theme{};
    if (cl.has_theme && !load_theme(cl.theme, theme)) return 2;
    if (!take_color_options(cl)) return 2;
    name_tarn(cl.path);
    if (cl.mode != CommandLine::Screen) {
        // Standard output is for the theme, report or picture alone; every message goes to standard error.
        colorblock::message_to = stderr;
        start_theme = theme;
        switch (cl.mode) {
            case CommandLine::Print: return print_colors(cl);
            case CommandLine::Check: return check_contrast(cl.tsv);
            case CommandLine::Picture: return write_picture(cl.picture);
            case CommandLine::Undo: return undo_save();
            case CommandLine::History: return show_history();
            default: return apply_colors(theme);
        }
    }
    start_theme = theme;
    return huemark_main(screen());
}

}  // namespace flow
