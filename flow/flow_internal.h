// What the parts of the run share among themselves: the file steps without
// the screen, the colors a run starts from, the build's name, and the cells
// kept under the samples the main menu shows while an item is chosen.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>

#include <vector>

#include "colorblock/colorblock.h"
#include "preview/notice.h"
#include "preview/picture.h"
#include "themes/theme.h"
#include "preview/places.h"

extern std::uint8_t hold_err_screen[preview::kErrorSample.cells() * 2];  // cells under the error sample
extern std::uint8_t hold_pop_screen[preview::kPopUpSample.cells() * 2];  // cells under the pop-up sample

namespace flow {

// The lines said during a run on the screen: printed where the run's lines
// go until the screen comes up, held while it is up and printed once the
// terminal is back; those printed before it came up are kept, for a
// terminal that wipes them. Its room is taken at the start: keeping a line
// allocates nothing.
class Messages {
public:
    explicit Messages(colorblock::Say to);
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    // Where the run's lines go through it.
    colorblock::Say sink() { return {say_line, this}; }
    // Prints a line, or keeps it while messages are held.
    void say(const char* line);
    // Holds every line said from now on: the screen is coming up.
    void hold();
    // Prints what was held and stops holding.
    void release();
    // Prints again what was printed before hold, once: for a terminal that has wiped it.
    void repeat_earlier();

private:
    static void say_line(void* user, const char* text) { static_cast<Messages*>(user)->say(text); }
    colorblock::Say to_;
    bool holding_ = false;
    bool screen_came_up_ = false;
    std::string held_, earlier_;
};

// Puts the theme's colors into the items it names.
void apply_start_theme(const StartTheme& theme);
// The notice line's notice for the file being edited: its path, or the
// in-use warning; and at start-up, the theme's in its place while the theme
// has changed a color the file holds.
preview::Notice file_notice(colorblock::Tarn& tarn);
preview::Notice start_notice(colorblock::Tarn& tarn, const StartTheme& theme);

// An image's refusal with what may be done about it, in the command line's
// words: `command` is what names one of several finds ("huemark",
// "huemark --ls"), each on a line of its own.
std::string worded(const std::string& reason, colorblock::Refusal::Hint hint, const std::vector<std::string>& choices,
                   const std::string& image, const char* command);
// After an open was refused: "huemark: NAME: reason" on standard error.
void report_open_failure(const colorblock::Refusal& refusal);
// The start-up file steps on what the request names, with these options:
// open (saying why it cannot), recognize the build, read the color block,
// split the items. TARN.EXE open (fp), or nullptr.
colorblock::Tarn* read_tarn(const colorblock::Where& where, const colorblock::OpenOptions& options);
// The same for what the request names, its lines going to `say`.
colorblock::Tarn* read_tarn(const Request& request, colorblock::Say say);
// The file a run read, as the file system knows it.
FileIdentity identity_of(const colorblock::Tarn& tarn);

// The name of the build found, as the foot of the screen shows it.
const char* build_label();

// The items' attributes now, by colorblock::color_items index.
themes::ItemAttrs item_attrs();
// And as the color block on disk holds them.
themes::ItemAttrs attrs_on_disk();

// Saves the items through the checked save, recording it in the history
// between the check and the write (as an undo of the save of id `undoing`,
// when not ""); when the save is refused or fails and keep_if_not_saved is
// set, the colors are kept as a theme and a line says how to apply it.
void save_colors(colorblock::Tarn& tarn, const std::string& undoing, bool keep_if_not_saved);

// --check: the ten items' colors and contrast in menu order, for the
// given attributes by colorblock::color_items index; as text, or as
// tab-separated values under a header line.
std::string contrast_report(const themes::ItemAttrs& attrs, bool tsv = false);

// --picture: the screen at the first key read of a run on what the request
// names shown to no one, TARN.EXE only read; what the run read in `report`.
// The run's exit status: 0 when the picture was taken.
int draw_start_up_picture(const Request& request, preview::Picture& picture, RunReport& report);
// Why a picture may not go where a name leads: to the file the run read
// (TARN.EXE, or the disk image that holds it) or a file that image reads
// (its backing files, a VMDK's extents), by that name or through any link
// to it; nullptr when it may.
const char* picture_refusal(const std::string& name, const RunReport& read);

}  // namespace flow
