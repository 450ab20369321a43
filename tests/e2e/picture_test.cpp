// --picture rendered by real renderers: the SVG parses as XML and, drawn by
// rsvg-convert, shows each cell's background at its center; the HTML page,
// shot by headless Chromium, shows the same colors at the same places; and
// in the SVGs (the README's own, and an MDA monitor's picture) drawn by both,
// every glyph lies on the cell the program drew it in.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "preview/picture.h"
#include "tests/support/processes.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch.h"
#include "tests/support/sgr_picture.h"
#include "tools/screenshot/scenes.h"

namespace e2e {
namespace {

constexpr int kCellWidth = 10, kCellHeight = 20;  // the pictures' grid

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Reads a PNG as 8-bit RGB; empty when it cannot.
Image read_png(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) image = Image{};
    png_image_free(&png);
    return image;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool blank(const PictureCell& c) { return c.text == " "; }

// Cells whose center shows their background alone (they and both neighbours
// blank), the first of each background color, row by row.
std::vector<std::pair<int, int>> probe_cells(const std::vector<std::vector<PictureCell>>& picture) {
    std::vector<std::pair<int, int>> cells;
    std::vector<Rgb> seen;
    for (int row = 0; row < 25; ++row)
        for (int col = 1; col < 79; ++col) {
            const auto& line = picture[row];
            if (!blank(line[col]) || !blank(line[col - 1]) || !blank(line[col + 1])) continue;
            bool known = false;
            for (const Rgb& s : seen) known = known || s == line[col].bg;
            if (known) continue;
            seen.push_back(line[col].bg);
            cells.emplace_back(row, col);
        }
    return cells;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

void expect_backgrounds(const Image& image, const std::vector<std::vector<PictureCell>>& picture,
                        const std::vector<std::pair<int, int>>& cells, int tolerance, const char* what) {
    ASSERT_EQ(image.width, 80 * kCellWidth) << what;
    ASSERT_EQ(image.height, 25 * kCellHeight) << what;
    for (const auto& [row, col] : cells) {
        const Rgb want = picture[row][col].bg;
        const Rgb got = image.at(col * kCellWidth + kCellWidth / 2, row * kCellHeight + kCellHeight / 2);
        EXPECT_TRUE(near(got, want, tolerance))
            << what << ": cell " << row << "," << col << " shows " << shown(got) << ", not " << shown(want);
    }
}

// Headless Chromium's screenshot of a file at 800x500, in a profile of its
// own; its exit status, 127 or -1 when it cannot be started.
int chromium_screenshot(const std::string& file, const std::string& png, const std::string& profile) {
    std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--hide-scrollbars --force-device-scale-factor=1 --window-size=800,500";
    // As root Chromium runs only without its sandbox.
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --user-data-dir=" + quoted(profile) + " --screenshot=" + quoted(png) + " " +
               quoted("file://" + file) + " >/dev/null 2>&1";
    return processes::run_shell(command).status;
}

using Grid = std::vector<std::vector<PictureCell>>;

// Far enough from the background to be a glyph's, not a blend at its edge.
bool ink(const Rgb& pixel, const Rgb& bg) { return !near(pixel, bg, 48); }

// Shows a glyph: a character other than a blank, in a color apart from its background.
bool shows_glyph(const PictureCell& c) { return !blank(c) && ink(c.fg, c.bg); }

// Where a render's glyphs lie against the cells they were drawn in: a cell
// that shows a glyph has ink in its box, a cell that shows none has none
// (its outer pixel aside, where a neighbour's edge may blend in, and its
// foot, where an underline runs). A run of spaces lost, or characters wider
// or narrower than their cells, moves glyphs out of their cells and into
// blank ones. Cells are named by row and column from 1. Blinking glyphs are looked for only when the renderer does not
// animate, as it may have drawn them in their dark half. The faults found,
// at most a few.
std::vector<std::string> misplaced_glyphs(const Image& image, const Grid& grid, bool animates) {
    std::vector<std::string> faults;
    if (image.width != 80 * kCellWidth || image.height != 25 * kCellHeight || grid.size() != 25) {
        faults.push_back("a picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                         " against " + std::to_string(grid.size()) + " rows");
        return faults;
    }
    for (int row = 0; row < 25; ++row) {
        if (grid[row].size() != 80) {
            faults.push_back("row " + std::to_string(row) + " has " + std::to_string(grid[row].size()) + " cells");
            continue;
        }
        for (int col = 0; col < 80; ++col) {
            const PictureCell& cell = grid[row][col];
            const bool glyph = shows_glyph(cell);
            if (glyph && cell.blink && animates) continue;
            const int inset = glyph ? 0 : 1;
            const int x0 = col * kCellWidth, y0 = row * kCellHeight;
            bool inked = false;
            for (int y = y0 + inset; y < y0 + kCellHeight - (glyph ? 0 : 2) && !inked; ++y)
                for (int x = x0 + inset; x < x0 + kCellWidth - inset && !inked; ++x)
                    inked = ink(image.at(x, y), cell.bg);
            if (inked == glyph) continue;
            if (faults.size() < 8)
                faults.push_back("cell " + std::to_string(row + 1) + "," + std::to_string(col + 1) + " ('" + cell.text +
                                 "' in " + shown(cell.fg) + " on " + shown(cell.bg) + ") " +
                                 (glyph ? "shows nothing" : "has ink"));
        }
    }
    return faults;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

// The cells of a picture as `--picture -` tells them.
Grid grid_of(const preview::Picture& picture, const preview::PictureColors& colors) {
    return read_picture(preview::render_sgr(picture, colors));
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder with a sample TARN.EXE; the program is not started on the terminal.
        run_ = std::make_unique<PtyRun>();
        // A palette of its own, so nothing passes for being the VGA's.
        picture_args_ = {"--palette", "green", "--bit7", "bright"};
        picture_ = picture_of(run_->dir(), picture_args_);
        ASSERT_EQ(picture_.size(), 25u);
        cells_ = probe_cells(picture_);
        ASSERT_GE(cells_.size(), 5u) << "the start-up screen has five backgrounds or more";
    }
    std::string draw(const std::string& name) {
        RunOptions options;
        options.args = {"--picture", run_->path(name)};
        options.args.insert(options.args.end(), picture_args_.begin(), picture_args_.end());
        const PlainRun plain = run_without_terminal(run_->dir(), options);
        EXPECT_EQ(plain.exit.code, 0) << plain.output;
        EXPECT_EQ(plain.output, "");
        return run_->path(name);
    }
    std::unique_ptr<PtyRun> run_;
    std::vector<std::string> picture_args_;
    std::vector<std::vector<PictureCell>> picture_;
    std::vector<std::pair<int, int>> cells_;
};

TEST_F(Pictures, TheSvgParsesAsXmlAndRsvgConvertShowsEachBackgroundAtItsCells) {
    const std::string svg = draw("shot.svg");
    const processes::Ran linted = processes::run_shell("xmllint --noout " + quoted(svg));
    ASSERT_EQ(linted.status, 0) << "xmllint (libxml2-utils) must accept the SVG\n" << linted.output;
    const std::string png = run_->path("shot.png");
    const processes::Ran drawn = processes::run_shell("rsvg-convert -w 800 -h 500 -o " + quoted(png) + " " + quoted(svg));
    ASSERT_EQ(drawn.status, 0) << "rsvg-convert (librsvg2-bin) must draw the SVG\n" << drawn.output;
    // The rectangles are drawn with crisp edges: the colors are exact.
    expect_backgrounds(read_png(png), picture_, cells_, 0, "rsvg-convert");
}

TEST_F(Pictures, APictureOverALongerFileLeavesNoneOfItsTail) {
    // A picture taken before, and a megabyte after it: nothing of the old file may stay.
    const std::string svg = draw("shot.svg");
    const std::string earlier = scratch::read_text(svg);
    ASSERT_FALSE(earlier.empty());
    {
        std::ofstream longer(svg, std::ios::binary);
        longer << earlier << std::string(1 << 20, 'x') << "\n";
    }
    draw("shot.svg");
    const std::string now = scratch::read_text(svg);
    EXPECT_EQ(now.size(), earlier.size());
    EXPECT_TRUE(now == earlier) << "the picture is not the one drawn before";
    EXPECT_EQ(processes::run_shell("xmllint --noout " + quoted(svg)).status, 0) << "xmllint (libxml2-utils) must accept the SVG";
}

TEST_F(Pictures, TheHtmlPageShotByHeadlessChromiumShowsTheSameColorsAtThoseCells) {
    const std::string html = draw("shot.html");
    const std::string png = run_->path("page.png");
    const int status = chromium_screenshot(html, png, run_->path("profile"));
    if (status == 127 || status == -1) GTEST_SKIP() << "chromium cannot be started (status " << status << ")";
    ASSERT_EQ(status, 0) << "chromium could not shoot " << html;
    const Image image = read_png(png);
    ASSERT_FALSE(image.rgb.empty()) << "chromium wrote no screenshot";
    expect_backgrounds(image, picture_, cells_, 2, "chromium");
}

// The README's main screen and the start-up screen on an MDA monitor, whose
// two levels of text join box borders and words into long runs of one color:
// drawn by rsvg-convert and by headless Chromium, every glyph is on its cell,
// and every run of spaces keeps its width.
TEST_F(Pictures, TheSvgsGlyphsLieOnTheirCellsInRsvgConvertAndChromium) {
    const screenshots::Scene& main_screen = screenshots::scenes().front();
    ASSERT_STREQ(main_screen.file, "main-screen.svg");
    struct Case {
        std::string what, svg;
        Grid grid;
    };
    std::vector<Case> cases;
    cases.push_back({"docs/main-screen.svg", std::string(HUEMARK_SOURCE_DIR) + "/docs/main-screen.svg",
                     grid_of(screenshots::capture(main_screen.keys, main_screen.at), preview::vga_colors())});
    picture_args_ = {"--palette", "mda"};
    cases.push_back({"--palette mda", draw("mda.svg"), picture_of(run_->dir(), picture_args_)});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.grid.size(), 25u);
        const std::string drawn = run_->path("rsvg.png");
        const processes::Ran rsvg = processes::run_shell("rsvg-convert -w 800 -h 500 -o " + quoted(drawn) + " " + quoted(c.svg));
        ASSERT_EQ(rsvg.status, 0) << "rsvg-convert (librsvg2-bin) must draw " << c.svg << "\n" << rsvg.output;
        const std::vector<std::string> by_rsvg = misplaced_glyphs(read_png(drawn), c.grid, false);
        EXPECT_TRUE(by_rsvg.empty()) << "rsvg-convert, in DejaVu Sans Mono (fonts-dejavu-core):" << listed(by_rsvg);

        const std::string shot = run_->path("chromium.png");
        const int status = chromium_screenshot(c.svg, shot, run_->path("profile-" + std::to_string(i)));
        if (status == 127 || status == -1) GTEST_SKIP() << "chromium cannot be started (status " << status << ")";
        ASSERT_EQ(status, 0) << "chromium could not shoot " << c.svg;
        const std::vector<std::string> by_chromium = misplaced_glyphs(read_png(shot), c.grid, true);
        EXPECT_TRUE(by_chromium.empty()) << "chromium:" << listed(by_chromium);
        std::remove(shot.c_str());
    }
}

}  // namespace
}  // namespace e2e
