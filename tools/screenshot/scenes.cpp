/*
 * Makes the documentation's pictures by running the program on a sample file with a scripted list
 * of keys and keeping the screen of one chosen moment. A scene names its keys and that moment;
 * render_scene passes them to capture, which plays the run to its end, checks that it went as
 * planned and replaces the notice line, whose scratch path differs between runs. The program's
 * state is global, so a run is bracketed by resets and the console installed before it is put
 * back.
 */
#include "tools/screenshot/scenes.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "preview/notice.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scripted_console.h"

namespace screenshots {
namespace {

// A scratch folder that goes away with its contents.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/huemark-screenshot-XXXXXX";
        // mkdtemp writes the finished name over the XXXXXX in pattern's own buffer, so path_ is
        // taken after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder from " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        // The error_code overload reports a failure instead of throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The sample lives in a scratch folder whose name changes from run to run;
// the pictures show the notice line as it reads for a file kept here, with
// the keys of the screen that has the focus.
constexpr const char* kShownPath = "/home/you/tarn/TARN.EXE";

// The focus is not passed in but read off the screen: the notice row is compared with the key hint
// of each focus, and the one it ends with picks the foot line. With no match the plain notice line
// stays.
void show_fixed_path(Screen& screen) {
    using preview::Focus;
    const std::string shown = row_text(screen, preview::kNoticeRow, preview::kNoticeCol, preview::kNoticeCols);
    std::string notice = preview::notice_line(kShownPath);
    for (const Focus focus : {Focus::MainMenu, Focus::AttributeMenu, Focus::ColorList, Focus::SavePrompt}) {
        const std::string keys = preview::key_hint(focus);
        if (shown.size() >= keys.size() && shown.compare(shown.size() - keys.size(), keys.size(), keys) == 0)
            notice = preview::foot_line({notice, true}, focus);
    }
    // Covers columns 2 to 80 of row 24, counted from 1: a longer notice is cut after 79
    // characters, a shorter one padded with spaces so nothing of the old path remains.
    for (int col = 2; col <= 80; ++col) {
        screenkit::Cell& cell = screen.cells[23][col - 1];
        const std::size_t at = static_cast<std::size_t>(col - 2);
        const bool text = at < notice.size();
        cell.ch = text ? static_cast<std::uint8_t>(notice[at]) : ' ';
        cell.attr = text ? 0x3B : 0x30;
    }
}

// The program's globals back to their start.
void fresh_program() { flow::reset_all(); }

}  // namespace

Screen capture(const Keys& keys, std::size_t at, int build) {
    ScratchDir dir;
    sampletarn::Options options;
    options.build = build;
    if (!sampletarn::write_file(dir.path() + "/TARN.EXE", sampletarn::make(options)))
        throw std::runtime_error("cannot write the sample TARN.EXE in " + dir.path());

    // Out of keys, the console ends the run the way a lost terminal does.
    scripted::Console console(keys);
    Screen screen{};
    bool captured = false;
    // Reads count from 0 and the copy is taken before key `at` is acted on: with at = 6, keys 0 to
    // 5 have shaped the screen.
    console.at_read = [&](std::size_t key) {
        if (key != at) return;
        screen = current_screen();
        captured = true;
    };
    fresh_program();
    const screenkit::Console* before = screenkit::installed_console();
    flow::Request request;
    request.where.path = dir.path();  // TARN.EXE found there
    const int status = flow::huemark_main(console.kit(), request);
    const bool used_every_key = console.keys_given() == keys.size();
    fresh_program();
    screenkit::install_console(before);

    // Leftover keys mean the program ended earlier than the scene planned, so the picture is
    // refused even when the status is 0.
    if (status != 0 || !used_every_key)
        throw std::runtime_error("the run ended with status " + std::to_string(status) + " after " +
                                 std::to_string(console.keys_given()) + " of " +
                                 std::to_string(keys.size()) + " keys");
    if (!captured)
        throw std::runtime_error("the run never asked for key " + std::to_string(at));
    show_fixed_path(screen);
    return screen;
}

const std::vector<Scene>& scenes() {
    using scripted::byte, scripted::kDown, scripted::kEnd, scripted::kEnter, scripted::kEsc;
    static const std::vector<Scene> all = {
        {"main-screen.svg", "Huemark: the main screen, as it starts", {kEnd, kEnter, byte('n')}, 0},
        // Text area, Foreground, then two moves down the list: Blue, Green.
        {"color-list.svg",
         "Huemark: the foreground colors of the Text area, Green tried in the preview",
         {kDown, kDown, kEnter, kEnter, kDown, kDown, kEsc, kEsc, kEnd, kEnter, byte('n')},
         6},
        {"save-prompt.svg", "Huemark: the save prompt", {kEnd, kEnter, byte('n')}, 2},
    };
    return all;
}

std::string render_scene(const Scene& scene) {
    return render_svg(capture(scene.keys, scene.at), scene.title);
}

// Gives one character per cell, so the result is `width` long and its positions match columns. Row
// and col count from 1 and must lie on the screen, since the cells are indexed unchecked.
std::string row_text(const Screen& s, int row, int col, int width) {
    std::string out;
    for (int c = col; c < col + width; ++c) {
        const char32_t u = screenkit::cp437_to_unicode(s.cells[row - 1][c - 1].ch);
        out += u < 0x80 ? static_cast<char>(u) : '?';
    }
    return out;
}

}  // namespace screenshots
