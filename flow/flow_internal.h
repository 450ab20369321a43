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

// The colors a run starts from in place of the file's (--theme), and the
// name the notice line gives them; set before the run.
struct StartTheme {
    themes::Theme colors{};
    std::string name;  // "" when no theme was given
};
extern StartTheme start_theme;
// Puts the start_theme colors into the items they name.
void apply_start_theme();
// The notice line's notice for the file being edited: its path, or the
// in-use warning; and at start-up, the theme's in its place while the theme
// has changed a color the file holds.
preview::Notice file_notice();
preview::Notice start_notice();

// After load_tarn failed: "huemark: PATH: reason" on standard error.
void report_open_failure();
// The start-up file steps: open (saying why it cannot), recognize the
// build, read the color block, split the items; notes the edited file.
bool read_tarn();
// The file read_tarn opened, as the file system knows it, and the files its
// image reads besides itself: a name given later may be a link to any.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    std::vector<colorblock::ImageFile> chain;
};
extern FileIdentity edited_identity;

// The name of the build found, as the foot of the screen shows it.
const char* build_label();

// The items' attributes now, by colorblock::color_items index.
themes::ItemAttrs item_attrs();
// And as the color block on disk holds them.
themes::ItemAttrs attrs_on_disk();

// Saves the items through the checked save, recording it in the history
// first; when the save is refused or fails and keep_if_not_saved is set,
// the colors are kept as a theme and a line says how to apply it.
void save_colors(bool keep_if_not_saved);
// The id of the save an undo takes back, while it is saved; "" otherwise.
extern std::string undoing;
// The history's id of the save under way; "" when it could not be recorded.
extern std::string recorded_save;

// --check: the ten items' colors and contrast in menu order, for the
// given attributes by colorblock::color_items index; as text, or as
// tab-separated values under a header line.
std::string contrast_report(const themes::ItemAttrs& attrs, bool tsv = false);

// --picture: the screen at the first key read of a run shown to no one,
// TARN.EXE only read. The run's exit status: 0 when the picture was taken.
int draw_start_up_picture(preview::Picture& picture);
// Why a picture may not go where a name leads: to the file read at start-up
// (TARN.EXE, or the disk image that holds it) or a file that image reads
// (its backing files, a VMDK's extents), by that name or through any link
// to it; nullptr when it may.
const char* picture_refusal(const std::string& name);

}  // namespace flow
