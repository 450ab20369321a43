// The notice line at the foot of the main screen: the path of the file
// being edited, or, while a color list offers a color that makes its item
// unreadable, a warning in its place.
#pragma once

#include <cstdint>
#include <string>

#include "preview/places.h"

namespace preview {

constexpr std::uint8_t kNoticeRow = 24;
constexpr std::uint8_t kNoticeCol = 2;
constexpr int kNoticeCols = 79;             // columns 2-80
constexpr std::uint8_t kNoticeAttr = 0x3B;  // light cyan on cyan, as the title
constexpr std::uint8_t kWarningAttr = 0x4F; // white on red

extern std::string notice_path;  // the path line, as flow shows it
extern bool warning_shown;       // a warning stands where the path was

// Writes the path line at the foot of the screen, or in its place the note
// on what cannot apply on this display.
void show_path();
std::string base_notice();
// While the working pair makes the sample's item unreadable on the shown
// palette, says so on the notice line; once it no longer does, the path again.
void warn_if_unreadable(const Sample& sample);
// The path again, if a warning stands.
void clear_warning();
// The warning for an item and its attribute: "Text area: Brown on Brown cannot be read".
std::string unreadable_warning(const char* item, std::uint8_t attr);

}  // namespace preview
