// The file being edited: opening it with the reason when that fails, the
// file steps run without the screen, and its name on the notice line.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"

namespace flow {

std::string edited_file;
choosers::Theme start_theme{};

namespace {

// The path made absolute, links resolved, so the user sees which file it is.
std::string absolute_path(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

// The next character of UTF-8 text, or U+FFFD for a byte that begins none.
char32_t next_char(const std::string& s, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (more < 0 || at + static_cast<std::size_t>(more) > s.size()) return 0xFFFD;
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((byte(at + static_cast<std::size_t>(i)) & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (byte(at + static_cast<std::size_t>(i)) & 0x3F);
    }
    at += static_cast<std::size_t>(more);
    return c;
}

// A character as the screen's code page holds it; '?' where it has none.
char to_cp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    for (int ch = 0x80; ch <= 0xFF; ++ch)
        if (screenkit::cp437_to_unicode(static_cast<std::uint8_t>(ch)) == c) return static_cast<char>(ch);
    return '?';
}

}  // namespace


std::string notice_line(const std::string& path, bool image_in_use) {
    const std::string lead = "Editing ";
    const std::string tail = image_in_use ? kInUseNotice : "";
    std::string name;
    for (std::size_t at = 0; at < path.size();) name += to_cp437(next_char(path, at));
    const std::size_t room = kNoticeWidth - lead.size() - tail.size();
    if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
    return lead + name + tail;
}

std::string open_failure_reason(const std::string& path, int error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a directory";
        if (!S_ISREG(st.st_mode)) return "not a regular file";
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return "no such file";
    }
    switch (error) {
        case ENOENT: return "no such file";
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        default: break;
    }
    std::string reason = std::strerror(error);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

void report_open_failure() {
    const std::string reason = !colorblock::open_reason.empty()
                                   ? colorblock::open_reason
                                   : open_failure_reason(colorblock::opened_path, colorblock::open_errno);
    // IMAGE::PATH as the user wrote it, so the message names what was asked for.
    const std::string name = colorblock::opened_path +
                             (colorblock::named_as_image ? "::" + colorblock::image_inner : std::string());
    const std::string line = "huemark: " + name + ": " + reason + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool read_tarn() {
    if (!colorblock::load_tarn()) {
        report_open_failure();
        return false;
    }
    edited_file = absolute_path(colorblock::opened_path) + colorblock::inner_name;
    return true;
}

void take_start_theme() {
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        if (!start_theme[i]) continue;
        *colorblock::color_items[i].fore = *start_theme[i] & 0x0F;
        *colorblock::color_items[i].back = *start_theme[i] & 0xF0;
    }
}

}  // namespace flow
