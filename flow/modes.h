// What the command line hands on to: the runs without the screen, each
// returning the exit status, and the files the command line names.
#pragma once

#include <string>

#include "flow/cli.h"
#include "themes/theme.h"

namespace flow {

// "huemark: WHAT" on standard error.
void print_error(const std::string& what);
// Writes text on standard output; 0, or 1 when it could not be written.
int put_out(const std::string& text);

// --print, alone or with --save-as, on what the request names.
int print_colors(const CommandLine& cl, const Request& request);
// --check: the file's colors, or the request's theme's in their place, weighed as shown.
int check_contrast(bool tsv, const Request& request);
// --picture FILE.
int write_picture(const std::string& file, const Request& request);
// --apply: the request's theme's colors through the save.
int apply_colors(const Request& request);
// --undo: takes back the file's latest save.
int undo_save(const Request& request);
// --history: the file's saves, newest first.
int show_history(const Request& request);
// --list-themes.
int list_themes();
// --ls: the names in a folder of a disk image, as a message would show them;
// the image reached as `open` says.
int list_image(const std::string& given, const colorblock::OpenOptions& open);

// Finds, reads and parses the theme; false (after saying why) when it is
// found nowhere or unsound. Errors name the file read, or the built-in name.
bool load_theme(const std::string& given, themes::Theme& theme);
// How colors are shown, into the kit; false when the palette cannot be had.
bool apply_color_options(const CommandLine& cl);

}  // namespace flow
