// The place table against what the preview draws: each item's sample shows
// in the item's colors where the table says it lies, and its repaint
// recolors those cells and no others.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "colorblock/colorblock.h"
#include "colorblock/items.h"
#include "preview/places.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {

using colorblock::ColorItem;
using preview::Rect;
using preview::Sample;
using Cells = std::set<std::pair<int, int>>;  // row, column, from 1

Cells region_cells(const Rect& r) {
    Cells cells;
    for (int row = r.row; row <= r.last_row(); ++row)
        for (int col = r.col; col <= r.last_col(); ++col) cells.emplace(row, col);
    return cells;
}

Cells frame_cells(const Rect& r) {
    Cells cells;
    preview::for_each_frame_piece(r, [&cells](std::uint8_t row, std::uint8_t col, std::uint8_t cols) {
        for (int c = col; c < col + cols; ++c) cells.emplace(row, c);
    });
    return cells;
}

const Sample& sample_of(const ColorItem& item) { return preview::sample_of(item.sample); }

// The cells an item's sample shows it in, the cursor line left out of a
// region it lies in: that line keeps its own colors.
Cells sample_cells(const ColorItem& item) {
    const Sample& s = sample_of(item);
    if (s.shape != Sample::Region) return frame_cells(s.region);
    Cells cells = region_cells(s.region);
    if (s.cursor_line_follows)
        for (const auto& cell : region_cells(preview::sample_of(colorblock::SampleId::CursorLine).region))
            cells.erase(cell);
    return cells;
}

std::uint8_t attr_at(const std::pair<int, int>& cell) {
    return screenkit::screen[cell.first - 1][cell.second - 1].attr;
}

class Places : public ::testing::Test {
protected:
    void SetUp() override {
        colorblock::reset();
        preview::reset();
        screenkit::reset();
        screenkit::install_console(nullptr);
        initwindow(0x30, 1, 1);
        // Every item in colors of its own: a foreground each, the backgrounds in turn.
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            *colorblock::color_items[i].fore = static_cast<std::uint8_t>(i + 1);
            *colorblock::color_items[i].back = static_cast<std::uint8_t>((i % 8) << 4);
        }
    }
    void TearDown() override {
        screenkit::reset();
        preview::reset();
        colorblock::reset();
    }
    // The preview as the main menu opens it, with the sample drawn over it
    // while an item of this overlay is chosen.
    static void draw(Sample::Overlay overlay) {
        const Rect& w = preview::kWindow;
        setwindowmodes(0);
        makewindow(w.row, w.col, w.rows, w.cols, text_fore_attr + text_back_attr, boxf_attr + boxb_attr,
                   screenkit::kDoubleRuledBorder, 1);
        Draw_User_Crt();
        if (overlay == Sample::PopUpOverlay) Draw_Pop_Up();
        if (overlay == Sample::ErrorOverlay) Draw_Error();
    }
};

TEST_F(Places, EachItemShowsInItsColorsWhereTheTableSaysItLies) {
    for (const ColorItem& item : colorblock::color_items) {
        SCOPED_TRACE(item.name);
        screenkit::reset();
        initwindow(0x30, 1, 1);
        draw(sample_of(item).overlay);
        const Cells cells = sample_cells(item);
        ASSERT_FALSE(cells.empty());
        // The cursor line is drawn as its text alone, columns 35-73: the
        // first cell of its row and the last two keep the Text area's colors
        // the window was cleared in, until a list repaints the row whole.
        const bool cursor_line = &item == &colorblock::color_items[colorblock::kCursorLine];
        const std::uint8_t text_area = colorblock::attr_of(colorblock::color_items[colorblock::kTextArea]);
        for (const auto& cell : cells) {
            const bool beside_text = cursor_line && (cell.second < 35 || cell.second > 73);
            ASSERT_EQ(attr_at(cell), beside_text ? text_area : colorblock::attr_of(item))
                << "row " << cell.first << ", column " << cell.second;
        }
    }
}

