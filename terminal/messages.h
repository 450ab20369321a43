// What the terminal layer prints, as its table (base/messages.h), beside its
// table of refusals (refusals.h), which gives their words: the lines written
// where nothing may be allocated keep their printf forms and constants.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/messages.h"
#include "terminal/terminal.h"

namespace terminal {

enum class Msg { CannotUse, ColorsRefused, NoDirectColor, NoColors, OnlyColors, OutOfStack, SizeNotice, SizeNoticeWayOut, Count };

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::CannotUse, "cannot use the terminal: {reason}"},
    // --colors asking more than the description gives: printf's form, then what it lacks.
    {Msg::ColorsRefused, "huemark: --colors %s: terminal type \"%s\""},
    {Msg::NoDirectColor, " has no direct color"},
    {Msg::NoColors, " has no colors"},
    {Msg::OnlyColors, " has only %d colors"},
    {Msg::OutOfStack, kOutOfStackLine},
    {Msg::SizeNotice, kSizeNotice},
    {Msg::SizeNoticeWayOut, kSizeNoticeWayOut},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }

}  // namespace terminal
