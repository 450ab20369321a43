// The file being edited: opening it with the reason when that fails, the
// file steps run without the screen, its name on the notice line, and the
// lines held while the screen is up.
#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"

namespace flow {

preview::Notice file_notice(colorblock::Tarn& tarn) {
    // An image QEMU reads for us says which format it is in.
    const std::string format = tarn.format.empty() ? "" : " (" + tarn.format + ")";
    const std::string holder = tarn.disk.held_at_start();
    return {preview::notice_line(tarn.name + format, holder), holder.empty()};
}

preview::Notice start_notice(colorblock::Tarn& tarn, const StartTheme& theme) {
    preview::Notice notice = file_notice(tarn);
    // A warning stands; and a theme that left every color as the file has it has nothing to save.
    if (!notice.keys || theme.name.empty() || item_attrs() == attrs_on_disk()) return notice;
    return {preview::theme_notice(theme.name), true};
}

// Only a refusal reaches these: laid out with the code a run seldom calls.
[[gnu::cold]] std::string worded(const std::string& reason, colorblock::Refusal::Hint hint, const std::vector<std::string>& choices,
                   const std::string& image, const char* command) {
    using Hint = colorblock::Refusal::Hint;
    switch (hint) {
        case Hint::None: break;
        case Hint::RawCopy: return said(Msg::RawCopyHint, {reason, text::shell_word(image)});
        case Hint::NamePath: return said(Msg::NamePathHint, {reason});
        case Hint::NameOne: {
            std::string list = said(Msg::NameOneHint, {reason});
            for (const std::string& choice : choices) list += "\n  " + std::string(command) + " " + text::shell_word(image + choice);
            return list;
        }
    }
    return reason;
}

[[gnu::cold]] void report_open_failure(const colorblock::Refusal& refusal) {
    // A reason from an image may name what is in it, over several lines.
    const std::string why = worded(refusal.reason, refusal.hint, refusal.choices, refusal.image, "huemark");
    std::string said;
    for (std::size_t from = 0; from <= why.size();) {
        const std::size_t end = std::min(why.find('\n', from), why.size());
        said += (from > 0 ? "\n" : "") + text::shown(why.substr(from, end - from));
        from = end + 1;
    }
    const std::string line = flow::said(Msg::Refused, {text::shown(refusal.name), said});
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

colorblock::Tarn* read_tarn(const colorblock::Where& where, const colorblock::OpenOptions& options) {
    const colorblock::Opened opened = colorblock::open_tarn(where, options);
    if (opened.tarn == nullptr) {
        report_open_failure(opened.refusal);
        return nullptr;
    }
    colorblock::Tarn& tarn = *opened.tarn;
    // Read beside the program that has it, which may not have written out
    // what it holds: on every kind of image alike, and on a device mounted
    // or held, whose file system's cache may not have reached it.
    if (const std::string holder = tarn.read_only ? tarn.disk.held_at_start() : ""; !holder.empty()) {
        const Msg stale = tarn.on_device ? Msg::StaleReadOnDevice : Msg::StaleRead;
        const std::string line = said(Msg::Refused, {text::shown(tarn.name), said(stale, {text::shown(holder)})});
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return opened.tarn;
}

// Its own frame, gone by the time the screen is set up, which takes most of the stack.
[[gnu::noinline]] colorblock::Tarn* read_tarn(const Request& request, colorblock::Say say) {
    colorblock::OpenOptions options = request.open;
    options.say = say;
    return read_tarn(request.where, options);
}

FileIdentity identity_of(const colorblock::Tarn& tarn) {
    return {tarn.device, tarn.inode, tarn.inode != 0, !tarn.inner.empty(), tarn.image_files};
}

void apply_start_theme(const StartTheme& theme) {
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        if (!theme.colors[i]) continue;
        colorblock::set_attr(colorblock::color_items[i], *theme.colors[i]);
    }
}

Messages::Messages(colorblock::Say to) : to_(to) {
    held_.reserve(2048);
    earlier_.reserve(2048);
}

namespace {

// Keeps as much of the line as the room taken at the start holds.
void keep(std::string& store, const char* line) {
    const std::string_view text = line;
    store.append(text.substr(0, store.capacity() - store.size()));
}

}  // namespace

void Messages::say(const char* line) {
    if (holding_) {
        keep(held_, line);
        return;
    }
    to_(line);
    if (!screen_came_up_) keep(earlier_, line);
}

void Messages::hold() {
    holding_ = true;
    screen_came_up_ = true;
}

void Messages::repeat_earlier() {
    if (!earlier_.empty()) {
        std::fputs(earlier_.c_str(), stdout);
        std::fflush(stdout);
    }
    earlier_.clear();
}

void Messages::release() {
    holding_ = false;
    if (!held_.empty()) say(held_.c_str());
    held_.clear();
}

}  // namespace flow
