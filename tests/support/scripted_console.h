// Whole runs in-process: a console that hands in a scripted list of keys and
// lets a test, the key fuzz, the screenshots or the benchmark look at the
// virtual screen each time the program reads a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "screenkit/screenkit.h"

namespace scripted {

using screenkit::KeyEvent;

inline KeyEvent byte(std::uint8_t b) { return KeyEvent{KeyEvent::Byte, b, 0}; }
inline KeyEvent ext(std::uint8_t scan) { return KeyEvent{KeyEvent::Extended, scan, 0}; }
inline KeyEvent brk(int status) { return KeyEvent{KeyEvent::Break, 0, status}; }

// The keys the scripts press, by the kit's names for them.
inline const KeyEvent kUp = ext(screenkit::Scan::Up), kDown = ext(screenkit::Scan::Down),
                      kLeft = ext(screenkit::Scan::Left), kRight = ext(screenkit::Scan::Right),
                      kHome = ext(screenkit::Scan::Home), kEnd = ext(screenkit::Scan::End),
                      kPgUp = ext(screenkit::Scan::PgUp), kPgDn = ext(screenkit::Scan::PgDn),
                      kF1 = ext(screenkit::Scan::F1), kEnter = byte(screenkit::Key::Enter),
                      kEsc = byte(screenkit::Key::Esc), kTab = byte(screenkit::Key::Tab);

// What the screen showed when the program asked for a key.
struct Snapshot {
    screenkit::Cell cells[screenkit::kScreenRows][screenkit::kScreenCols];
    bool cursor_hidden;
    int window_depth;
};

// The scripted console: hands in keys from a list (or from make_key), and
// lets its user look at the screen at each key read and at each frame. Its
// state is its own, passed to the kit's callbacks as their user pointer.
class Console {
public:
    // The status a run ends with when its keys have run out, as when the terminal is lost.
    static constexpr int kLostStatus = 129;

    explicit Console(std::vector<KeyEvent> keys = {});
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // What the kit is given: installed, or handed to a whole run.
    const screenkit::Console* kit() const { return &kit_; }
    // Starts the list again for the next run.
    void rewind() { given_ = 0; }

    std::vector<KeyEvent> keys;
    // Called when key i is asked for (i == keys.size() when the list has run out).
    std::function<void(std::size_t)> at_read;
    // When set, makes key i instead of the list.
    std::function<KeyEvent(std::size_t)> make_key;
    // Called each time the kit makes the screen seen.
    std::function<void(bool zoom_frame)> at_present;
    // Called when the kit gives the display back.
    std::function<void()> at_close;
    bool keep_reads = false;               // keep the screen of every key read in reads
    std::vector<Snapshot> reads;
    const char* open_failure = nullptr;    // what open reports; nullptr: it succeeds

    std::size_t keys_given() const { return given_; }
    int opens() const { return opens_; }
    int closes() const { return closes_; }

private:
    static void present(void* user, bool zoom_frame);
    static KeyEvent wait_key(void* user, int timeout_ms);
    static const char* open(void* user);
    static void close(void* user);

    screenkit::Console kit_;
    std::size_t given_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

// A key script whose reads of interest carry names, so a test looks at the
// screen of "list opened" rather than of read 3 + 2: mark(name) names the
// read of the key appended next, the screen as the keys so far left it.
class Script {
public:
    Script() = default;
    // A plain list of keys is a script with no marks.
    Script(std::vector<KeyEvent> keys) : keys_(std::move(keys)) {}
    Script& then(const std::vector<KeyEvent>& keys);
    // Throws std::invalid_argument for a name already used: each names one read.
    Script& mark(const std::string& name);
    // Each key, the read after key k marked name + " " + k (from 0).
    Script& then_each(const std::vector<KeyEvent>& keys, const std::string& name);

    const std::vector<KeyEvent>& keys() const { return keys_; }
    const std::map<std::string, std::size_t>& marks() const { return marks_; }

private:
    std::vector<KeyEvent> keys_;
    std::map<std::string, std::size_t> marks_;
};

struct Result {
    int status = -1;
    std::vector<Snapshot> reads;  // reads[i]: the screen when key i was asked for
    std::string output;           // what the run printed on standard output
    std::map<std::string, std::size_t> marks;  // the script's named reads

    // The index of a named read; throws std::out_of_range naming an unknown mark.
    std::size_t index(const std::string& name) const;
    // The screen of a named read; throws std::out_of_range when the run ended before it.
    const Snapshot& at(const std::string& name) const;
};

// The two whole-run calls are in testsupport, which links the program.

// How a run starts on the console; empty: flow::huemark_main on the current folder.
using Program = std::function<int(const screenkit::Console*)>;

// Runs the whole program on the keys. at_read(i) is called when key i is
// asked for (i == keys.size() when the script has run out, which ends the
// run as a lost terminal does).
Result run(const std::vector<KeyEvent>& keys,
           const std::function<void(std::size_t)>& at_read = {}, const Program& program = {});
// The same on a script, its marks kept in the result.
Result run(const Script& script);

// Runs the whole program on a console with standard output caught; returns the status.
int run_caught(const screenkit::Console* console, std::string& output, const Program& program = {});

// Keys for: bar down n times from the top row.
std::vector<KeyEvent> downs(int n);
std::vector<KeyEvent> concat(std::initializer_list<std::vector<KeyEvent>> parts);

// Text of a screen row (from 1), UTF-8, columns col .. col + width - 1.
std::string text_at(const Snapshot& s, int row, int col, int width);
std::string text_at_now(int row, int col, int width);
// Attributes of a rectangle drawn as letters: legend maps a letter to an attribute;
// a cell whose attribute is not in the legend shows as '?'.
std::vector<std::string> attr_picture(const Snapshot& s, int row, int col, int rows, int cols,
                                      const std::map<char, std::uint8_t>& legend);
std::vector<std::string> text_picture(const Snapshot& s, int row, int col, int rows, int cols);
Snapshot snapshot_now();
// "" when the two screens hold the same cells, else how many differ and the first few.
std::string differing_cells(const Snapshot& a, const Snapshot& b);
inline std::uint8_t attr_at(const Snapshot& s, int row, int col) {
    return s.cells[row - 1][col - 1].attr;
}

}  // namespace scripted
