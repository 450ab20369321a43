/*
 * Feeds scripted keys to a program through the kit's callbacks and can record the virtual screen
 * at each read. A Script ties names to read indexes while it is built, and Result uses them to
 * find the matching snapshot. The remaining functions turn snapshots into text, so that a failed
 * comparison can be read.
 */
#include "tests/support/scripted_console.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace scripted {

// The kit gets this as its user pointer, so the console must outlive any use of kit().
Console::Console(std::vector<KeyEvent> list)
    : keys(std::move(list)), kit_{present, wait_key, open, close, this, kLostStatus} {}

void Console::present(void* user, bool zoom_frame) {
    Console& c = *static_cast<Console*>(user);
    if (c.at_present) c.at_present(zoom_frame);
}

KeyEvent Console::wait_key(void* user, int) {
    Console& c = *static_cast<Console*>(user);
    // The snapshot and at_read come before the key is handed out, so both see the screen left by
    // the earlier keys, and given_ is still this key's index.
    if (c.keep_reads) c.reads.push_back(snapshot_now());
    if (c.at_read) c.at_read(c.given_);
    if (c.make_key) return c.make_key(c.given_++);
    // given_ stays put once the list is used up, so every further read gets the same Break.
    if (c.given_ >= c.keys.size()) return brk(c.kit_.lost_status);
    return c.keys[c.given_++];
}

const char* Console::open(void* user) {
    Console& c = *static_cast<Console*>(user);
    ++c.opens_;
    return c.open_failure;
}

void Console::close(void* user) {
    Console* self = static_cast<Console*>(user);
    ++self->closes_;
    if (self->at_close) self->at_close();
}

std::vector<KeyEvent> downs(int n) { return std::vector<KeyEvent>(static_cast<std::size_t>(n), kDown); }

std::vector<KeyEvent> concat(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Script& Script::then(const std::vector<KeyEvent>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return *this;
}

Script& Script::mark(const std::string& name) {
    // The size before the next append is that key's index: after three keys, the mark names read
    // 3. emplace leaves an existing name alone and reports false.
    if (!marks_.emplace(name, keys_.size()).second)
        throw std::invalid_argument("the script marks \"" + name + "\" twice");
    return *this;
}

Script& Script::then_each(const std::vector<KeyEvent>& keys, const std::string& name) {
    // Each key goes in before its mark, so the mark names the read that follows it. On a script of
    // two keys, "name 0" is read 3 and "name 1" is read 4.
    for (std::size_t k = 0; k < keys.size(); ++k) then({keys[k]}).mark(name + " " + std::to_string(k));
    return *this;
}

std::size_t Result::index(const std::string& name) const {
    const auto found = marks.find(name);
    if (found == marks.end()) throw std::out_of_range("the script has no mark \"" + name + "\"");
    return found->second;
}

const Snapshot& Result::at(const std::string& name) const {
    const std::size_t i = index(name);
    // A mark set after the last key equals the number of keys, so it has a snapshot only if the
    // program asked for one key more.
    if (i >= reads.size())
        throw std::out_of_range("the run ended before the read marked \"" + name + "\"");
    return reads[i];
}

Snapshot snapshot_now() {
    Snapshot s;
    std::memcpy(s.cells, screenkit::screen, sizeof s.cells);
    s.cursor_hidden = screenkit::cursor_hidden;
    s.window_depth = screenkit::window_depth;
    return s;
}

std::string differing_cells(const Snapshot& a, const Snapshot& b) {
    constexpr int kShown = 4;
    std::string first;
    int count = 0;
    char line[64];
    for (int r = 1; r <= screenkit::kScreenRows; ++r)
        for (int c = 1; c <= screenkit::kScreenCols; ++c) {
            const screenkit::Cell& x = a.cells[r - 1][c - 1];
            const screenkit::Cell& y = b.cells[r - 1][c - 1];
            if (x.ch == y.ch && x.attr == y.attr) continue;
            // Counting goes on past the cells listed, so the total stays exact: six differences
            // give "6 cells differ" and four positions.
            if (++count > kShown) continue;
            std::snprintf(line, sizeof line, "; row %d col %d: %02X %02X, not %02X %02X", r, c, x.ch,
                          x.attr, y.ch, y.attr);
            first += line;
        }
    if (count == 0) return "";
    return std::to_string(count) + " cells differ (character attribute)" + first;
}

std::string text_at(const Snapshot& s, int row, int col, int width) {
    std::string out;
    // width counts cells, not bytes: a character outside ASCII takes several bytes in the result.
    for (int c = col; c < col + width; ++c)
        screenkit::append_utf8(out, screenkit::cp437_to_unicode(s.cells[row - 1][c - 1].ch));
    return out;
}

std::string text_at_now(int row, int col, int width) { return text_at(snapshot_now(), row, col, width); }

std::vector<std::string> attr_picture(const Snapshot& s, int row, int col, int rows, int cols,
                                      const std::map<char, std::uint8_t>& legend) {
    std::vector<std::string> lines;
    for (int r = row; r < row + rows; ++r) {
        std::string line;
        for (int c = col; c < col + cols; ++c) {
            char letter = '?';
            // The map is walked in letter order, so the lowest letter wins when two share an
            // attribute.
            for (const auto& [l, a] : legend)
                if (a == s.cells[r - 1][c - 1].attr) {
                    letter = l;
                    break;
                }
            line += letter;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> text_picture(const Snapshot& s, int row, int col, int rows, int cols) {
    std::vector<std::string> lines;
    for (int r = row; r < row + rows; ++r) lines.push_back(text_at(s, r, col, cols));
    return lines;
}

}  // namespace scripted
