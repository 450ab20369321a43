// The bytes of a whole session on the terminal are those recorded in
// whole_session.txt: what ncurses is handed may change, what reaches the
// terminal may not.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/session_script.h"

namespace e2e::session {
namespace {

std::optional<Recording> committed() {
    std::ifstream in(WHOLE_SESSION_FIXTURE, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return in || in.eof() ? from_text(text) : std::nullopt;
}

// Where two byte strings part, with some of what comes before, as the fixture writes it.
std::string where_they_part(const std::string& want, const std::string& got) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(want.begin(), want.begin() + static_cast<long>(std::min(want.size(), got.size())), got.begin())
            .first -
        want.begin());
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at byte " + std::to_string(at) + " of " + std::to_string(want.size()) + " (got " +
           std::to_string(got.size()) + ")\n  recorded: ..." + escaped(want.substr(from, 120)) + "\n  written:  ..." +
           escaped(got.substr(from, 120));
}

TEST(WholeSession, EveryStepWritesTheBytesRecorded) {
    // Launch, every item's menu and lists, a resize, Ctrl-Z and fg, the save
    // prompt: byte for byte what the recording holds.
    const auto recording = committed();
    ASSERT_TRUE(recording.has_value()) << "cannot read " << WHOLE_SESSION_FIXTURE;
    if (recording->setting != current_setting())
        GTEST_SKIP() << "recorded with " << recording->setting << ", this machine has " << current_setting();
    std::string failure;
    const auto steps = play(&recording->steps, failure);
    ASSERT_TRUE(steps.has_value()) << failure;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const Step& want = recording->steps[i];
        const Step& got = (*steps)[i];
        ASSERT_EQ(got.name, want.name);
        EXPECT_TRUE(got.bytes == want.bytes)
            << "step " << i << " (" << want.name << "): " << where_they_part(want.bytes, got.bytes);
    }
}

TEST(WholeSession, TheFixtureTextGivesBackEveryByte) {
    // Every byte value, blanks at a line's end, and bars and backslashes inside.
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const Recording recording{"a setting", {{"every byte", all}, {"ends in blanks", "\x1b[1;1H  |\\  "}, {"empty", ""}}};
    const auto back = from_text(to_text(recording));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->setting, recording.setting);
    ASSERT_EQ(back->steps.size(), recording.steps.size());
    for (std::size_t i = 0; i < recording.steps.size(); ++i) {
        EXPECT_EQ(back->steps[i].name, recording.steps[i].name);
        EXPECT_EQ(back->steps[i].bytes, recording.steps[i].bytes) << recording.steps[i].name;
    }
}

}  // namespace
}  // namespace e2e::session
