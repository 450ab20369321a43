// The messages of the command line and of the runs around the screen, as
// their table (base/messages.h): the code prints them from here alone.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace flow {

enum class Msg {
    Line,
    Refused,
    RawCopyHint,
    NamePathHint,
    NameOneHint,
    StaleRead,
    StaleReadOnDevice,
    PictureOverTarn,
    PictureOverImage,
    PictureOverBacking,
    PictureOverExtent,
    StandardOutput,
    ThemeOfThatName,
    ThemeNotSaved,
    HistoryUnreadable,
    NothingToUndo,
    NotUndone,
    NoSaves,
    HistoryNotWritten,
    NotKept,
    KeptIn,
    KeptToApply,
    NothingChanged,
    IsADirectory,
    TooLongTheme,
    TooLongPalette,
    PaletteNames,
    NoSuchTheme,
    AtLine,
    NamedWhy,
    Halted,
    GivenTwice,
    NotTogether,
    NeedsOption,
    NeedsArgument,
    TakesNoArgument,
    UnknownOption,
    FormatNot,
    PictureNot,
    ColorsNot,
    PaletteEmpty,
    Bit7Not,
    SimulateWhy,
    NotThemeName,
    BothStdin,
    OnePath,
    ListThemesNoPath,
    LsNoPath,
    PathEmpty,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    // Every line that names what it is about, or says what went wrong, without the screen.
    {Msg::Line, "huemark: {reason}\n"},
    // The open refused, and what may be done about it.
    {Msg::Refused, "huemark: {NAME}: {reason}\n"},
    {Msg::RawCopyHint, "{reason}; make a raw image of it first: qemu-img convert -O raw {IMAGE} disk.img"},
    {Msg::NamePathHint, "{reason}; name it as IMAGE::PATH"},
    {Msg::NameOneHint, "{reason}; name one of them:"},
    // After "huemark: IMAGE::PATH: ", when an image is held by another program as it is read.
    {Msg::StaleRead, "the image is in use by {holder}; what was read may be stale"},
    // The same on a block device: a mount of it, a target over it, a program.
    {Msg::StaleReadOnDevice, "the device is in use by {holder}; what was read may be stale"},
    // What --picture says after "huemark: FILE: " when FILE is TARN.EXE itself,
    // the disk image that holds it, or a file that image reads besides itself.
    {Msg::PictureOverTarn, "is the TARN.EXE being read; a picture goes to a file of its own"},
    {Msg::PictureOverImage, "is the disk image being read; a picture goes to a file of its own"},
    {Msg::PictureOverBacking, "is a backing file of the disk image being read; a picture goes to a file of its own"},
    {Msg::PictureOverExtent, "is an extent of the disk image being read; a picture goes to a file of its own"},
    // After "huemark: ".
    {Msg::StandardOutput, "standard output: {reason}"},
    {Msg::ThemeOfThatName, "{NAME}: you have a theme of that name (--force replaces it)"},
    {Msg::ThemeNotSaved, "{NAME}: not saved: {reason}"},
    {Msg::HistoryUnreadable, "the history cannot be read: {reason}"},
    {Msg::NothingToUndo, "{PATH}: nothing to undo"},
    {Msg::NotUndone, "{PATH}: not undone: it was changed since that save ({TIME})"},
    {Msg::NoSaves, "{PATH}: no saves in the history"},
    // A save's end.
    {Msg::HistoryNotWritten, "huemark: the history could not be written ({reason}); this save cannot be undone\n"},
    {Msg::NotKept, "Your colors could not be kept: {reason}\n"},
    {Msg::KeptIn, "Your colors are kept in {FILE}\n"},
    {Msg::KeptToApply, "Your colors are kept; to write them later: huemark --apply {FILE} {PATH}\n"},
    {Msg::NothingChanged, "huemark: no color changed; nothing written\n"},
    // A theme or palette that cannot be read, after "huemark: NAME: ".
    {Msg::IsADirectory, "is a directory"},
    {Msg::TooLongTheme, "too long for a theme (more than {N} KiB)"},
    {Msg::TooLongPalette, "too long for a palette (more than {N} KiB)"},
    {Msg::PaletteNames, "{reason} (a palette is vga, no-brown, amber, green, white, mda, mda-amber, mda-white or a file)"},
    {Msg::NoSuchTheme, "{NAME}: no such theme (see --list-themes)"},
    {Msg::AtLine, "{NAME}:{LINE}: {reason}"},
    {Msg::NamedWhy, "{NAME}: {reason}"},
    // After the window kit's last words.
    {Msg::Halted, "\nProgram halted.\n"},
    // Usage errors, after "huemark: " and before the usage.
    {Msg::GivenTwice, "--{OPTION} is given twice"},
    {Msg::NotTogether, "--{OPTION} and --{OTHER} cannot be used together"},
    {Msg::NeedsOption, "--{OPTION} needs --{OTHER}"},
    {Msg::NeedsArgument, "option '--{OPTION}' needs an argument"},
    {Msg::TakesNoArgument, "option {OPTION} takes no argument"},
    {Msg::UnknownOption, "unknown option {OPTION}"},
    {Msg::FormatNot, "--format: {F} is not text or tsv"},
    {Msg::PictureNot, "--picture: {FILE} does not end in .svg or .html, and is not -"},
    {Msg::ColorsNot, "--colors: {WHEN} is not {list}"},
    {Msg::PaletteEmpty, "--palette: '' is not {list}, nor a FILE"},
    {Msg::Bit7Not, "--bit7: {VALUE} is not blink or bright"},
    {Msg::SimulateWhy, "--simulate: {VALUE} {reason}"},
    {Msg::NotThemeName, "{NAME} is not a theme name (at most {N} letters, digits, '-', '_' and '.'; not first '.' or '-')"},
    {Msg::BothStdin, "the theme and the palette cannot both be read from standard input"},
    {Msg::OnePath, "one PATH at most, not {PATH} and {OTHER}"},
    {Msg::ListThemesNoPath, "--list-themes takes no PATH"},
    {Msg::LsNoPath, "--ls takes no PATH: give the folder as IMAGE::DIR"},
    {Msg::PathEmpty, "PATH is empty"},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }
// A row with its parts put in.
inline std::string said(Msg id, std::initializer_list<std::string_view> parts = {}) {
    return messages::filled(message(id), parts);
}

}  // namespace flow
