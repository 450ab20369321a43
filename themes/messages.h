// The messages of the themes, the user's folders and the history, as their
// table (base/messages.h): the code gives them from here alone. A theme's
// errors follow "huemark: THEME:LINE: "; the folders' and the history's
// reasons stand inside the lines flow prints.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace themes {

enum class Msg {
    // A line of a theme.
    ExpectedLine,
    NoItemName,
    UnknownItem,
    NamedTwice,
    NoColors,
    NotAttributeByte,
    ExpectedOn,
    NoForeground,
    NoBackground,
    UnknownColor,
    NotBackground,
    // The folders Huemark keeps files in, and the history's files.
    SystemWhy,
    NoFolder,
    SymbolicLink,
    NotRegular,
    OtherUsersFolder,
    OthersMayWrite,
    KeptLocked,
    // What --history says of a save that may not have been written.
    NotWritten,
    PerhapsNotWritten,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::ExpectedLine, "expected NAME = FOREGROUND on BACKGROUND, not {LINE}"},
    {Msg::NoItemName, "no item name before '='"},
    {Msg::UnknownItem, "unknown item {ITEM}"},
    {Msg::NamedTwice, "{ITEM} is named twice (first on line {N})"},
    {Msg::NoColors, "no colors after '='"},
    {Msg::NotAttributeByte, "{VALUE} is not an attribute byte (0x00 to 0xFF)"},
    {Msg::ExpectedOn, "expected FOREGROUND on BACKGROUND, not {VALUE}"},
    {Msg::NoForeground, "no foreground color before 'on'"},
    {Msg::NoBackground, "no background color after 'on'"},
    {Msg::UnknownColor, "unknown color {COLOR}"},
    {Msg::NotBackground, "{COLOR} is not a background color ({FIRST} to {LAST})"},

    {Msg::SystemWhy, "{FILE}: {reason}"},
    {Msg::NoFolder, "no folder for it: neither HOME nor the XDG variable is set"},
    {Msg::SymbolicLink, "{FILE}: refused: a symbolic link"},
    {Msg::NotRegular, "{FILE}: refused: not a regular file"},
    {Msg::OtherUsersFolder, "{FOLDER}: refused: the folder belongs to another user"},
    {Msg::OthersMayWrite, "{FOLDER}: refused: others may write in the folder (mode {MODE})"},
    {Msg::KeptLocked, "{FILE}: another program keeps it locked"},

    {Msg::NotWritten, ", not written (the save failed)"},
    {Msg::PerhapsNotWritten, ", perhaps not written (the save was cut short)"},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }
// A row with its parts put in.
inline std::string said(Msg id, std::initializer_list<std::string_view> parts = {}) {
    return messages::filled(message(id), parts);
}

}  // namespace themes
