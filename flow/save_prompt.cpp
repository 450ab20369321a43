// The factory defaults and the closing question.
#include <cctype>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "preview/notice.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {
constexpr int kSavePromptWindow = 6;
constexpr std::uint8_t kRow = 7, kCol = 23, kRows = 5, kCols = 31;
constexpr char kQuestion[] = "Save changes (Y/N)? ";
constexpr std::uint8_t kQuestionLine = 2;
// Where the answer would be typed: just after the question, centred on its
// line inside the frame.
constexpr std::uint8_t kAnswerRow = kRow + kQuestionLine;
constexpr std::uint8_t kAnswerCol = kCol + 1 + (kCols - 2 - (sizeof kQuestion - 1)) / 2 + (sizeof kQuestion - 1);
}  // namespace

void Restore_Defaults() {
    for (const colorblock::ColorItem& item : colorblock::color_items) {
        *item.fore = item.default_fore;
        *item.back = item.default_back;
    }
    // The whole window, frame and margins too: a part left in the old colors
    // would show colors the items no longer hold.
    preview::draw_window();
    // They are no longer a theme's: the notice line names the file again.
    preview::notice = flow::file_notice(*fp);
    preview::show_notice(preview::Focus::MainMenu);
}

void Save_Changes() {
    setwindowmodes(screenkit::kZoomMode | screenkit::kShadowRight);
    makewindow(kRow, kCol, kRows, kCols, 0x5F, 0x5B, screenkit::kDoubleRuledBorder, kSavePromptWindow);
    modcursor(screenkit::kCursorHidden);
    wwritec(kQuestionLine, kQuestion);
    gotorc(kAnswerRow, kAnswerCol);  // the hidden cursor where the answer goes, for screen readers
    preview::show_notice(preview::Focus::SavePrompt);

    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        screenkit::read_key();
        answer = std::toupper(MainKey);  // an extended key reads as 0 and never answers
    }
    removewindow();
    if (answer == 'Y') flow::save_colors(*fp, "", true);
}
