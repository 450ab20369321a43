/*
 * Turns a text-mode screen into an SVG document, built up in a single string. The backgrounds are
 * merged into rectangles and written first, then the characters go on top as runs of one colour,
 * since SVG paints later elements over earlier ones. Drawing reads only the screen it is given, so
 * a copy taken from the live buffer can be rendered after the program has drawn something else.
 */
#include "tools/screenshot/svg.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace screenshots {

namespace {

// A PC colour as an SVG fill: its VGA colour, #RRGGBB.
std::string fill_of(int color) {
    // Exactly enough for '#', six hex digits and the terminator, so rgb must fit in 24 bits. The
    // colour indexes the palette unchecked.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(screenkit::kPalette[color].rgb));
    return text;
}

constexpr int kRows = screenkit::kScreenRows;
constexpr int kCols = screenkit::kScreenCols;

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        default: screenkit::append_utf8(out, c);
    }
}

// Text that is UTF-8 already.
void append_escaped(std::string& out, const std::string& text) {
    // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot match these three.
    for (const char c : text) {
        if (c == '&' || c == '<' || c == '>') append_escaped(out, static_cast<char32_t>(c));
        else out += c;
    }
}

char32_t shown(const screenkit::Cell& cell) { return screenkit::cp437_to_unicode(cell.ch); }

// Shows nothing but its background, whatever its foreground.
bool blank(const screenkit::Cell& cell) {
    const char32_t c = shown(cell);
    return c == U' ' || c == U'\u00A0';
}

struct Rect {
    int col, cols, row, rows, color;
};

// Runs of one background along each row; a run with the same columns and
// colour as one in the row above makes that rectangle taller.
std::vector<Rect> background_rects(const Screen& screen) {
    std::vector<Rect> rects;
    // Kept as indexes, because push_back may move the rectangles and leave pointers dangling.
    std::vector<std::size_t> above;  // rectangles that reach the row above
    for (int row = 0; row < kRows; ++row) {
        std::vector<std::size_t> here;
        for (int col = 0; col < kCols;) {
            const int color = background_of(screen.cells[row][col].attr);
            int end = col + 1;
            while (end < kCols && background_of(screen.cells[row][end].attr) == color) ++end;
            bool grown = false;
            for (const std::size_t i : above) {
                Rect& r = rects[i];
                // Only an exact match grows. Under a run at columns 5 to 14 (col 5, cols 10), the
                // same run makes rows 2, but one at 5 to 13 starts a new rectangle.
                if (r.col == col && r.cols == end - col && r.color == color) {
                    ++r.rows;
                    here.push_back(i);
                    grown = true;
                    break;
                }
            }
            if (!grown) {
                rects.push_back(Rect{col, end - col, row, 1, color});
                here.push_back(rects.size() - 1);
            }
            col = end;
        }
        // Replaced, not added to: a rectangle that did not grow in this row must not be resumed
        // further down, or its height would no longer match the rows it covers.
        above = here;
    }
    return rects;
}

void append_number_attr(std::string& out, const char* name, int value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += std::to_string(value);
    out += '"';
}

// Runs of one foreground along a row; blanks go with any run, and a run
// starts and ends on a character that shows.
void append_row_texts(std::string& out, const Screen& screen, int row) {
    const screenkit::Cell* cells = screen.cells[row];
    int col = 0;
    while (col < kCols) {
        while (col < kCols && blank(cells[col])) ++col;
        if (col == kCols) break;
        const int color = foreground_of(cells[col].attr);
        int last = col;
        for (int c = col + 1; c < kCols; ++c) {
            // Skipped without moving last, so inner blanks are kept and trailing ones dropped.
            // With "AB  C" from column 3, last is 7 if C shares the colour, else 4.
            if (blank(cells[c])) continue;
            if (foreground_of(cells[c].attr) != color) break;
            last = c;
        }
        out += "<text";
        append_number_attr(out, "x", col * kCellWidth);
        // SVG places text by its baseline, not its top edge.
        append_number_attr(out, "y", row * kCellHeight + kBaseline);
        out += " fill=\"";
        out += fill_of(color);
        out += '"';
        // Holds the run to its cells' width even when the viewer's font has a different advance.
        append_number_attr(out, "textLength", (last - col + 1) * kCellWidth);
        out += '>';
        for (int c = col; c <= last; ++c) append_escaped(out, blank(cells[c]) ? U' ' : shown(cells[c]));
        out += "</text>\n";
        // Resumes right after the last character shown, so a character of another colour that
        // ended the run begins the next one.
        col = last + 1;
    }
}

}  // namespace

std::string render_svg(const Screen& screen, const std::string& title) {
    const int width = kCols * kCellWidth;
    const int height = kRows * kCellHeight;
    std::string out;
    out.reserve(32 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    append_number_attr(out, "width", width);
    append_number_attr(out, "height", height);
    out += " viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) + "\" role=\"img\">\n";
    out += "<title>";
    append_escaped(out, title);
    out += "</title>\n";

    out += "<g shape-rendering=\"crispEdges\">\n";
    for (const Rect& r : background_rects(screen)) {
        out += "<rect";
        append_number_attr(out, "x", r.col * kCellWidth);
        append_number_attr(out, "y", r.row * kCellHeight);
        append_number_attr(out, "width", r.cols * kCellWidth);
        append_number_attr(out, "height", r.rows * kCellHeight);
        out += " fill=\"";
        out += fill_of(r.color);
        out += "\"/>\n";
    }
    out += "</g>\n";

    out += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace\"";
    append_number_attr(out, "font-size", kFontSize);
    // Without preserved white space, consecutive blanks would collapse and shift the characters
    // after them.
    out += " xml:space=\"preserve\" style=\"white-space:pre\">\n";
    for (int row = 0; row < kRows; ++row) append_row_texts(out, screen, row);
    out += "</g>\n";
    out += "</svg>\n";
    return out;
}

Screen current_screen() {
    Screen s;
    // The size is the destination's, so the live buffer must have the same cell layout and be at
    // least as large.
    std::memcpy(s.cells, screenkit::screen, sizeof s.cells);
    return s;
}

}  // namespace screenshots
