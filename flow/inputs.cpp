// What the command line names: a theme and a palette to read.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/modes.h"
#include "themes/builtin.h"
#include "themes/library.h"
#include "themes/theme.h"

namespace flow {

namespace {

// Reads a theme or palette file (or standard input for "-"), of limit bytes
// at most; false with the reason.
bool read_text_file(const std::string& name, std::size_t limit, Msg too_long, std::string& text,
                    std::string& why) {
    const bool from_stdin = name == "-";
    const int fd = from_stdin ? 0 : ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = files::open_failure_reason(name, errno);
        return false;
    }
    struct stat st {};
    bool sound = true;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        why = said(Msg::IsADirectory);
        sound = false;
    }
    // A byte past the limit tells a file that is too long.
    if (sound && !files::read_up_to(fd, limit + 1, text)) {
        why = files::system_reason(errno);
        sound = false;
    } else if (sound && text.size() > limit) {
        why = said(too_long, {std::to_string(limit / 1024)});
        sound = false;
    }
    if (!from_stdin) ::close(fd);
    return sound;
}

// --palette: a name, else a file of sixteen colors; false after saying why.
bool load_palette(const std::string& name, colors::Palette& palette) {
    if (const colors::Palette* named = colors::named_palette(name)) {
        palette = *named;
        return true;
    }
    std::string text, why;
    if (!read_text_file(name, kPaletteLimit, Msg::TooLongPalette, text, why)) {
        // Perhaps a name mistyped: the names are offered.
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0 && errno == ENOENT) why = said(Msg::PaletteNames, {why});
        print_error(said(Msg::NamedWhy, {text::shown(name), why}));
        return false;
    }
    if (const auto error = colors::parse_palette(text, palette)) {
        print_error(said(Msg::AtLine, {text::shown(name), std::to_string(error->line), error->reason}));
        return false;
    }
    return true;
}

}  // namespace

// Finds, reads and parses the theme; false (after saying why) when it is
// found nowhere or unsound. Errors name the file read, or the built-in name.
bool load_theme(const std::string& given, themes::Theme& theme) {
    const themes::Source source = themes::find_theme(given);
    std::string text, why, name = given;
    switch (source.kind) {
        case themes::Source::Missing:
            print_error(said(Msg::NoSuchTheme, {text::shown(given)}));
            return false;
        case themes::Source::Builtin: text = themes::builtin_text(*source.builtin); break;
        case themes::Source::User: name = source.path; [[fallthrough]];
        default:
            if (!read_text_file(source.kind == themes::Source::Stdin ? "-" : source.path, kThemeLimit, Msg::TooLongTheme,
                                text, why)) {
                print_error(said(Msg::NamedWhy, {text::shown(name), why}));
                return false;
            }
    }
    const auto errors = themes::parse_theme(text, theme);
    for (const themes::ThemeError& e : errors)
        print_error(said(Msg::AtLine, {text::shown(name), std::to_string(e.line), e.reason}));
    return errors.empty();
}

// How colors are shown, into the kit; false when the palette cannot be had.
bool apply_color_options(const CommandLine& cl) {
    colors::wanted_depth = cl.colors;
    colors::bit7_mode = cl.bit7;
    colors::vision = cl.vision;
    if (cl.palette.empty()) return true;
    colors::Palette palette{};
    if (!load_palette(cl.palette, palette)) return false;
    colors::active_palette = palette;
    colors::palette_name = text::shown(cl.palette);
    return true;
}

}  // namespace flow
