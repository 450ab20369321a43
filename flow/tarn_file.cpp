// The file being edited: opening it with the reason when that fails, the
// file steps run without the screen, and its name on the notice line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"

namespace flow {

std::string edited_file;
FileIdentity edited_identity;
StartTheme start_theme{};

namespace {

// The path made absolute, links resolved, so the user sees which file it is.
std::string absolute_path(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    if (!path.empty() && path[0] == '/') return path;
    char* const cwd = ::getcwd(nullptr, 0);  // not on the stack, which may be small
    if (cwd == nullptr) return path;
    std::string out = std::string(cwd) + "/" + path;
    std::free(cwd);
    return out;
}

// A character as the screen's code page holds it; '?' where it has none.
char to_cp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    for (int ch = 0x80; ch <= 0xFF; ++ch)
        if (screenkit::cp437_to_unicode(static_cast<std::uint8_t>(ch)) == c) return static_cast<char>(ch);
    return '?';
}

// Text as the notice line shows it: controls and broken UTF-8 as '?', in the
// screen's code page.
std::string in_code_page(const std::string& text) {
    const std::string printable = text::shown(text);
    std::string out;
    for (std::size_t at = 0; at < printable.size();) out += to_cp437(text::next_char(printable, at));
    return out;
}

// The notice's room beside the keys of any screen.
constexpr std::size_t kBesideKeys = kNoticeWidth - preview::kWidestKeyHint - preview::kKeyHintGap;

// The name in `room` columns: whole as it is, else "..." and its end from a
// '/' on, so no folder's name is cut; "" when even its last part is too long.
std::string fit_whole_parts(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    if (room <= 3) return "";
    const std::size_t slash = name.find('/', name.size() - (room - 3));
    if (slash == std::string::npos) return "";
    return "..." + name.substr(slash);
}

}  // namespace

std::string notice_line(const std::string& path, bool image_in_use) {
    const std::string lead = "Editing ";
    std::string name = in_code_page(path);
    const std::size_t width = kNoticeWidth - lead.size();
    if (image_in_use) {
        const std::string tail = kInUseNotice;
        const std::size_t room = width - tail.size();
        if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
        return lead + name + tail;
    }
    // Room is left for the keys, so the path stays put as the focus moves.
    // A name whose last part will not fit beside them keeps the whole line.
    const std::string fitted = fit_whole_parts(name, kBesideKeys - lead.size());
    if (!fitted.empty()) return lead + fitted;
    if (name.size() > width) name = "..." + name.substr(name.size() - (width - 3));
    return lead + name;
}

std::string theme_notice(const std::string& name) {
    const std::string lead = "theme ", tail = ", not saved yet";
    const std::size_t room = kBesideKeys - lead.size() - tail.size();
    std::string shown = in_code_page(name);
    if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
    return lead + shown + tail;
}

preview::Notice file_notice() {
    // An image QEMU reads for us says which format it is in.
    const std::string format = colorblock::image_format.empty() ? "" : " (" + colorblock::image_format + ")";
    const bool in_use = colorblock::image_in_use_at_start();
    return {notice_line(edited_file + format, in_use), !in_use};
}

preview::Notice start_notice() {
    preview::Notice notice = file_notice();
    // A warning stands; and a theme that left every color as the file has it has nothing to save.
    if (!notice.keys || start_theme.name.empty() || item_attrs() == attrs_on_disk()) return notice;
    return {theme_notice(start_theme.name), true};
}

std::string open_failure_reason(const std::string& path, int error) {
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    const int looked = errno;
    if (there && S_ISDIR(st.st_mode)) return "is a directory";
    if (there && !S_ISREG(st.st_mode)) return "not a regular file";
    // The open's own reason first: a name that is not there yet in a folder
    // that may not be written to is refused for that, not for its absence.
    switch (error) {
        case ENOENT: return "no such file";
        case ENOTDIR: return "not a directory";  // a file named as a folder: "TARN.EXE/"
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        default: break;
    }
    if (!there && looked == ENOENT) return "no such file";
    if (!there && looked == ENOTDIR) return "not a directory";
    return files::system_reason(error);
}

namespace {

// What a name in a folder is when it is not a file.
std::string not_a_file_reason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return kNoneInFolder;
    if (S_ISDIR(st.st_mode)) return "a directory, not a file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    return "a device, not a file";
}

}  // namespace

void report_open_failure() {
    const std::string why = colorblock::none_in_folder
                                ? colorblock::not_a_file.empty() ? kNoneInFolder : not_a_file_reason(colorblock::not_a_file)
                            : !colorblock::open_reason.empty()
                                ? colorblock::open_reason
                                : open_failure_reason(colorblock::opened_path, colorblock::open_errno);
    // IMAGE::PATH as the user wrote it, so the message names what was asked for.
    const std::string name = colorblock::opened_path +
                             (colorblock::named_as_image ? "::" + colorblock::image_inner : std::string());
    // A reason from an image may name what is in it, over several lines.
    std::string said;
    for (std::size_t from = 0; from <= why.size();) {
        const std::size_t end = std::min(why.find('\n', from), why.size());
        said += (from > 0 ? "\n" : "") + text::shown(why.substr(from, end - from));
        from = end + 1;
    }
    const std::string line = "huemark: " + text::shown(name) + ": " + said + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool read_tarn() {
    if (!colorblock::load_tarn()) {
        report_open_failure();
        return false;
    }
    edited_file = absolute_path(colorblock::opened_path) + colorblock::inner_name;
    struct stat st {};
    edited_identity = {};
    if (::fstat(::fp, &st) == 0) edited_identity = {st.st_dev, st.st_ino, true, colorblock::image_files()};
    // Read beside the program that has it, which may not have written out what it holds.
    if (colorblock::read_only && !colorblock::image_format.empty() && colorblock::image_in_use_at_start()) {
        const std::string line = "huemark: " + text::shown(edited_file) +
                                 ": the image is in use by another program; what was read may be stale\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return true;
}

void apply_start_theme() {
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        if (!start_theme.colors[i]) continue;
        colorblock::set_attr(colorblock::color_items[i], *start_theme.colors[i]);
    }
}

}  // namespace flow
