// The runs without the screen: printing the colors as a theme or keeping
// them as one of the user's, weighing their contrast, drawing the start-up
// screen as a picture, writing a theme's colors through the save, undoing a
// save, and listing the saves, the themes and a folder of a disk image.
#include "flow/modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "images/block_device.h"
#include "images/disk_image.h"
#include "preview/picture.h"
#include "themes/history.h"
#include "themes/library.h"
#include "themes/theme.h"

namespace flow {

void print_error(const std::string& what) {
    const std::string line = said(Msg::Line, {what});
    std::fputs(line.c_str(), stderr);
}

// Writes text on standard output; 0, or 1 when it could not be written.
int put_out(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    // A reader that has gone (`| head -1`) wanted no more: the run ends as
    // cat and ls end then, of SIGPIPE and without a word. It is ignored for
    // the rest of the run, where such a write must fail and be said.
    if (errno == EPIPE) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        std::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
        std::raise(SIGPIPE);
    }
    print_error(said(Msg::StandardOutput, {files::system_reason(errno)}));
    return 1;
}

namespace {

// Keeps the printed theme as the user's theme NAME.
int save_as(const CommandLine& cl, const std::string& text) {
    const std::string file = themes::user_theme_path(cl.save_as);
    std::string why = themes::make_private_dirs(themes::user_theme_dir());
    if (why.empty()) {
        const files::Put how = cl.force ? files::Put::Replace : files::Put::Keep;
        const files::WriteResult written = files::write_whole_file(file, text, how, files::kPrivateMode);
        if (written.exists) {
            print_error(said(Msg::ThemeOfThatName, {cl.save_as}));
            return 1;
        }
        why = written.why();
    }
    if (!why.empty()) {
        print_error(said(Msg::ThemeNotSaved, {cl.save_as, text::shown(why)}));
        return 1;
    }
    return 0;
}

// TARN.EXE open for what a mode does without the screen: its lines on
// standard error, where they do not mix with the output; nullptr after
// saying why it cannot be.
colorblock::Tarn* read_for_mode(const Request& request, bool read_only) {
    colorblock::OpenOptions options = request.open;
    options.read_only = read_only;
    options.say = colorblock::kToStandardError;
    return read_tarn(request.where, options);
}

// Reads TARN.EXE's colors only, to report them; nullptr (after saying why,
// the file closed) when there are none to report. Nothing is being saved:
// the line names the file, as an open failure does.
colorblock::Tarn* read_colors_to_report(const Request& request) {
    colorblock::Tarn* const tarn = read_for_mode(request, true);
    if (tarn == nullptr) return nullptr;
    if (const char* why = colorblock::block_unusable(*tarn)) {
        const std::string line = text::shown(tarn->path) + ": " + why;
        colorblock::close_tarn();
        print_error(line);
        return nullptr;
    }
    return tarn;
}

// The history, or nothing after saying why it cannot be read.
bool history_entries(std::vector<themes::HistoryEntry>& entries) {
    const std::string why = themes::read_history(entries);
    if (why.empty()) return true;
    print_error(said(Msg::HistoryUnreadable, {text::shown(why)}));
    return false;
}

}  // namespace

int write_picture(const std::string& file, const Request& request) {
    // On the heap: the stack may be small.
    const auto taken = std::make_unique<preview::Picture>();
    preview::Picture& picture = *taken;
    RunReport read;
    if (const int status = draw_start_up_picture(request, picture, read); status != 0) return status;
    const std::string title = "Huemark: the colors of " + text::shown(read.name);
    const preview::PictureColors colors = preview::active_colors();
    const preview::PictureFormat format = *preview::picture_format(file);
    // The text form is shown on a terminal: in the escapes --colors names.
    if (format == preview::PictureFormat::Sgr)
        return put_out(preview::render_sgr(picture, colors, colors::wanted_depth));
    const std::string text = format == preview::PictureFormat::Svg ? preview::render_svg(picture, title, colors)
                                                                   : preview::render_html(picture, title, colors);
    if (const char* refused = picture_refusal(file, read)) {
        print_error(text::shown(file) + ": " + refused);
        return 1;
    }
    // Where the name leads, as the user would write there: through a link,
    // into a FIFO, keeping the mode of a file that is there; a file whole or
    // not at all, so that a full disk leaves the old picture as it was.
    const files::WriteResult written =
        files::write_whole_file(file, text, files::Put::InPlaceWhole, files::kCommonMode);
    if (!written.written()) {
        const std::string why = written.opening ? files::open_failure_reason(file, written.error)
                                                : files::system_reason(written.error);
        print_error(text::shown(file) + ": " + why);
        return 1;
    }
    return 0;
}

int print_colors(const CommandLine& cl, const Request& request) {
    const colorblock::Tarn* const tarn = read_colors_to_report(request);
    if (tarn == nullptr) return 1;
    const std::string text = "# Huemark theme of " + text::shown(tarn->name) + "\n# Tarn " +
                             build_label() + "\n" + themes::format_theme(item_attrs());
    colorblock::close_tarn();
    return cl.has_save_as ? save_as(cl, text) : put_out(text);
}

