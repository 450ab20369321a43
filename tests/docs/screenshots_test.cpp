/*
 * Checks the pictures under docs/ against the scenes the screenshot tool defines. One test renders
 * each scene and compares it byte for byte with the committed file; others replay a scene's keys
 * through capture and check text and color attributes at fixed cells of the resulting screen. The
 * last two check that render order does not change the output and that capture throws when a run
 * does not end as expected.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/scratch.h"
#include "tools/screenshot/scenes.h"

namespace {

using namespace screenshots;
using scripted::byte, scripted::kDown, scripted::kEnd, scripted::kEnter;

constexpr std::uint8_t kHattr = 0x5E;  // the bar of every menu

using scratch::read_text;

// Rows and columns count from 1, so (1, 1) reads cells[0][0]; passing 0 would index before the
// array.
std::uint8_t attr_at(const Screen& s, int row, int col) { return s.cells[row - 1][col - 1].attr; }

// The result refers into the container behind scenes(), so it is valid only while that container
// lives. An unknown file name throws, which fails the calling test.
const Scene& scene(const std::string& file) {
    for (const Scene& sc : scenes())
        if (file == sc.file) return sc;
    throw std::logic_error("no scene " + file);
}

TEST(Screenshots, TheCommittedPicturesAreFreshRenders) {
    ASSERT_EQ(scenes().size(), 3u);
    for (const Scene& sc : scenes()) {
        const std::string path = std::string(HUEMARK_SOURCE_DIR) + "/docs/" + sc.file;
        const std::string committed = read_text(path);
        const std::string fresh = render_scene(sc);
        std::size_t first = 0;
        // Stops at the first differing byte, or at the shorter length when one text is a prefix of
        // the other: "abc" against "abcd" gives 3.
        while (first < committed.size() && first < fresh.size() && committed[first] == fresh[first])
            ++first;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both whole pictures, as
        // EXPECT_EQ would.
        EXPECT_TRUE(committed == fresh)
            << "docs/" << sc.file << " is not what the program shows now (it is "
            << (committed.empty() ? "missing or empty" : "different from byte " + std::to_string(first))
            << "); regenerate the pictures with `make screenshots` and commit docs/";
    }
}

TEST(Screenshots, TheMainScreenIsTakenAtTheFirstKeyRead) {
    const Scene& sc = scene("main-screen.svg");
    const Screen s = capture(sc.keys, sc.at);
    EXPECT_EQ(row_text(s, 3, 4, 13), " Blocked text");
    EXPECT_EQ(attr_at(s, 3, 3), kHattr) << "the bar is on the first row";
    const std::string title =
        "Huemark " HUEMARK_PROJECT_VERSION " - Color configuration for Tarn R1 standard build";
    EXPECT_EQ(row_text(s, 23, 2, static_cast<int>(title.size())), title);
    EXPECT_EQ(row_text(s, 3, 35, 13), "  status line") << "the preview is drawn";
}

TEST(Screenshots, TheColorListShowsGreenTriedOnTheTextArea) {
    const Scene& sc = scene("color-list.svg");
    const Screen s = capture(sc.keys, sc.at);
    EXPECT_EQ(row_text(s, 6, 14, 15), " Black         ");
    // Black is on row 6, so the sixteenth entry falls on row 6 + 15 = 21.
    EXPECT_EQ(row_text(s, 21, 14, 15), " White         ") << "the foreground list has 16 colors";
    EXPECT_EQ(row_text(s, 8, 14, 15), " Green         ");
    EXPECT_EQ(attr_at(s, 8, 14), kHattr) << "the bar is on Green after two moves";
    EXPECT_EQ(attr_at(s, 6, 14), 0x17);
    // The sample's Text area is yellow on blue; the preview shows green on blue.
    EXPECT_EQ(attr_at(s, 5, 40), 0x12);
    EXPECT_EQ(attr_at(s, 12, 40), 0x1A) << "the cursor line keeps its own colors";
}

TEST(Screenshots, TheSavePromptIsShown) {
    const Scene& sc = scene("save-prompt.svg");
    const Screen s = capture(sc.keys, sc.at);
    EXPECT_EQ(row_text(s, 9, 24, 29), "    Save changes (Y/N)?      ");
    EXPECT_EQ(attr_at(s, 9, 30), 0x5F);
    EXPECT_EQ(attr_at(s, 17, 3), kHattr) << "the bar is on Exit/save changes";
}

TEST(Screenshots, RendersDoNotDependOnWhatRanBefore) {
    std::vector<std::string> forward, backward;
    for (const Scene& sc : scenes()) forward.push_back(render_scene(sc));
    // Rendering runs last to first, but inserting at the front restores scene order, so equal
    // indexes in both vectors mean the same scene.
    for (auto it = scenes().rbegin(); it != scenes().rend(); ++it)
        backward.insert(backward.begin(), render_scene(*it));
    EXPECT_EQ(forward, backward);
}

TEST(Screenshots, ARunThatDoesNotEndNormallyIsRefused) {
    // Out of keys at the main menu: the run ends as a lost terminal does.
    EXPECT_THROW(capture({kDown}, 0), std::runtime_error);
    // The moment asked for never comes.
    EXPECT_THROW(capture({kEnd, kEnter, byte('n')}, 3), std::runtime_error);
    // Keys left over after the run ended.
    EXPECT_THROW(capture({kEnd, kEnter, byte('n'), kDown}, 0), std::runtime_error);
    // A save refused (no known build) ends with status 1.
    EXPECT_THROW(capture({kEnd, kEnter, byte('y')}, 0, 5), std::runtime_error);
    // Same last argument as the refused save above, but answering n: this shows that the save
    // causes the throw, not the argument.
    EXPECT_NO_THROW(capture({kEnd, kEnter, byte('n')}, 0, 5));
}

}  // namespace
