// The run: start-up and shutdown, the main menu, the save prompt and the
// factory defaults.
#pragma once

#include <cstdint>
#include <string>

#include "screenkit/screenkit.h"

extern std::uint8_t orig_row;               // cursor row found at start-up
extern std::uint8_t orig_col;               // cursor column found at start-up
extern std::uint8_t Saved_Screen[4000];     // the whole screen as found at start-up

// Start-up: opens TARN.EXE, reads its color block, saves and clears the screen.
void vidinit();
// The main menu, until the save prompt has been answered.
void selections();
// Puts the factory defaults into the ten items and repaints the preview.
void Restore_Defaults();
// Asks "Save changes (Y/N)? " and on Y writes the color block.
void Save_Changes();

namespace flow {

// Ends the run early with a status (thrown; huemark_main catches it).
struct EndRun {
    int status;
};

// One whole run on the given console; returns the exit status.
int huemark_main(const screenkit::Console* console);

// The file being edited, as an absolute path; set by start-up once it is open.
extern std::string edited_file;

// The notice at the foot of the main screen for the file being edited:
// "Editing " and its path in the screen's character set, shortened from the
// left to leave room for the keys of any screen beside it; with
// image_in_use, the warning after it, which takes the keys' place.
std::string notice_line(const std::string& path, bool image_in_use = false);
// The notice in its place while the colors shown come from a theme and are
// not saved yet: "theme NAME, not saved yet", NAME cut to leave the keys room.
std::string theme_notice(const std::string& name);
constexpr int kNoticeWidth = 79;  // columns 2-80
constexpr const char* kInUseNotice = " - IN USE by another program";

// What a folder search that found nothing says after "huemark: DIR: ".
constexpr const char* kNoneInFolder = "no file named TARN.EXE in this folder, in any spelling";
// What --picture says after "huemark: FILE: " when FILE is TARN.EXE itself,
// the disk image that holds it, or a file that image reads besides itself.
constexpr const char* kPictureOverTarn = "is the TARN.EXE being read; a picture goes to a file of its own";
constexpr const char* kPictureOverImage = "is the disk image being read; a picture goes to a file of its own";
constexpr const char* kPictureOverBacking =
    "is a backing file of the disk image being read; a picture goes to a file of its own";
constexpr const char* kPictureOverExtent = "is an extent of the disk image being read; a picture goes to a file of its own";

// The title line at row 23 from column 2, "Huemark <version> - Color
// configuration for Tarn ": always kTitleWidth columns, ending in a blank,
// so that the build label after it starts at column 45 whatever the version.
std::string title_line(const std::string& version);
constexpr int kTitleWidth = 43;  // columns 2-44

// Why a file could not be opened, in a few words: "no such file" and the like.
std::string open_failure_reason(const std::string& path, int error);

// Run first in main: descriptors 0-2 made valid (on /dev/null where closed),
// so that no message can reach TARN.EXE; false when that cannot be done.
bool open_standard_descriptors();
// Stops (true) or continues the helper processes of the file being edited
// (a qemu-nbd for an image in one of QEMU's formats) as ours is stopped and continued.
void hold_helpers(bool stop);
// SIGXFSZ and SIGPIPE ignored: the write that meets the condition reports it.
void ignore_write_signals();

// Puts every global of the program back to its start value.
void reset_all();

}  // namespace flow
