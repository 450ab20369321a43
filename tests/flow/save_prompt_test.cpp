/*
 * Drives the whole program with scripted keys to the Y/N save prompt, then checks the screens, the
 * exit status and the bytes of the sample file. Each run yields a Result that holds the screen at
 * every key read, and marks in a Script give chosen screens a name. The sample file is made from
 * options_, so a test changes those first, calls rerun_setup, and only then runs. The bytes on
 * disk are compared with original_, altered just where a save should have written.
 */
#include <gtest/gtest.h>

#include "colorblock/colorblock.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;

class SavePrompt : public WholeRun {
protected:
    // The file with the given color bytes at the ten items' elements (0xFF: keep).
    std::vector<std::uint8_t> with_items(const std::uint8_t (&attrs)[10], int build = 1) {
        // Elements 6 and 8 belong to no item, so the numbering shifts: attrs[6] goes to element 7
        // and attrs[7] to element 9.
        const int element_of_item[10] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11};
        auto bytes = original_;
        for (int i = 0; i < 10; ++i) bytes[sampletarn::color_offset(build, element_of_item[i])] = attrs[i];
        return bytes;
    }
};

// Works wherever the menu bar stands, so tests use it both right after start-up and after Restore
// defaults.
const std::vector<KeyEvent> kOpenPrompt = {kEnd, kEnter};

TEST_F(SavePrompt, ThePromptWindowIsDrawnCellForCell) {
    const Result r = run(Script(kOpenPrompt).mark("prompt").then({byte('n')}));
    ASSERT_EQ(r.status, 0);
    const Snapshot& s = r.at("prompt");
    EXPECT_EQ(text_picture(s, 7, 23, 5, 31),
              (std::vector<std::string>{"╒═════════════════════════════╕",
                                        "│                             │",
                                        "│    Save changes (Y/N)?      │",
                                        "│                             │",
                                        "╘═════════════════════════════╛"}));
    const std::map<char, std::uint8_t> legend = {{'F', 0x5B}, {'i', 0x5F}, {'s', 0x07}};
    const auto attrs = attr_picture(s, 7, 23, 6, 33, legend);
    EXPECT_EQ(attrs[0], std::string(31, 'F') + "??");
    EXPECT_EQ(attrs[2], "F" + std::string(29, 'i') + "Fss");
    EXPECT_EQ(attrs[4], std::string(31, 'F') + "ss");
    EXPECT_EQ(attrs[5].substr(2), std::string(31, 's'));
    EXPECT_EQ(s.window_depth, 3);
    EXPECT_TRUE(s.cursor_hidden);
}

TEST_F(SavePrompt, OnlyYAndNInEitherCaseAnswer) {
    // An extended key must not pass for a letter, whether its code equals the letter's scan code
    // or the letter's character.
    constexpr std::uint8_t kScanOfY = 21, kScanOfN = 49;  // the letter keys' own scan codes
    const std::vector<KeyEvent> ignored = {kEnter, kEsc, byte('1'), byte('a'), byte('x'), byte(' '),
                                           kUp, kDown, kF1, ext(kScanOfY), ext(kScanOfN), ext('Y'), ext('y'),
                                           ext('N'), ext('n')};
    const Result r =
        run(Script(kOpenPrompt).mark("prompt").then_each(ignored, "after ignored key").then({byte('n')}));
    ASSERT_EQ(r.status, 0);
    // Each ignored key uses up exactly one read and the prompt stays open: 2 to open it, 15
    // ignored and the final n make 18.
    ASSERT_EQ(r.reads.size(), kOpenPrompt.size() + ignored.size() + 1);
    for (std::size_t k = 0; k < ignored.size(); ++k) {
        const std::string after = "after ignored key " + std::to_string(k);
        EXPECT_TRUE(same_cells(r.at("prompt"), r.at(after))) << after;
    }
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(SavePrompt, EachAnswerEndsTheRunAndOnlyYWrites) {
    struct Case {
        char key;
        bool writes;
    } cases[] = {{'y', true}, {'Y', true}, {'n', false}, {'N', false}};
    for (const Case& c : cases) {
        // A round answered with y changes the file, so every round starts from a fresh one.
        rerun_setup();
        // Blocked text foreground to Blue first.
        const Result r = run(concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kOpenPrompt, {byte(c.key)}}));
        EXPECT_EQ(r.status, 0) << c.key;
        // Five keys for the color, two to open the prompt and one answer make 8 reads; a ninth
        // would mean the program went on after the answer.
        EXPECT_EQ(r.reads.size(), 8u) << c.key << ": the run ends at the answer";
        auto expected = original_;
        if (c.writes) expected[sampletarn::color_offset(1, 0)] = 0x51;
        EXPECT_EQ(tarn_bytes(), expected) << c.key;
    }
}

