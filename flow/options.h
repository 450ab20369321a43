// The options, one table: what each is called, the argument it takes, the
// modes it goes with and its help. getopt_long's list, the usage lines and
// the help (options.cpp) are all made from it, so none of them can name an
// option the others do not.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "flow/cli.h"

namespace flow::options {

// Values of the long options that have no short form.
enum : int {
    kTheme = 1000, kPrint, kApply, kCheck, kPicture, kUndo, kHistory, kListThemes, kListImage, kSaveAs, kForce,
    kColors, kPalette, kBit7, kSimulate, kFormat,
};

// What an option is for: choosing what the run does; qualifying one of
// those (with the option it needs); how colors are shown; or help and version.
enum class Kind { Mode, Companion, Setting, About };

struct OptionRow {
    const char* name;          // the long name, without "--"
    char letter;               // the short form, or 0
    std::string_view argument; // its value as the texts call it; "" when it takes none
    int value;                 // what getopt_long returns for it
    Kind kind;
    CommandLine::Mode mode;    // Mode: what the run does (--theme changes nothing)
    std::array<int, 2> with;   // Mode: the modes it may be given with; Companion: the option it needs
    std::string_view help;     // its help; each '\n' goes on under the one before
};

using M = CommandLine::Mode;

// In the order the help lists them. The settings follow the "OPTIONs" line.
inline constexpr OptionRow kRows[] = {
    {"theme", 0, "THEME", kTheme, Kind::Mode, M::Screen, {kCheck, kPicture},
     "start the screen from THEME's colors; written only on Y"},
    {"print", 0, "", kPrint, Kind::Mode, M::Print, {}, "print the ten colors as a theme on standard output"},
    {"save-as", 0, "NAME", kSaveAs, Kind::Companion, M::Screen, {kPrint},
     "with --print: keep them as your theme NAME instead"},
    {"force", 0, "", kForce, Kind::Companion, M::Screen, {kSaveAs},
     "with --save-as: replace your theme NAME if there is one"},
    {"apply", 0, "THEME", kApply, Kind::Mode, M::Apply, {}, "write THEME's colors into TARN.EXE, without the screen"},
    {"check", 0, "", kCheck, Kind::Mode, M::Check, {kTheme}, "print each item's colors and their contrast"},
    {"format", 0, "F", kFormat, Kind::Companion, M::Screen, {kCheck}, "with --check: text (the default) or tsv"},
    {"picture", 0, "FILE", kPicture, Kind::Mode, M::Picture, {kTheme},
     "draw the screen into FILE (.svg, .html, or - for text)"},
    {"undo", 0, "", kUndo, Kind::Mode, M::Undo, {}, "put back the colors the file had before its latest save"},
    {"history", 0, "", kHistory, Kind::Mode, M::History, {}, "list the file's saves, newest first"},
    {"list-themes", 0, "", kListThemes, Kind::Mode, M::ListThemes, {}, "list your themes and the built-in ones"},
    {"ls", 0, "IMAGE[::DIR]", kListImage, Kind::Mode, M::ListImage, {},
     "list a folder inside a disk image (IMAGE::N:DIR in\npartition N): a name a line, folders ending in /"},
    {"colors", 0, "WHEN", kColors, Kind::Setting, M::Screen, {},
     "auto, direct, 256, 16, 8 or mono: the terminal's colors,\nand those of --picture -"},
    {"palette", 0, "P", kPalette, Kind::Setting, M::Screen, {},
     "vga, no-brown, amber, green, white, mda, mda-amber,\nmda-white, or a file of sixteen colors"},
    {"bit7", 0, "MODE", kBit7, Kind::Setting, M::Screen, {}, "blink (the default) or bright: how bit 7 shows"},
    {"simulate", 0, "KIND", kSimulate, Kind::Setting, M::Screen, {},
     "protanopia, deuteranopia, tritanopia, achromatopsia, or\nprotanomaly, deuteranomaly, tritanomaly[:SEVERITY 0.1-1.0]"},
    {"help", 'h', "", 'h', Kind::About, M::Help, {}, "show this help"},
    {"version", 'V', "", 'V', Kind::About, M::Version, {}, "show the version"},
};

// Indexes into kRows (kNoRow for none), which the build's own checks can
// use: they may not compare addresses.
constexpr std::size_t kNoRow = std::size(kRows);

constexpr std::size_t index_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].name == name) return i;
    return kNoRow;
}

constexpr std::size_t index_of(int value) {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].value == value) return i;
    return kNoRow;
}

// The row getopt_long's value stands for, or nullptr.
inline const OptionRow* row_of(int value) {
    const std::size_t i = index_of(value);
    return i < kNoRow ? &kRows[i] : nullptr;
}

}  // namespace flow::options
