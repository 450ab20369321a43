// Start-up and shutdown around the main menu.
#include <cstdio>

#include "colorblock/colorblock.h"
#include "colors/palette.h"
#include "colorblock/messages.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/modes.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

std::uint8_t orig_row = 0;
std::uint8_t orig_col = 0;
std::uint8_t Saved_Screen[4000] = {};

namespace {
constexpr int kBaseAttr = 0x30;  // the base screen: blanks, black on cyan
}  // namespace

namespace flow {
namespace {

// Gives the display back and prints what was held while it was up, after
// what was printed before it came up if the display has lost that.
void restore_terminal() {
    screenkit::close_display();
    if (screenkit::earlier_output_gone) colorblock::repeat_earlier_messages();
    colorblock::release_messages();
}

void shutdown() {
    colorblock::close_tarn();
    modcursor(screenkit::kCursorShown);
    qstoretoscr(1, 1, qscr.vrows, qscr.vcols, Saved_Screen);
    gotorc(orig_row, orig_col);
    restore_terminal();
}

}  // namespace

void reset_all() {
    colorblock::reset();
    screenkit::reset();
    colors::reset_palette();
    preview::reset();
    orig_row = orig_col = 0;
    edited_file.clear();
    named_folder.clear();
    edited_identity = {};
    start_theme = {};
    undoing.clear();
    recorded_save.clear();
    for (auto& b : Saved_Screen) b = 0;
    for (auto& b : hold_err_screen) b = 0;
    for (auto& b : hold_pop_screen) b = 0;
}

int huemark_main(const screenkit::Console* console) {
    screenkit::install_console(console);
    try {
        vidinit();
        modcursor(screenkit::kCursorHidden);
        selections();
    } catch (const EndRun& end) {
        return end.status;
    } catch (const screenkit::Interrupt& interrupt) {
        // A break or a lost terminal: nothing is saved, everything is put back.
        shutdown();
        return interrupt.status;
    } catch (const screenkit::NoDisplay& no_display) {
        colorblock::close_tarn();
        colorblock::say(no_display.message);
        colorblock::say("\n");
        return screenkit::no_display_status;
    } catch (const screenkit::Halt& halt) {
        colorblock::close_tarn();
        restore_terminal();
        colorblock::say(halt.message);
        colorblock::say("\nProgram halted.\n");
        return 1;
    }
    shutdown();
    return colorblock::save_failed ? 1 : 0;
}

}  // namespace flow

void vidinit() {
    if (!flow::read_tarn()) throw flow::EndRun{1};

    qinit();
    colorblock::hold_messages();
    orig_row = wherer();
    orig_col = wherec();
    qstoretomem(1, 1, qscr.vrows, qscr.vcols, Saved_Screen);
    initwindow(kBaseAttr, 1, 1);
    setcursor(cursor_initial);

    flow::apply_start_theme();
}
