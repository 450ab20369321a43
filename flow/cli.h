// The command line: the screen on a named TARN.EXE or folder, a theme to
// start from, printing or applying a theme without the screen, undoing a
// save, and listing the saves and the themes.
#pragma once

#include <string>

#include "colors/palette.h"
#include "flow/flow.h"
#include "screenkit/screenkit.h"

namespace flow {

struct CommandLine {
    enum Mode { Screen, Print, Apply, Check, Picture, Undo, History, ListThemes, ListImage, Help, Version, Usage } mode = Screen;
    bool has_theme = false;
    std::string theme;  // --theme or --apply: a theme file or name, "-" for standard input
    bool has_save_as = false;
    std::string save_as;  // --print --save-as: the name of the user's theme to write
    bool force = false;   // --save-as may replace the user's theme of that name
    std::string picture;  // --picture: the file to write, "-" for standard output
    std::string listed;   // --ls: IMAGE, IMAGE::DIR or IMAGE::N:DIR
    bool tsv = false;     // --check --format tsv
    // How colors are shown: on the screen, in pictures and in the check.
    colors::ColorDepth colors = colors::ColorDepth::Auto;
    std::string palette;  // --palette: a name or a file; "" for vga
    colors::Bit7 bit7 = colors::Bit7::Blink;
    colors::Simulation vision = colors::Vision::Normal;
    std::string path;   // TARN.EXE or the folder that holds it; "" for the current folder
    std::string error;  // for Usage: what is wrong
};

// Reads the options (getopt_long); nothing is opened.
CommandLine parse_command_line(int argc, char* const argv[]);

// The usage line for errors, and the whole help.
extern const char* const kUsage;
extern const char* const kHelp;

// The longest theme read; a longer one is refused unread.
constexpr std::size_t kThemeLimit = 64 * 1024;
// The longest palette file read: an emulator's whole configuration, comments and all.
constexpr std::size_t kPaletteLimit = 1024 * 1024;

// The whole program from its command line: the exit status. `screen` hands
// over the console, and is called only when the screen is to be shown, so
// --print, --apply, --help and usage errors never touch the terminal.
// `base` is what a run works on before the command line says otherwise:
// the current folder, and the real file calls; tests give their own.
int run_command_line(int argc, char* const argv[], const screenkit::Console* (*screen)(), const Request& base = {});

}  // namespace flow
