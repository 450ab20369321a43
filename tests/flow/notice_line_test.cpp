// The notice line at the foot of the main screen: the path, the keys that
// lead out or the in-use warning, in 80 columns and the screen's code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/flow.h"

namespace {

// The parts of a path, split at '/'.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
        parts.push_back(path.substr(from, slash - from));
    parts.push_back(path.substr(from));
    return parts;
}

TEST(NoticeLine, ThePathAndTheKeysThatLeadOutFitIn80Columns) {
    const std::string lead = "Editing ";
    const std::string hint = flow::kKeyHint;
    const std::size_t room = 79 - lead.size() - hint.size() - 2;  // two blanks before the keys
    std::string words;  // a 200-character path of folders of several lengths
    for (int i = 0; words.size() < 190; ++i) words += "/folder" + std::string(static_cast<std::size_t>(i % 7), 'x');
    words = words.substr(0, 191) + "/TARN.EXE";
    ASSERT_EQ(words.size(), 200u);
    const std::string fits = "/" + std::string(room - 1, 'a');
    const std::string over = "/aaaaa/" + std::string(room - 6, 'b');  // one more
    struct Case {
        const char* what;
        std::string path;
        std::string shown;  // "" where it is worked out below: "..." and whole parts
    } const cases[] = {
        {"short", "/home/you/T.EXE", "/home/you/T.EXE"},
        {"just fits beside the keys", fits, fits},
        {"one over: from its next '/'", over, ".../" + std::string(room - 6, 'b')},
        {"the usual", "/home/you/tarn/TARN.EXE", ".../you/tarn/TARN.EXE"},
        {"200 characters", words, ""},
        {"a long folder before the file", "/a/" + std::string(300, 'c') + "/TARN.EXE", ".../TARN.EXE"},
        {"in a disk image", "/home/you/dos/disk.img::/UTIL/TARN/TARN.EXE", ".../UTIL/TARN/TARN.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = flow::notice_line(c.path);
        EXPECT_EQ(line.size(), 79u) << line;
        EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
        ASSERT_GE(line.size(), hint.size());
        EXPECT_EQ(line.substr(line.size() - hint.size()), hint) << "the keys end the line: " << line;
        std::string name = line.substr(lead.size(), line.size() - lead.size() - hint.size());
        ASSERT_GE(name.size(), 2u);
        EXPECT_EQ(name.substr(name.size() - 2), "  ") << line;
        name.erase(name.find_last_not_of(' ') + 1);
        if (!c.shown.empty()) {
            EXPECT_EQ(name, c.shown);
        }
        // The path's end kept; what is left out goes at a '/', so every part shown is whole.
        ASSERT_LE(name.size(), c.path.size());
        if (name != c.path) {
            ASSERT_EQ(name.rfind(".../", 0), 0u) << name;
            const std::string kept = name.substr(3);
            EXPECT_EQ(c.path.substr(c.path.size() - kept.size()), kept);
            EXPECT_EQ(c.path[c.path.size() - kept.size()], '/');
            const std::vector<std::string> all = parts_of(c.path), shown = parts_of(kept);
            for (const std::string& part : shown)
                EXPECT_NE(std::find(all.begin(), all.end(), part), all.end()) << "cut: " << part;
        }
    }
}
TEST(NoticeLine, ANameTooLongForTheKeysOrAWarningKeepsItsEndInTheirPlace) {
    const std::string lead = "Editing ";
    const std::string hint = flow::kKeyHint;
    // A file name longer than the room beside the keys: no keys, the name's end.
    const std::string name = "/" + std::string(100, 'x') + ".EXE";
    const std::string line = flow::notice_line(name);
    EXPECT_EQ(line, lead + "..." + name.substr(name.size() - 68));
    EXPECT_EQ(line.find(hint), std::string::npos);
    // Another program holds the image: its warning ends the line, not the keys.
    const std::string image = "/home/you/disk.img::/TARN.EXE";
    EXPECT_EQ(flow::notice_line(image, true), lead + image + flow::kInUseNotice);
    const std::string long_image = "/" + std::string(60, 'd') + "/disk.img::/TARN.EXE";
    const std::string warned = flow::notice_line(long_image, true);
    EXPECT_EQ(warned.size(), 79u);
    EXPECT_EQ(warned.find(hint), std::string::npos);
    const std::string tail = std::string("/disk.img::/TARN.EXE") + flow::kInUseNotice;
    EXPECT_EQ(warned.substr(warned.size() - tail.size()), tail) << warned;
    EXPECT_EQ(warned.rfind(lead + "...", 0), 0u) << warned;
}
TEST(NoticeLine, NamesShowInTheScreensCodePage) {
    // In the screen's code page: é is 0x82; what it lacks, and broken UTF-8, show as '?'.
    const struct {
        std::string path, shown;
    } cases[] = {{"/h/jos\xC3\xA9/\xE2\x82\xAC/\xFF\x01/T", "/h/jos\x82/?/?" "?/T"},
                 {"/h/\xC2\x9B\x9B\xC1\x9B\x1B[8m", "/h/????" "?[8m"}};
    for (const auto& c : cases) {
        const std::string want = "Editing " + c.shown + "  ";
        EXPECT_EQ(flow::notice_line(c.path).substr(0, want.size()), want);
    }
}

}  // namespace
