// --picture rendered by real renderers: the SVG parses as XML and, drawn by
// rsvg-convert, shows each cell's background at its center; the HTML page,
// shot by headless Chromium, shows the same colors at the same places.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/sgr_picture.h"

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

// Runs a shell command; its exit status, -1 when it could not run.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    ASSERT_EQ(shell("xmllint --noout " + quoted(svg)), 0) << "xmllint (libxml2-utils) must accept the SVG";
    const std::string png = run_->path("shot.png");
    ASSERT_EQ(shell("rsvg-convert -w 800 -h 500 -o " + quoted(png) + " " + quoted(svg)), 0)
        << "rsvg-convert (librsvg2-bin) must draw the SVG";
    // The rectangles are drawn with crisp edges: the colors are exact.
    expect_backgrounds(read_png(png), picture_, cells_, 0, "rsvg-convert");
}

TEST_F(Pictures, APictureOverALongerFileLeavesNoneOfItsTail) {
    // A picture taken before, and a megabyte after it: nothing of the old file may stay.
    const std::string svg = draw("shot.svg");
    const std::string earlier = read_all(svg);
    ASSERT_FALSE(earlier.empty());
    {
        std::ofstream longer(svg, std::ios::binary);
        longer << earlier << std::string(1 << 20, 'x') << "\n";
    }
    draw("shot.svg");
    const std::string now = read_all(svg);
    EXPECT_EQ(now.size(), earlier.size());
    EXPECT_TRUE(now == earlier) << "the picture is not the one drawn before";
    EXPECT_EQ(shell("xmllint --noout " + quoted(svg) + " 2>/dev/null"), 0) << "xmllint (libxml2-utils) must accept the SVG";
}

TEST_F(Pictures, TheHtmlPageShotByHeadlessChromiumShowsTheSameColorsAtThoseCells) {
    const std::string html = draw("shot.html");
    const std::string png = run_->path("page.png");
    // As root Chromium runs only without its sandbox; its own profile keeps it off the user's.
    const std::string command = "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                                "--force-device-scale-factor=1 --user-data-dir=" +
                                quoted(run_->path("profile")) + " --window-size=800,500 --screenshot=" +
                                quoted(png) + " " + quoted("file://" + html) + " >/dev/null 2>&1";
    const int status = shell(command);
    if (status == 127 || status == -1) GTEST_SKIP() << "chromium cannot be started (status " << status << ")";
    ASSERT_EQ(status, 0) << command;
    const Image image = read_png(png);
    ASSERT_FALSE(image.rgb.empty()) << "chromium wrote no screenshot";
    expect_backgrounds(image, picture_, cells_, 2, "chromium");
}

}  // namespace
}  // namespace e2e