TEST_F(SavePrompt, YWithoutAChangeWritesTheBlockBackUnchanged) {
    for (int build = 1; build <= 4; ++build) {
        // Set before rerun_setup, so that the file and original_ are both of this build.
        options_.build = build;
        rerun_setup();
        const Result r = run(concat({kOpenPrompt, {byte('Y')}}));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tarn_bytes(), original_) << "build " << build;
    }
}

TEST_F(SavePrompt, RestoreDefaultsThenYWritesTheFactoryTable) {
    for (int build = 1; build <= 4; ++build) {
        options_.build = build;
        rerun_setup();
        // Thirteen steps down from the first row reach Restore defaults. The color table's offset
        // depends on the build, hence the build passed to with_items; elements 6 and 8 are
        // expected to keep their old bytes.
        const Result r = run(concat({downs(13), {kEnter}, kOpenPrompt, {byte('y')}}));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tarn_bytes(),
                  with_items({0x1E, 0x4E, 0x0F, 0x3E, 0x0A, 0x0F, 0x1F, 0x1F, 0x4E, 0x77}, build))
            << "build " << build;
    }
}

TEST_F(SavePrompt, RestoreDefaultsThenNLeavesTheFile) {
    const Result r = run(concat({downs(13), {kEnter}, kOpenPrompt, {byte('n')}}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tarn_bytes(), original_);
}

// The color is changed first so that there is something to save. The unknown build still runs up
// to the prompt; the refusal comes with the answer, as status 1 and a file left as it was.
TEST_F(SavePrompt, ASaveOnAnUnknownBuildIsRefusedWithStatusOne) {
    options_.build = sampletarn::kUnknownBuild;
    rerun_setup();
    const Result r = run(concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kOpenPrompt, {byte('y')}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fixtures::mask_kept(r.output), "TARN.EXE not saved: the build of Tarn was not recognized\n" +
                                                 std::string(fixtures::kKeptOnlyLine));
    EXPECT_EQ(tarn_bytes(), original_);
}

// Cells of the preview window, frame included, that differ between two screens.
std::vector<std::string> preview_differences(const Snapshot& a, const Snapshot& b) {
    // Screen rows and columns count from 1 and the cells array from 0, hence the -1. Returning the
    // places, such as "(4,34)", lets a failure list which cells differ.
    std::vector<std::string> found;
    for (int row = 2; row <= 21; ++row)
        for (int col = 33; col <= 76; ++col) {
            const auto& x = a.cells[row - 1][col - 1];
            const auto& y = b.cells[row - 1][col - 1];
            if (x.ch != y.ch || x.attr != y.attr)
                found.push_back("(" + std::to_string(row) + "," + std::to_string(col) + ")");
        }
    return found;
}

TEST_F(SavePrompt, AfterRestoreDefaultsThePreviewIsTheStartUpPictureOfTheFactoryColors) {
    // The picture start-up draws for a file that holds the factory colors.
    const int element_of_item[10] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11};
    const std::uint8_t factory[10] = {0x1E, 0x4E, 0x0F, 0x3E, 0x0A, 0x0F, 0x1F, 0x1F, 0x4E, 0x77};
    for (int i = 0; i < 10; ++i) options_.colors[element_of_item[i]] = factory[i];
    rerun_setup();
    const Result fresh = run(kExitNo);
    ASSERT_EQ(fresh.status, 0);
    // A reference into fresh, which therefore has to stay alive until the comparison below; the
    // second run has its own Result.
    const Snapshot& factory_picture = fresh.reads[0];

    // The sample file: a blinking frame (0x9B); then the Text area background
    // to Red, which recolors the whole region, margins included, before Restore defaults.
    options_.colors = sampletarn::kSampleColors;
    rerun_setup();
    const Result r = run(Script(open_row(kTextRow))
                             .then(concat({{kDown, kEnter}, downs(4), {kEnter, kEsc}, downs(11)}))
                             .mark("on Restore defaults")
                             .then({kEnter})
                             .mark("restored")
                             .then(kExitNo));
    ASSERT_EQ(r.status, 0);
    const Snapshot& s = r.at("restored");
    const Snapshot& before = r.at("on Restore defaults");
    EXPECT_EQ(menu_bar_row(s), kRestoreRow);
    // Shows that the margin really was repainted, one column in from the preview's left edge at
    // 33. Without this, the comparison below could pass although Restore defaults never redrew the
    // margins.
    EXPECT_EQ(attr_at(before, 4, 34), 0x4E) << "the list painted the margin";
    EXPECT_EQ(preview_differences(s, factory_picture), std::vector<std::string>{});
    // Only the preview changed: the menu and the foot of the screen are as before.
    EXPECT_TRUE(same_outside(s, before, 2, 33, 20, 44));
    EXPECT_EQ(tarn_bytes(), original_) << "nothing is written until Y";
}

}  // namespace
