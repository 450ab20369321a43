/*
 * Works out a short escape stream that turns one captured screen into another, and counts the
 * cells that differ. Screens are copied out of a pseudo-terminal run cell by cell, row after row,
 * so two moments of the same run can be compared later. The stream is built from runs of changed
 * cells: a cursor move, then colours and attributes only where they differ from the pen, the state
 * the last written cell left behind. A further helper spells a stream's control bytes out for
 * reading.
 */
#include "bench/min_stream.h"

#include <cstdio>

namespace bench {
namespace {

// Gives the sequence that takes the pen to the cell's look; a null pen means the state is unknown,
// and both colours are then written.
std::string sgr_for(const e2e::Cell& cell, const e2e::Cell* pen) {
    auto color = [](const e2e::Color& c, bool foreground) {
        if (c.is_default || !c.indexed) return std::string(foreground ? "39" : "49");
        return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(c.index);
    };
    auto same_color = [](const e2e::Color& a, const e2e::Color& b) {
        return a.is_default == b.is_default && a.indexed == b.indexed && a.index == b.index;
    };
    const bool attrs_same = pen && pen->bold == cell.bold && pen->blink == cell.blink && pen->reverse == cell.reverse;
    std::string params;
    // Any attribute change starts over from a reset: from bold on 7/0 to plain on 7/0 gives
    // "0;38;5;7;48;5;0", the colours repeated because the reset dropped them.
    if (!attrs_same && pen) {
        // Turning an attribute off costs its own code; turning on likewise.
        params = "0";
        pen = nullptr;  // after a reset both colours must be given again
    }
    if (!pen) {
        if (cell.bold) params += params.empty() ? "1" : ";1";
        if (cell.blink) params += params.empty() ? "5" : ";5";
        if (cell.reverse) params += params.empty() ? "7" : ";7";
    }
    const bool fg = !pen || !same_color(pen->fg, cell.fg);
    const bool bg = !pen || !same_color(pen->bg, cell.bg);
    if (fg) params += (params.empty() ? "" : ";") + color(cell.fg, true);
    if (bg) params += (params.empty() ? "" : ";") + color(cell.bg, false);
    // Nothing to change must give no sequence at all: one with empty parameters would be a reset.
    if (params.empty()) return "";
    return "\x1b[" + params + "m";
}

std::string cup(int row, int col) {
    // Terminals count from 1, so cell 0, 0 is "\x1b[1;1H".
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// A count of 1 is the default and is left out, which saves a byte.
std::string cuf(int n) { return n == 1 ? "\x1b[C" : "\x1b[" + std::to_string(n) + "C"; }

}  // namespace

Screen capture(const e2e::PtyRun& run) {
    Screen s;
    s.rows = run.rows();
    s.cols = run.cols();
    s.cells.reserve(static_cast<std::size_t>(s.rows * s.cols));
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) s.cells.push_back(run.cell(r, c));
    return s;
}

// Compares the red, green and blue parts as well, which the pen's comparison in sgr_for leaves
// aside.
bool same_cell(const e2e::Cell& a, const e2e::Cell& b) {
    auto same_color = [](const e2e::Color& x, const e2e::Color& y) {
        return x.is_default == y.is_default && x.indexed == y.indexed && x.index == y.index && x.red == y.red &&
               x.green == y.green && x.blue == y.blue;
    };
    return a.text == b.text && same_color(a.fg, b.fg) && same_color(a.bg, b.bg) && a.bold == b.bold &&
           a.blink == b.blink && a.reverse == b.reverse;
}

bool same_screen(const Screen& a, const Screen& b) {
    if (a.rows != b.rows || a.cols != b.cols) return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!same_cell(a.cells[i], b.cells[i])) return false;
    return true;
}

// Cells are paired by index up to the shorter list, so the count means something only for screens
// of equal width.
int changed_cells(const Screen& before, const Screen& after) {
    int n = 0;
    for (std::size_t i = 0; i < after.cells.size() && i < before.cells.size(); ++i)
        n += !same_cell(before.cells[i], after.cells[i]);
    return n;
}

// BEFORE must have at least the rows and columns of AFTER, since it is read at each of AFTER's
// places. Two equal screens give an empty stream.
std::string minimal_stream(const Screen& before, const Screen& after) {
    std::string out;
    e2e::Cell pen;
    bool pen_known = false;
    for (int r = 0; r < after.rows; ++r) {
        int col = 0;
        int cursor_col = -1;  // on this row after the last run written; -1: elsewhere
        while (col < after.cols) {
            if (same_cell(before.at(r, col), after.at(r, col))) {
                ++col;
                continue;
            }
            // A run of changed cells from col.
            int end = col;
            while (end < after.cols && !same_cell(before.at(r, end), after.at(r, end))) ++end;
            // Get there: a jump, or rewriting the unchanged cells between when that is shorter.
            if (cursor_col < 0) {
                // The first run on a row is always reached by an absolute move, so nothing depends
                // on where the row above left the cursor.
                out += cup(r, col);
            } else {
                // Both ways end at col. With the pen unchanged, three one-byte characters (3
                // bytes) beat "\x1b[3C" (4 bytes) and are written again; four tie with "\x1b[4C",
                // and a tie goes to the jump.
                std::string bridge;
                // Worked on a copy: if the jump wins, the bridge was never sent and the real pen
                // must stay as it was. The pen is known here, as a run has been written on this
                // row.
                e2e::Cell bridge_pen = pen;
                for (int c = cursor_col; c < col; ++c) {
                    bridge += sgr_for(after.at(r, c), &bridge_pen);
                    bridge_pen = after.at(r, c);
                    bridge += after.at(r, c).text;
                }
                const std::string jump = cuf(col - cursor_col);
                if (bridge.size() < jump.size()) {
                    out += bridge;
                    pen = bridge_pen;
                } else {
                    out += jump;
                }
            }
            for (int c = col; c < end; ++c) {
                out += sgr_for(after.at(r, c), pen_known ? &pen : nullptr);
                pen = after.at(r, c);
                pen_known = true;
                out += after.at(r, c).text;
            }
            // Writing the run moved the cursor to just past its last cell, where the next bridge
            // or jump starts from.
            cursor_col = end;
            col = end;
        }
    }
    return out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        // Unsigned, so that bytes from 0x80 up are not negative and taken for controls; UTF-8 text
        // passes through unchanged.
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0x1b) {
            out += "\\e";
        } else if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace bench
