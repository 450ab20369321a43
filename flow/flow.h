// The run: start-up and shutdown, the main menu, the save prompt and the
// factory defaults.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "flow/messages.h"
#include "screenkit/screenkit.h"
#include "themes/theme.h"

namespace flow {
struct Request;
}

extern std::uint8_t orig_row;               // cursor row found at start-up
extern std::uint8_t orig_col;               // cursor column found at start-up
extern std::uint8_t Saved_Screen[4000];     // the whole screen as found at start-up

// Start-up: opens the TARN.EXE the request names, reads its color block,
// saves and clears the screen, and starts from the request's theme. The
// file steps' lines go to `say`, which holds them while the screen is up.
void vidinit(const flow::Request& request, colorblock::Say say);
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

// The colors a run starts from in place of the file's (--theme), and the
// name the notice line gives them.
struct StartTheme {
    themes::Theme colors{};
    std::string name;  // "" when no theme was given
};

// What a run works on: the path it was given, how TARN.EXE is opened (the
// file calls, which tests give their own; whether it may be written; where
// the file steps' lines go) and the theme it starts from.
struct Request {
    colorblock::Where where;
    colorblock::OpenOptions open;
    StartTheme theme;
};

// The file a run read, as the file system knows it, and the files its
// image reads besides itself: a name given later may be a link to any.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool image = false;  // a disk image, TARN.EXE in it
    std::vector<colorblock::ImageFile> chain;
};

// What a whole run did, for its caller.
struct RunReport {
    FileIdentity read;     // the file it read
    std::string name;      // TARN.EXE as messages name it
    bool written = false;  // a save wrote the color block
};

// One whole run on the given console; returns the exit status, and when
// `report` is given, what the run did.
int huemark_main(const screenkit::Console* console, const Request& request, RunReport* report = nullptr);
// What --picture says after "huemark: FILE: " when FILE is TARN.EXE itself,
// the disk image that holds it, or a file that image reads besides itself.
inline constexpr const char* kPictureOverTarn = message(Msg::PictureOverTarn).data();
inline constexpr const char* kPictureOverImage = message(Msg::PictureOverImage).data();
inline constexpr const char* kPictureOverBacking = message(Msg::PictureOverBacking).data();
inline constexpr const char* kPictureOverExtent = message(Msg::PictureOverExtent).data();

// The title line at row 23 from column 2, "Huemark <version> - Color
// configuration for Tarn ": always kTitleWidth columns, ending in a blank,
// so that the build label after it starts at column 45 whatever the version.
std::string title_line(const std::string& version);
constexpr int kTitleWidth = 43;  // columns 2-44

// Run first in main: descriptors 0-2 made valid (on /dev/null where closed),
// so that no message can reach TARN.EXE; false when that cannot be done.
bool open_standard_descriptors();
// SIGXFSZ and SIGPIPE ignored: the write that meets the condition reports it.
void ignore_write_signals();

// Puts every global of the program back to its start value.
void reset_all();

}  // namespace flow
