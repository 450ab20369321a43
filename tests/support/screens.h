// What the program's screens look like from the terminal, for the tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scratch.h"

namespace e2e {

// vterm rows and columns count from 0: PC row r, column c is (r - 1, c - 1).
constexpr int kTitleRow = 22;
constexpr int kTitleCol = 1;
inline const std::string kTitle = "Huemark " HUEMARK_PROJECT_VERSION " - Color configuration for Tarn ";
inline const std::string kSavePrompt = "Save changes (Y/N)? ";
inline const std::string kMissingFile = "cannot open TARN.EXE file";

// PC rows of the main menu's entries.
constexpr int kBlockedRow = 3;
constexpr int kRestoreRow = 16;
constexpr int kExitRow = 17;
constexpr int kBarColor = 127;  // the bar's magenta background (0x5E) in the xterm palette

inline bool shows(const PtyRun& run, const std::string& text) {
    return run.screen_text().find(text) != std::string::npos;
}

inline bool same_color(const Color& a, const Color& b) {
    return a.indexed == b.indexed && a.index == b.index && a.is_default == b.is_default &&
           (a.indexed || (a.red == b.red && a.green == b.green && a.blue == b.blue));
}

inline bool same_look(const Cell& a, const Cell& b) {
    return same_color(a.fg, b.fg) && same_color(a.bg, b.bg) && a.bold == b.bold && a.reverse == b.reverse &&
           a.underline == b.underline;
}

// The main menu is up once the title shows, the bar stands out on its first
// row and the preview has arrived down to its bottom corner (a screen comes
// top to bottom, so the bar alone may show before the rest).
inline bool wait_main_screen(PtyRun& run) {
    return run.wait_until([&] {
        return run.text_at(kTitleRow, kTitleCol, kTitle.size()) == kTitle &&
               !same_look(run.cell(kBlockedRow - 1, 3), run.cell(kBlockedRow, 3)) &&
               run.text_at(19, 36, 10) == "EOF marker" && run.cell(20, 75).text != " ";
    });
}

// Under 256 colours: whether the main menu's bar is on that PC row.
inline bool bar_on(const PtyRun& run, int pc_row) {
    const Cell cell = run.cell(pc_row - 1, 3);
    return cell.bg.indexed && cell.bg.index == kBarColor;
}

// From the main menu with the bar on its first row: Exit/save changes, Enter,
// and the prompt shown.
inline bool open_save_prompt(PtyRun& run) {
    run.press(Key::End);
    run.press(Key::Enter);
    return run.wait_until([&] { return shows(run, kSavePrompt); });
}

// Opens the save prompt, answers it and waits for the run to end; empty when
// the prompt did not show or the run did not end.
inline std::optional<Exit> answer_save_prompt(PtyRun& run, const std::string& answer) {
    if (!open_save_prompt(run)) return std::nullopt;
    run.send(answer);
    return run.wait_exit();
}

// Blocked text's foreground to Blue, chosen on the main screen and kept, the
// attribute menu closed again; false where a screen did not show.
inline bool blue_blocked_text(PtyRun& run) {
    run.press(Key::Enter);
    run.press(Key::Enter);
    if (!run.wait_until([&] { return run.text_at(5, 13, 13) == " Black       "; })) return false;
    run.press(Key::Down);
    run.press(Key::Enter);
    if (!run.wait_until([&] { return run.text_at(5, 12, 12) == " Foreground "; })) return false;
    run.press(Key::Escape);
    return run.wait_until([&] { return run.text_at(5, 12, 12) != " Foreground "; });
}

// Restore defaults changes the sample's colours, so a save would show in the
// file; then the save prompt.
inline bool restore_defaults_then_prompt(PtyRun& run) {
    run.press(Key::End);
    run.press(Key::Up);
    run.press(Key::Enter);
    run.press(Key::Down);
    run.press(Key::Enter);
    return run.wait_until([&] { return shows(run, kSavePrompt); });
}

}  // namespace e2e
