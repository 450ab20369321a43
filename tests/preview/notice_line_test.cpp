// The notice line at the foot of the main screen: the path or the theme, the
// keys of each screen or the in-use warning, in 80 columns and the screen's
// code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "preview/notice.h"

namespace {

using preview::Focus;
constexpr Focus kFocuses[] = {Focus::MainMenu, Focus::AttributeMenu, Focus::ColorList, Focus::SavePrompt};

// The parts of a path, split at '/'.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
        parts.push_back(path.substr(from, slash - from));
    parts.push_back(path.substr(from));
    return parts;
}

// The line at every focus, the keys at its right end; the notice the same
// at each, so that the path stays put as the focus moves.
std::vector<std::string> lines_at_each_focus(const preview::Notice& notice) {
    std::vector<std::string> lines;
    for (const Focus focus : kFocuses) lines.push_back(preview::foot_line(notice, focus));
    return lines;
}

TEST(NoticeLine, ThePathAndTheKeysOfEveryScreenFitIn80Columns) {
    const std::string lead = "Editing ";
    const std::size_t room = 79 - lead.size() - preview::kWidestKeyHint - 2;  // two blanks before the keys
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
        {"the usual", "/home/you/tarn/TARN.EXE", "/home/you/tarn/TARN.EXE"},
        {"deeper", "/home/someone/dos/games/tarn/TARN.EXE", ".../dos/games/tarn/TARN.EXE"},
        {"200 characters", words, ""},
        {"a long folder before the file", "/a/" + std::string(300, 'c') + "/TARN.EXE", ".../TARN.EXE"},
        {"in a disk image", "/home/you/dos/disk.img::/UTIL/TARN/TARN.EXE", ".../disk.img::/UTIL/TARN/TARN.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string notice = preview::notice_line(c.path);
        ASSERT_EQ(notice.rfind(lead, 0), 0u) << notice;
        const std::string name = notice.substr(lead.size());
        EXPECT_LE(name.size(), room) << notice;
        if (!c.shown.empty()) {
            EXPECT_EQ(name, c.shown);
        }
        const std::vector<std::string> lines = lines_at_each_focus({notice, true});
        for (std::size_t f = 0; f < lines.size(); ++f) {
            const std::string& line = lines[f];
            const std::string keys = preview::key_hint(kFocuses[f]);
            EXPECT_EQ(line.size(), 79u) << line;
            EXPECT_EQ(line.rfind(notice + "  ", 0), 0u) << "the notice first, as at every focus: " << line;
            EXPECT_EQ(line.substr(line.size() - keys.size()), keys) << "the keys end the line: " << line;
            EXPECT_EQ(line.find_first_not_of(' ', notice.size()), line.size() - keys.size()) << line;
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
    // A file name longer than the room beside the keys: no keys at any focus, the name's end.
    const std::string name = "/" + std::string(100, 'x') + ".EXE";
    const std::string notice = preview::notice_line(name);
    EXPECT_EQ(notice, lead + "..." + name.substr(name.size() - 68));
    for (const std::string& line : lines_at_each_focus({notice, true})) EXPECT_EQ(line, notice);
    // Another program holds the image: its warning, naming it, ends the line, not the keys, even where they would fit.
    const std::string image = "/d.img::/TARN.EXE";
    const std::string held = " - IN USE by qemu-system-i386 (pid 4242)";
    EXPECT_EQ(preview::notice_line(image, "qemu-system-i386 (pid 4242)"), lead + image + held);
    for (const std::string& line : lines_at_each_focus({preview::notice_line(image, "qemu-system-i386 (pid 4242)"), false}))
        EXPECT_EQ(line, lead + image + held);
    const std::string long_image = "/" + std::string(60, 'd') + "/disk.img::/TARN.EXE";
    const std::string warned = preview::notice_line(long_image, "qemu-io (pid 77)");
    EXPECT_EQ(warned.size(), 79u);
    const std::string tail = "/disk.img::/TARN.EXE - IN USE by qemu-io (pid 77)";
    EXPECT_EQ(warned.substr(warned.size() - tail.size()), tail) << warned;
    EXPECT_EQ(warned.rfind(lead + "...", 0), 0u) << warned;
}
TEST(NoticeLine, AHoldersLongNameIsCutAndItsPidOrItsMountPointsEndKept) {
    // Named as the look names it, at its longest (64 characters and a pid of 7 digits), or unnamed.
    const std::string image = "/" + std::string(70, 'd') + "/disk.img::/TARN.EXE";
    const struct {
        std::string holder, tail;
    } cases[] = {
        {std::string(64, 'q') + " (pid 4194304)", " - IN USE by " + std::string(23, 'q') + "... (pid 4194304)"},
        {std::string(26, 'q') + " (pid 4194304)", " - IN USE by " + std::string(26, 'q') + " (pid 4194304)"},
        {std::string(27, 'q') + " (pid 4194304)", " - IN USE by " + std::string(23, 'q') + "... (pid 4194304)"},
        {"another program", " - IN USE by another program"},
        {"QEMU", " - IN USE by QEMU"},
        // What holds a device: a mount of it, whose point keeps its end when long, or a target over it.
        {"the mount of /dev/sdb1 on /media/cf", " - IN USE by the mount of /dev/sdb1 on /media/cf"},
        {"the mount of /dev/sdb1 on /run/media/somebody/CF-CARD-2001",
         " - IN USE by the mount of /dev/sdb1 on ...F-CARD-2001"},
        {"cfcard (dm-0)", " - IN USE by cfcard (dm-0)"},
    };
    for (const auto& c : cases) {
        const std::string line = preview::notice_line(image, c.holder);
        EXPECT_EQ(line.size(), 79u) << c.holder;
        ASSERT_GE(line.size(), c.tail.size()) << c.holder;
        EXPECT_EQ(line.substr(line.size() - c.tail.size()), c.tail) << c.holder;
        EXPECT_EQ(line.rfind("Editing ...", 0), 0u) << line;
        // Enough of the path is left to know the file by.
        EXPECT_NE(line.find("::/TARN.EXE - IN USE by "), std::string::npos) << line;
    }
}
TEST(NoticeLine, NamesShowInTheScreensCodePage) {
    // In the screen's code page: é is 0x82; what it lacks, and broken UTF-8, show as '?'.
    const struct {
        std::string path, shown;
    } cases[] = {{"/h/jos\xC3\xA9/\xE2\x82\xAC/\xFF\x01/T", "/h/jos\x82/?/?" "?/T"},
                 {"/h/\xC2\x9B\x9B\xC1\x9B\x1B[8m", "/h/????" "?[8m"}};
    for (const auto& c : cases) {
        EXPECT_EQ(preview::notice_line(c.path), "Editing " + c.shown);
        EXPECT_EQ(preview::theme_notice(c.path), "theme " + c.shown + ", not saved yet");
    }
}
TEST(NoticeLine, TheThemesNoticeNamesItAndLeavesTheKeysTheirRoom) {
    const std::string longest(20, 'n');  // the most that fits beside the widest keys
    const struct {
        std::string name, notice;
    } cases[] = {
        {"blue-screen", "theme blue-screen, not saved yet"},
        {longest, "theme " + longest + ", not saved yet"},
        {longest + "n", "theme " + std::string(17, 'n') + "..., not saved yet"},
        {std::string(300, 'x'), "theme " + std::string(17, 'x') + "..., not saved yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview::theme_notice(c.name), c.notice);
        const std::vector<std::string> lines = lines_at_each_focus({c.notice, true});
        for (std::size_t f = 0; f < lines.size(); ++f) {
            const std::string keys = preview::key_hint(kFocuses[f]);
            EXPECT_EQ(lines[f].rfind(c.notice + "  ", 0), 0u) << lines[f];
            EXPECT_EQ(lines[f].substr(79 - keys.size()), keys) << lines[f];
        }
    }
}

}  // namespace