// The file's colors, or --theme's in their place, weighed as shown.
int check_contrast(bool tsv, const Request& request) {
    if (read_colors_to_report(request) == nullptr) return 1;
    apply_start_theme(request.theme);
    const std::string report = contrast_report(item_attrs(), tsv);
    colorblock::close_tarn();
    return put_out(report);
}

int apply_colors(const Request& request) {
    colorblock::Tarn* const tarn = read_for_mode(request, false);
    if (tarn == nullptr) return 1;
    apply_start_theme(request.theme);
    save_colors(*tarn, "", true);
    return colorblock::close_tarn() ? 1 : 0;
}

int undo_save(const Request& request) {
    colorblock::Tarn* const tarn = read_for_mode(request, false);
    if (tarn == nullptr) return 1;
    const std::string file = tarn->name;
    std::vector<themes::HistoryEntry> entries;
    bool undone = false;
    if (colorblock::may_save(*tarn) && history_entries(entries)) {
        const themes::HistoryEntry* last = themes::latest_undoable(entries, file, item_attrs());
        if (last == nullptr) {
            print_error(said(Msg::NothingToUndo, {text::shown(file)}));
        } else if (item_attrs() != last->after) {
            print_error(said(Msg::NotUndone, {text::shown(file), text::shown(last->time)}));
        } else {
            for (int i = 0; i < colorblock::kItemCount; ++i)
                colorblock::set_attr(colorblock::color_items[i], last->before[i]);
            save_colors(*tarn, last->id, false);
            undone = true;
        }
    }
    const bool failed = colorblock::close_tarn();
    return undone && !failed ? 0 : 1;
}

int show_history(const Request& request) {
    const colorblock::Tarn* const tarn = read_for_mode(request, true);
    if (tarn == nullptr) return 1;
    const std::string file = tarn->name;
    colorblock::close_tarn();
    std::vector<themes::HistoryEntry> entries;
    if (!history_entries(entries)) return 1;
    const std::string text = themes::describe_history(entries, file);
    if (text.empty()) {
        print_error(said(Msg::NoSaves, {text::shown(file)}));
        return 0;
    }
    // Every field of the history is the file's say: each line goes through
    // the filter that names do.
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        out += text::shown(text.substr(from, end - from)) + "\n";
        from = end + 1;
    }
    return put_out(out);
}

int list_themes() {
    std::string text;
    for (const themes::ListedTheme& t : themes::list_themes()) {
        std::string about = t.user ? "yours" + (t.about.empty() ? "" : ": " + text::shown(t.about)) : t.about;
        if (t.hidden) about += " (hidden by yours)";
        std::string name = text::shown(t.name);
        if (name.size() < 18) name.resize(18, ' ');
        text += name + " " + about + "\n";
    }
    return put_out(text);
}

// --ls: the names in a folder of a disk image, as a message would show them.
int list_image(const std::string& given, const colorblock::OpenOptions& open) {
    // IMAGE::DIR, as for PATH: a file of that very name is still the image.
    std::string image = given, inner;
    struct stat st {};
    const std::size_t split = given.rfind("::");
    if (::stat(given.c_str(), &st) != 0 && split != std::string::npos && split > 0) {
        image = given.substr(0, split);
        inner = given.substr(split + 2);
    }
    // Never waited on, if a FIFO; a block device is a disk as an image is.
    const int fd = ::open(image.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    std::string why;
    std::uint64_t bytes = 0;
    std::uint32_t sector = 512;
    if (fd < 0) why = files::open_failure_reason(image, error);
    else if (::fstat(fd, &st) != 0 || !images::disk_bytes(fd, st, bytes, sector))
        why = files::open_failure_reason(image, EINVAL);
    std::vector<std::string> names;
    if (why.empty()) {
        try {
            images::Options options;
            options.proc = open.proc;
            options.answer_ms = open.answer_ms;
            names = images::list_folder(fd, bytes, image, inner, options, images::DiskKind{sector, S_ISBLK(st.st_mode)});
        } catch (const images::Refused& refused) {
            why = worded(refused.reason, static_cast<colorblock::Refusal::Hint>(refused.hint), refused.choices, image,
                         "huemark --ls");
        }
    }
    if (fd >= 0) ::close(fd);
    if (!why.empty()) {
        std::string said;  // a reason may list forms to type, over several lines
        for (std::size_t from = 0; from <= why.size();) {
            const std::size_t end = std::min(why.find('\n', from), why.size());
            said += (from > 0 ? "\n" : "") + text::shown(why.substr(from, end - from));
            from = end + 1;
        }
        print_error(text::shown(given) + ": " + said);
        return 1;
    }
    std::string text;
    for (const std::string& name : names) text += text::shown(name) + "\n";
    return put_out(text);
}

}  // namespace flow
