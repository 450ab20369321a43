// Whole runs in-process: a console that hands in a scripted list of keys and
// lets a test look at the virtual screen each time the program reads a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screenkit/screenkit.h"

namespace scripted {

using screenkit::KeyEvent;

inline KeyEvent byte(std::uint8_t b) { return KeyEvent{KeyEvent::Byte, b, 0}; }
inline KeyEvent ext(std::uint8_t scan) { return KeyEvent{KeyEvent::Extended, scan, 0}; }
inline KeyEvent brk(int status) { return KeyEvent{KeyEvent::Break, 0, status}; }

inline const KeyEvent kUp = ext(72), kDown = ext(80), kLeft = ext(75), kRight = ext(77),
                      kHome = ext(71), kEnd = ext(79), kPgUp = ext(73), kPgDn = ext(81),
                      kF1 = ext(59), kEnter = byte(13), kEsc = byte(27);

// What the screen showed when the program asked for a key.
struct Snapshot {
    screenkit::Cell cells[screenkit::kScreenRows][screenkit::kScreenCols];
    bool cursor_hidden;
    int window_depth;
};

struct Result {
    int status = -1;
    std::vector<Snapshot> reads;  // reads[i]: the screen when key i was asked for
    std::string output;           // what the run printed on standard output
};

// How a run starts on the console; empty: flow::huemark_main.
using Program = std::function<int(const screenkit::Console*)>;

// Runs the whole program on the keys. at_read(i) is called when key i is
// asked for (i == keys.size() when the script has run out, which ends the
// run as a lost terminal does).
Result run(const std::vector<KeyEvent>& keys,
           const std::function<void(std::size_t)>& at_read = {}, const Program& program = {});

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
inline std::uint8_t attr_at(const Snapshot& s, int row, int col) {
    return s.cells[row - 1][col - 1].attr;
}

}  // namespace scripted
