/*
 * Turns a text screen of character and attribute cells into an SVG image, an HTML page or text
 * with terminal escapes. Each renderer first works out the look of all 256 attributes, then walks
 * the cells row by row and joins neighbours that look alike. The SVG is built in layers,
 * backgrounds, then characters, then underlines, while the page and the terminal text carry all of
 * a cell's look in one pass. The screen and the colors come in as arguments, so a caller takes
 * them from the live screen and settings first, or pairs a picture with the plain VGA colors.
 */
#include "preview/picture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "colors/depths.h"

namespace preview {

namespace {

using Screen = Picture;

// A colour as an SVG or CSS fill: #RRGGBB.
std::string fill_of(colors::Rgb c) {
    // Exactly '#', six digits and the closing null, so the packed color must stay within 24 bits.
    // The zero padding keeps a dark blue of 0x0000AA at six digits, #0000AA.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colors::packed_rgb(c)));
    return text;
}

// What a cell shows: its colours, through the palette, bit 7 and the simulation.
struct CellColors {
    colors::Rgb fg, bg;
    bool blink;
    bool underline;  // an MDA monitor's underlined text
    // Compares all four members, so a run in the HTML page ends where any of them changes.
    bool operator==(const CellColors&) const = default;
};

// The looks are worked out once, and a cell then costs one table lookup. The references handed out
// point into this table and last only as long as the Shader.
class Shader {
public:
    explicit Shader(const PictureColors& colors) {
        // An int, because an 8-bit counter would wrap to 0 and never reach 256. The palette
        // pointer is followed here and must not be null.
        for (int attr = 0; attr < 256; ++attr) {
            const colors::Shown s =
                colors::shown_colors(static_cast<std::uint8_t>(attr), *colors.palette, colors.bit7, colors.vision);
            of_[attr] = {s.fg, s.bg, s.blink, s.underline};
        }
    }
    const CellColors& operator()(std::uint8_t attr) const { return of_[attr]; }
    colors::Rgb bg(const screenkit::Cell& cell) const { return of_[cell.attr].bg; }

private:
    CellColors of_[256];
};

// Background and underline are left out on purpose: the SVG draws both as shapes of their own, so
// a change in either need not split the text.
bool same_text(const CellColors& a, const CellColors& b) { return a.fg == b.fg && a.blink == b.blink; }

constexpr int kRows = screenkit::kScreenRows;
constexpr int kCols = screenkit::kScreenCols;

// Enough for text between tags, which is where titles and cells go. Quotes pass through as they
// are, so it does not serve for attribute values.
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
    // Going byte by byte is sound in UTF-8: the bytes of a longer character are all 0x80 or above
    // and cannot match these three.
    for (const char c : text) {
        if (c == '&' || c == '<' || c == '>') append_escaped(out, static_cast<char32_t>(c));
        else out += c;
    }
}

char32_t shown(const screenkit::Cell& cell) { return screenkit::cp437_to_unicode(cell.ch); }

// Shows nothing but its background, whatever its foreground.
bool blank(const screenkit::Cell& cell) {
    // Tested after conversion, so code page byte 0xFF, the no-break space, counts as blank just as
    // 0x20 does.
    const char32_t c = shown(cell);
    return c == U' ' || c == U'\u00A0';
}

// Measured in cells; render_svg multiplies by the cell size.
struct Rect {
    int col, cols, row, rows;
    colors::Rgb color;
};

// Runs of one background along each row; a run with the same columns and
// colour as one in the row above makes that rectangle taller.
std::vector<Rect> background_rects(const Screen& screen, const Shader& shade) {
    std::vector<Rect> rects;
    // Indices and not pointers, since adding to rects may move its elements.
    std::vector<std::size_t> above;  // rectangles that reach the row above
    for (int row = 0; row < kRows; ++row) {
        std::vector<std::size_t> here;
        for (int col = 0; col < kCols;) {
            const colors::Rgb color = shade.bg(screen.cells[row][col]);
            int end = col + 1;
            while (end < kCols && shade.bg(screen.cells[row][end]) == color) ++end;
            bool grown = false;
            for (const std::size_t i : above) {
                Rect& r = rects[i];
                // Columns and color must both match exactly. On an 80-column screen, a full blue
                // row over one with red in columns 20-29 gives one rectangle and then three new
                // ones, of 20, 10 and 50 columns.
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
        // Replaced, not added to: a rectangle that this row did not continue must not grow again
        // further down, or it would be drawn over the gap.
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

// Runs of one foreground along a row; a blank between two characters goes
// with any run, and a run starts and ends on a character that shows.
void append_row_texts(std::string& out, const Screen& screen, int row, const Shader& shade) {
    const screenkit::Cell* cells = screen.cells[row];
    int col = 0;
    while (col < kCols) {
        while (col < kCols && blank(cells[col])) ++col;
        // The rest of the row is blank. Going on would read a cell past its end.
        if (col == kCols) break;
        const CellColors& color = shade(cells[col].attr);
        // The last character that shows. Blanks passed over do not move it, so one at the end of
        // the row is never written.
        int last = col;
        for (int c = col + 1; c < kCols; ++c) {
            if (blank(cells[c])) {
                // Two blanks together end the run, as SVG by default folds them into one space.
                // "AB CD  EF" from column 0 gives a run over columns 0-4, its single blank
                // included, and another over 7-8.
                if (c + 1 < kCols && blank(cells[c + 1])) break;
                continue;
            }
            if (!same_text(shade(cells[c].attr), color)) break;
            last = c;
        }
        out += "<text";
        append_number_attr(out, "x", col * kCellWidth);
        append_number_attr(out, "y", row * kCellHeight + kBaseline);
        out += " fill=\"";
        out += fill_of(color.fg);
        out += '"';
        if (color.blink) out += " class=\"blink\"";
        // Fixes the run's width to its cells, so that a viewer's substitute font with other widths
        // still keeps the characters on the grid. The run above, columns 0-4, is five cells wide.
        append_number_attr(out, "textLength", (last - col + 1) * kCellWidth);
        out += '>';
        for (int c = col; c <= last; ++c) append_escaped(out, blank(cells[c]) ? U' ' : shown(cells[c]));
        out += "</text>\n";
        col = last + 1;
    }
}

// Underlined runs of a row as thin rectangles in their text's colour along
// the cell's foot, blanks included, as the card draws them.
void append_row_underlines(std::string& out, const screenkit::Cell* cells, int row, const Shader& shade) {
    for (int col = 0; col < kCols;) {
        const CellColors& color = shade(cells[col].attr);
        if (!color.underline) {
            ++col;
            continue;
        }
        int end = col + 1;
        while (end < kCols && shade(cells[end].attr).underline && shade(cells[end].attr).fg == color.fg) ++end;
        out += "<rect";
        append_number_attr(out, "x", col * kCellWidth);
        // One pixel high and one clear of the cell's foot: in a cell 16 high, the line in row 0 is
        // at y 14.
        append_number_attr(out, "y", row * kCellHeight + kCellHeight - 2);
        append_number_attr(out, "width", (end - col) * kCellWidth);
        append_number_attr(out, "height", 1);
        out += " fill=\"" + fill_of(color.fg) + "\"";
        if (color.blink) out += " class=\"blink\"";
        out += "/>\n";
        col = end;
    }
}

// Blinking text shows half the time, as a VGA blinks it.
constexpr const char* kBlinkStyle = ".blink{animation:blink 1.07s step-end infinite}@keyframes blink{50%{opacity:0}}";
// In a page the background stays: only the characters go.
constexpr const char* kPageBlinkStyle =
    ".blink i{animation:blink 1.07s step-end infinite}@keyframes blink{50%{color:transparent}}";

bool any_blink(const Screen& screen, const Shader& shade) {
    for (const auto& row : screen.cells)
        for (const screenkit::Cell& cell : row)
            if (shade(cell.attr).blink && !blank(cell)) return true;
    return false;
}

}  // namespace

std::string render_svg(const Screen& screen, const std::string& title, const PictureColors& colors) {
    const Shader shade(colors);
    const int width = kCols * kCellWidth;
    const int height = kRows * kCellHeight;
    std::string out;
    // Only a starting size that spares repeated growth; the string may go beyond it.
    out.reserve(32 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    append_number_attr(out, "width", width);
    append_number_attr(out, "height", height);
    out += " viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) + "\" role=\"img\">\n";
    out += "<title>";
    append_escaped(out, title);
    out += "</title>\n";
    // The animation goes in only when a visible character blinks, so a still screen gives a
    // picture without a style.
    if (any_blink(screen, shade)) {
        out += "<style>";
        out += kBlinkStyle;
        out += "</style>\n";
    }

    // Without crisp edges, smoothing could leave thin seams between neighbouring rectangles when
    // the picture is scaled.
    out += "<g shape-rendering=\"crispEdges\">\n";
    // SVG paints in document order, so the backgrounds must come before the text or they would
    // hide it.
    for (const Rect& r : background_rects(screen, shade)) {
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

    out += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace\" font-size=\"";
    out += kFontSize;
    out += "\">\n";
    for (int row = 0; row < kRows; ++row) append_row_texts(out, screen, row, shade);
    out += "</g>\n";
    for (int row = 0; row < kRows; ++row) append_row_underlines(out, screen.cells[row], row, shade);
    out += "</svg>\n";
    return out;
}

// A copy, so later drawing on the screen does not change the picture. The bytes are taken as they
// lie, so the screen buffer must have the same cell layout and be at least as large.
Picture current_picture() {
    Picture p;
    std::memcpy(p.cells, screenkit::screen, sizeof p.cells);
    return p;
}

// The palette goes in by address: a change to it before the picture is rendered shows in the
// result.
PictureColors active_colors() { return {&colors::active_palette, colors::bit7_mode, colors::vision}; }

// Independent of the active palette, bit 7 mode and simulation, so the result is the same whatever
// the run has set.
PictureColors vga_colors() {
    return {&colors::vga_palette(), colors::Bit7::Blink, colors::Vision::Normal};
}

std::string render_html(const Picture& picture, const std::string& title, const PictureColors& colors) {
    const Shader shade(colors);
    std::string out;
    out.reserve(64 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    append_escaped(out, title);
    out += "</title>\n<style>\n";
    out += "body{margin:0;background:#000}\n";
    // Each cell exactly kCellWidth x kCellHeight, so the page is the SVG's grid.
    out += std::string("pre{margin:0;font:") + kFontSize + "px/" + std::to_string(kCellHeight) +
           "px 'DejaVu Sans Mono',Menlo,Consolas,'Liberation Mono',monospace;width:" +
           std::to_string(kCols * kCellWidth) + "px}\n";
    out += "span{display:inline-block;height:" + std::to_string(kCellHeight) + "px;vertical-align:top}\n";
    // Each character gets a box of fixed width, so a glyph from another font cannot push the rest
    // of the row aside. An underline does not reach into inline blocks by itself, hence the
    // inherit.
    out += "i{font-style:normal;display:inline-block;width:" + std::to_string(kCellWidth) +
           "px;text-decoration:inherit}\n";
    out += kPageBlinkStyle;
    out += "\n</style>\n</head>\n<body>\n<pre>";
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols;) {
            const CellColors& color = shade(picture.cells[row][col].attr);
            // The background counts here too, unlike in the SVG's text runs, because one span
            // carries both the characters and what lies behind them.
            int end = col + 1;
            while (end < kCols && shade(picture.cells[row][end].attr) == color) ++end;
            out += "<span style=\"color:" + fill_of(color.fg) + ";background:" + fill_of(color.bg) +
                   (color.underline ? ";text-decoration:underline" : "") + '"';
            if (color.blink) out += " class=\"blink\"";
            out += '>';
            for (int c = col; c < end; ++c) {
                out += "<i>";
                // Blanks are written one by one, each in its own box, and a no-break space becomes
                // a plain one.
                append_escaped(out, blank(picture.cells[row][c]) ? U' ' : shown(picture.cells[row][c]));
                out += "</i>";
            }
            out += "</span>";
            col = end;
        }
        out += '\n';
    }
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

namespace {

// The SGR that starts a cell of this look; the attributes before the colors,
// blinking before underline as the direct form always wrote them.
std::string sgr_of(const colors::CellLook& look, colors::ColorDepth depth) {
    // Starts with 0, which resets everything, so each sequence stands alone and nothing of the
    // look before it carries over.
    std::string sgr = "\x1b[0";
    if (look.bold) sgr += ";1";
    if (look.dim) sgr += ";2";
    if (look.blink) sgr += ";5";
    if (look.underline) sgr += ";4";
    if (look.reverse) sgr += ";7";
    // The longest form, two direct colors with every part at 255, takes 34 characters and the
    // null. It starts empty so that Mono adds no color at all.
    char color[40] = "";
    switch (depth) {
    case colors::ColorDepth::Auto:
    case colors::ColorDepth::Direct: {
        // At this depth the look's colors are packed RGB values; at the indexed depths below they
        // are color numbers.
        const colors::Rgb fg = colors::rgb_of(static_cast<std::uint32_t>(look.fg));
        const colors::Rgb bg = colors::rgb_of(static_cast<std::uint32_t>(look.bg));
        std::snprintf(color, sizeof color, ";38;2;%d;%d;%d;48;2;%d;%d;%d", fg.r, fg.g, fg.b, bg.r, bg.g, bg.b);
        break;
    }
    case colors::ColorDepth::Xterm256:
        std::snprintf(color, sizeof color, ";38;5;%d;48;5;%d", look.fg, look.bg);
        break;
    // Foreground 12 on background 1 becomes 94 and 41: 90 + 12 - 8, and 40 + 1.
    case colors::ColorDepth::Sixteen:
    case colors::ColorDepth::Eight:
        // The bright eight of sixteen as aixterm's 90-97 and 100-107.
        std::snprintf(color, sizeof color, ";%d;%d", look.fg < 8 ? 30 + look.fg : 90 + look.fg - 8,
                      look.bg < 8 ? 40 + look.bg : 100 + look.bg - 8);
        break;
    case colors::ColorDepth::Mono:
        break;
    }
    return sgr + color + 'm';
}

}  // namespace

std::string render_sgr(const Picture& picture, const PictureColors& colors, colors::ColorDepth depth) {
    // Auto has no terminal to ask: the picture keeps the colors themselves.
    if (depth == colors::ColorDepth::Auto) depth = colors::ColorDepth::Direct;
    std::vector<std::string> looks(256);  // on the heap: the stack may be small
    for (int attr = 0; attr < 256; ++attr) {
        const colors::Shown shown =
            colors::shown_colors(static_cast<std::uint8_t>(attr), *colors.palette, colors.bit7, colors.vision);
        looks[attr] = sgr_of(colors::look_at_depth(shown, depth, colors::kOfferAll), depth);
    }
    std::string out;
    for (int row = 0; row < kRows; ++row) {
        // Forgotten at each row, because the row before ended with a reset and the first cell must
        // state its look again.
        const std::string* last = nullptr;
        for (int col = 0; col < kCols; ++col) {
            const screenkit::Cell& cell = picture.cells[row][col];
            const std::string& sgr = looks[cell.attr];
            // Compares the sequences and not the attributes: at a lower depth two attributes can
            // come out the same, and nothing need be written between them.
            if (!last || *last != sgr) {
                out += sgr;
                last = &sgr;
            }
            screenkit::append_utf8(out, blank(cell) ? U' ' : shown(cell));
        }
        // The reset comes before the line break, so that the last background does not spill into
        // the rest of the terminal's line.
        out += "\x1b[0m\n";
    }
    return out;
}

// Goes by the name alone and never opens the file. No value means that the ending is not one of
// those known here.
std::optional<PictureFormat> picture_format(const std::string& file) {
    if (file == "-") return PictureFormat::Sgr;
    std::string ext;
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.rfind('/');
    // A dot before the last slash belongs to a folder: "pics.d/out" has its dot at 4 and its slash
    // at 6, so it has no ending.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    // Folds ASCII letters only, whatever the locale, so "SCREEN.SVG" counts as svg. A name that
    // ends in its dot leaves this empty and matches nothing.
    for (char c : file.substr(dot + 1)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "svg") return PictureFormat::Svg;
    if (ext == "html" || ext == "htm") return PictureFormat::Html;
    return std::nullopt;
}

}  // namespace preview
