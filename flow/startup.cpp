// Start-up and shutdown around the main menu.
#include <cstdio>
#include <optional>

#include "colorblock/colorblock.h"
#include "colors/palette.h"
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
void restore_terminal(Messages& messages) {
    screenkit::close_display();
    if (screenkit::earlier_output_gone) messages.repeat_earlier();
    messages.release();
}

// What the run did, noted before TARN.EXE is closed.
void note(RunReport* report) {
    if (report == nullptr || fp == nullptr) return;
    report->read = identity_of(*fp);
    report->name = fp->name;
    report->written = fp->written;
}

// Closes TARN.EXE: the run's status, 1 when a save of it was refused or failed.
int close_file(RunReport* report) {
    note(report);
    return colorblock::close_tarn() ? 1 : 0;
}

int shutdown(Messages& messages, RunReport* report) {
    const int status = close_file(report);
    modcursor(screenkit::kCursorShown);
    qstoretoscr(1, 1, qscr.vrows, qscr.vcols, Saved_Screen);
    gotorc(orig_row, orig_col);
    restore_terminal(messages);
    return status;
}

}  // namespace

void reset_all() {
    colorblock::reset();
    screenkit::reset();
    colors::reset_palette();
    preview::reset();
    orig_row = orig_col = 0;
    for (auto& b : Saved_Screen) b = 0;
    for (auto& b : hold_err_screen) b = 0;
    for (auto& b : hold_pop_screen) b = 0;
}

int huemark_main(const screenkit::Console* console, const Request& request, RunReport* report) {
    screenkit::install_console(console);
    // Every line of the run goes through the hold: none lands on the screen.
    Messages messages(request.open.say);
    try {
        vidinit(request, messages.sink());
        messages.hold();
        modcursor(screenkit::kCursorHidden);
        selections();
    } catch (const EndRun& end) {
        return end.status;
    } catch (const screenkit::Interrupt& interrupt) {
        // A break or a lost terminal: nothing is saved, everything is put back.
        shutdown(messages, report);
        return interrupt.status;
    } catch (const screenkit::NoDisplay& no_display) {
        close_file(report);
        messages.say(no_display.message);
        messages.say("\n");
        return screenkit::no_display_status;
    } catch (const screenkit::Halt& halt) {
        close_file(report);
        restore_terminal(messages);
        messages.say(halt.message);
        messages.say(message(Msg::Halted).data());
        return 1;
    }
    return shutdown(messages, report);
}

}  // namespace flow

void vidinit(const flow::Request& request, colorblock::Say say) {
    colorblock::Tarn* const tarn = flow::read_tarn(request, say);
    if (tarn == nullptr) throw flow::EndRun{1};

    qinit();
    orig_row = wherer();
    orig_col = wherec();
    qstoretomem(1, 1, qscr.vrows, qscr.vcols, Saved_Screen);
    initwindow(kBaseAttr, 1, 1);
    setcursor(cursor_initial);

    flow::apply_start_theme(request.theme);
    preview::notice = flow::start_notice(*tarn, request.theme);
}
