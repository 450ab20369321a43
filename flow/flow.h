// The run: start-up and shutdown, the main menu, the save prompt and the
// factory defaults.
#pragma once

#include <cstdint>

#include "screenkit/screenkit.h"

extern std::uint8_t orig_row;               // cursor row found at start-up
extern std::uint8_t orig_col;               // cursor column found at start-up
extern std::uint8_t Saved_Screen[4000];     // the whole screen as found at start-up
extern std::uint8_t hold_err_screen[90];    // cells under the error sample
extern std::uint8_t hold_pop_screen[150];   // cells under the pop-up sample

void vidinit();
void selections();
void Restore_Defaults();
void Save_Changes();

namespace flow {

// Ends the run early with a status (thrown; huemark_main catches it).
struct EndRun {
    int status;
};

// One whole run on the given console; returns the exit status.
int huemark_main(const screenkit::Console* console);

// The notice line at the foot of the main screen.
extern const char* const kNoticeLine;

// Run first in main: descriptors 0-2 made valid (on /dev/null where closed),
// so that no message can reach TARN.EXE; false when that cannot be done.
bool open_standard_descriptors();
// SIGXFSZ and SIGPIPE ignored: the write that meets the condition reports it.
void ignore_write_signals();

// Puts every global of the program back to its start value.
void reset_all();

}  // namespace flow
