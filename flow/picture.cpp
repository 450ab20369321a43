// --picture: the screen at start-up, drawn into a file without a terminal.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "preview/picture.h"

namespace flow {

namespace {

// A run shown to no one: the screen is taken at the first key read, which
// then ends the run as a break would, nothing saved.
struct Headless {
    preview::Picture picture{};
    bool taken = false;
};

constexpr int kTakenStatus = 0;

screenkit::KeyEvent copy_screen_and_break(void* user, int) {
    auto* headless = static_cast<Headless*>(user);
    static_assert(sizeof headless->picture.cells == sizeof screenkit::screen);
    std::memcpy(headless->picture.cells, screenkit::screen, sizeof screenkit::screen);  // no copy on the stack
    headless->taken = true;
    return {screenkit::KeyEvent::Break, 0, kTakenStatus};
}

}  // namespace

const char* picture_refusal(const std::string& name, const RunReport& report) {
    const FileIdentity& read = report.read;
    struct stat st {};
    if (!read.known || ::stat(name.c_str(), &st) != 0) return nullptr;
    if (st.st_dev == read.device && st.st_ino == read.inode) return read.image ? kPictureOverImage : kPictureOverTarn;
    for (const colorblock::ImageFile& f : read.chain)
        if (st.st_dev == f.device && st.st_ino == f.inode)
            return std::strcmp(f.role, "extent") == 0 ? kPictureOverExtent : kPictureOverBacking;
    return nullptr;
}

int draw_start_up_picture(const Request& request, preview::Picture& picture, RunReport& report) {
    Request shown_to_no_one = request;
    shown_to_no_one.open.read_only = true;
    shown_to_no_one.open.say = colorblock::kToStandardError;
    const auto kept = std::make_unique<Headless>();  // on the heap: the stack may be small
    Headless& headless = *kept;
    const screenkit::Console console = {
        [](void*, bool) {}, copy_screen_and_break, [](void*) -> const char* { return nullptr; },
        [](void*) {},       &headless,             1,
    };
    const int status = huemark_main(&console, shown_to_no_one, &report);
    screenkit::install_console(nullptr);  // this one goes out of scope
    if (status != kTakenStatus) return status;
    if (!headless.taken) return 1;
    picture = headless.picture;
    return 0;
}

}  // namespace flow
