// The notice line at the foot of the main screen: what the run works on (the
// file's path, or the theme its colors come from) and the keys of the screen
// that has the keyboard; a warning in their place while one stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "preview/places.h"

namespace preview {

constexpr std::uint8_t kNoticeRow = 24;
constexpr std::uint8_t kNoticeCol = 2;
constexpr int kNoticeCols = 79;             // columns 2-80
constexpr std::uint8_t kNoticeAttr = 0x3B;  // light cyan on cyan, as the title
constexpr std::uint8_t kWarningAttr = 0x4F; // white on red

// The screen that has the keyboard, whose keys the notice line gives.
enum class Focus { MainMenu, AttributeMenu, ColorList, SavePrompt };
// Its keys, in a few words: "Enter open - Esc back".
const char* key_hint(Focus focus);
constexpr std::size_t kWidestKeyHint = 36;  // the main menu's; the notice leaves this much room
constexpr std::size_t kKeyHintGap = 2;      // blanks at least between the notice and the keys

// The notice for the file being edited: "Editing " and its path in the
// screen's character set, shortened from the left to leave room for the keys
// of any screen beside it; with a holder (another program has the image:
// "qemu-io (pid 4242)", "QEMU"), the warning naming it after the path,
// which takes the keys' place: " - IN USE by qemu-io (pid 4242)".
std::string notice_line(const std::string& path, const std::string& holder = "");
// The notice in its place while the colors shown come from a theme and are
// not saved yet: "theme NAME, not saved yet", NAME cut to leave the keys room.
std::string theme_notice(const std::string& name);
constexpr const char* kInUseNotice = " - IN USE by ";
constexpr std::size_t kHolderCols = 40;  // the most of the line a holder's name takes

// What the line says with no warning standing.
struct Notice {
    std::string text;  // "Editing PATH", or "theme NAME, not saved yet"
    bool keys = true;  // the focus's keys follow it; false for a warning of its own
};
extern Notice notice;      // as the main menu set it
extern bool warning_shown; // an unreadable-colors warning stands in its place

// The line at a focus: the notice, and the focus's keys at the line's right
// end where they fit beside it.
std::string foot_line(const Notice& said, Focus focus);
// Writes the line at a focus over the foot of the screen; in its place the
// note on what cannot apply on this display, when there is one.
void show_notice(Focus focus);
// In a color list: while the working pair makes the sample's item unreadable
// on the shown palette, says so on the notice line; once it no longer does,
// the color list's line again.
void warn_if_unreadable(const Sample& sample);
// The warning for an item and its attribute: "Text area: Brown on Brown cannot be read".
std::string unreadable_warning(const char* item, std::uint8_t attr);

}  // namespace preview