TEST_F(Places, TheSamplesThatShowAtOnceShareNoCell) {
    // The items of the plain preview, and those of each overlay, are seen side by side.
    for (const Sample::Overlay overlay : {Sample::NoOverlay, Sample::PopUpOverlay, Sample::ErrorOverlay}) {
        Cells taken;
        for (const ColorItem& item : colorblock::color_items) {
            if (sample_of(item).overlay != overlay) continue;
            for (const auto& cell : sample_cells(item))
                EXPECT_TRUE(taken.insert(cell).second)
                    << item.name << " at row " << cell.first << ", column " << cell.second;
        }
        EXPECT_FALSE(taken.empty());
    }
}

TEST_F(Places, ARepaintRecolorsItsSampleInTheWorkingPairAndNothingElse) {
    const std::uint8_t cursor_attr = colorblock::attr_of(colorblock::color_items[colorblock::kCursorLine]);
    const ColorItem& cursor_item = colorblock::color_items[colorblock::kCursorLine];
    for (const ColorItem& item : colorblock::color_items) {
        SCOPED_TRACE(item.name);
        screenkit::reset();
        initwindow(0x30, 1, 1);
        draw(sample_of(item).overlay);
        std::vector<screenkit::Cell> before(&screenkit::screen[0][0],
                                            &screenkit::screen[0][0] + screenkit::kScreenRows * screenkit::kScreenCols);
        zfattr = 0x0E;  // yellow on red, blinking: no item's colors
        zbattr = 0xC0;
        preview::repaint(sample_of(item));
        const Cells recolored = sample_cells(item);
        const Cells cursor_line = &item == &cursor_item ? Cells{} : sample_cells(cursor_item);
        for (int row = 1; row <= screenkit::kScreenRows; ++row)
            for (int col = 1; col <= screenkit::kScreenCols; ++col) {
                const screenkit::Cell was = before[static_cast<std::size_t>((row - 1) * screenkit::kScreenCols + col - 1)];
                const screenkit::Cell now = screenkit::screen[row - 1][col - 1];
                const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(col);
                ASSERT_EQ(now.ch, was.ch) << where;
                if (recolored.count({row, col}) != 0) ASSERT_EQ(now.attr, 0xCE) << where;
                else if (sample_of(item).cursor_line_follows && cursor_line.count({row, col}) != 0)
                    ASSERT_EQ(now.attr, cursor_attr) << where;
                else ASSERT_EQ(now.attr, was.attr) << where;
            }
    }
}

TEST(FramePieces, TopEdgeThenBothSidesOfEachInnerRowThenBottomEdge) {
    using Piece = std::tuple<int, int, int>;  // row, column, columns
    const struct {
        Rect r;
        std::vector<Piece> pieces;
    } cases[] = {
        {{5, 10, 2, 4}, {{5, 10, 4}, {6, 10, 4}}},  // no inner row
        {{5, 10, 3, 4}, {{5, 10, 4}, {6, 10, 1}, {6, 13, 1}, {7, 10, 4}}},
        {{1, 1, 4, 2}, {{1, 1, 2}, {2, 1, 1}, {2, 2, 1}, {3, 1, 1}, {3, 2, 1}, {4, 1, 2}}},
        {preview::kErrorSample, {{6, 40, 15}, {7, 40, 1}, {7, 54, 1}, {8, 40, 15}}},
    };
    for (const auto& c : cases) {
        std::vector<Piece> pieces;
        preview::for_each_frame_piece(c.r, [&pieces](std::uint8_t row, std::uint8_t col, std::uint8_t cols) {
            pieces.emplace_back(row, col, cols);
        });
        EXPECT_EQ(pieces, c.pieces) << "rows " << int{c.r.rows} << ", columns " << int{c.r.cols};
    }
}

}  // namespace
