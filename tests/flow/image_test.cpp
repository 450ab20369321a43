// TARN.EXE in a disk image through the command line, for the screen,
// --print and --apply alike: how it is named and found, and every image
// that is damaged or of another kind refused with nothing written.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "themes/history.h"
#include "tests/support/cli_run.h"
#include "tests/support/disk_images.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;
using cli_run::CliRun;
using diskimages::entry_of;

// Blocked text's foreground to Blue, then save.
const std::vector<KeyEvent> kBlueAndSave = concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kExitYes});

class ImageRuns : public WholeRun {
protected:
    std::string image() const { return path("d.img"); }
    std::string theme() {
        std::ofstream(path("t.theme")) << "Blocked text = Blue on Magenta\n";
        return path("t.theme");
    }
    // One run from a fresh start of the program.
    CliRun cli(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = {}) {
        flow::reset_all();
        colorblock::search_dir = dir_.c_str();
        return cli_run::run_cli(args, keys);
    }
    // The three ways in to a file, each with a change to save.
    std::vector<CliRun> each_mode(const std::string& name) {
        const std::string apply = theme();
        return {cli({name}, kBlueAndSave), cli({"--print", name}), cli({"--apply", apply, name})};
    }
    std::string make(const std::string& commands) {
        if (!sampletarn::write_file(path("t.exe"), sampletarn::make(sampletarn::Options{1}))) return "no sample";
        return diskimages::sh(dir_, "rm -f d.img; " + commands);
    }
    std::vector<std::uint8_t> image_bytes() const { return fixtures::read_file(image()); }
};

const char* const kModes[] = {"the screen", "--print", "--apply"};

// A FAT12 entry set in both FATs of a 1.44 MB floppy (FATs of 9 sectors from sector 1).
void set_fat12(std::vector<std::uint8_t>& b, unsigned cluster, unsigned value) {
    for (std::size_t fat : {512u, 512u + 9 * 512u}) {
        std::uint8_t* p = &b[fat + cluster * 3 / 2];
        if (cluster % 2 == 0) {
            p[0] = static_cast<std::uint8_t>(value);
            p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
        } else {
            p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
            p[1] = static_cast<std::uint8_t>(value >> 4);
        }
    }
}

unsigned cluster_of(const std::vector<std::uint8_t>& b, const char* name) {
    const std::size_t at = entry_of(b, name);
    return b[at + 26] | b[at + 27] << 8;
}

TEST_F(ImageRuns, ADamagedImageIsRefusedWithItsReasonAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"sectors per cluster 0", [](auto& b) { b[13] = 0; }, "sectors per cluster is 0"},
        {"256 bytes per sector", [](auto& b) { b[11] = 0, b[12] = 1; }, "bytes per sector is 256"},
        {"8192 bytes per sector", [](auto& b) { b[11] = 0, b[12] = 0x20; }, "bytes per sector is 8192"},
        {"3 sectors per cluster", [](auto& b) { b[13] = 3; }, "sectors per cluster is 3"},
        {"a FAT loop", [](auto& b) {
             const unsigned c = cluster_of(b, "TARN    EXE");
             set_fat12(b, c + 1, c);
         }, "the cluster chain of /TARN/BIN/TARN.EXE loops"},
        {"a chain shorter than the size", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0xFFF); },
         "the cluster chain of /TARN/BIN/TARN.EXE is shorter than its size"},
        {"a cluster outside the volume", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0xF00); },
         "the cluster chain of /TARN/BIN/TARN.EXE leaves the file system (cluster 3840)"},
        {"a free cluster in the chain", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0); },
         "the cluster chain of /TARN/BIN/TARN.EXE leaves the file system (cluster 0)"},
        {"a truncated image", [](auto& b) { b.resize(b.size() / 2); },
         "the file system is larger than the room it has (truncated?)"},
        {"a directory loop", [](auto& b) {
             const std::size_t sub = entry_of(b, "SUB        ");
             const unsigned tarn = cluster_of(b, "TARN       ");
             b[sub + 26] = static_cast<std::uint8_t>(tarn);
             b[sub + 27] = static_cast<std::uint8_t>(tarn >> 8);
         }, "a directory loop at /TARN/SUB"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN ::/TARN/SUB;"
                       " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE"),
                  "");
        auto bytes = image_bytes();
        c.damage(bytes);
        ASSERT_TRUE(sampletarn::write_file(image(), bytes));
        const std::vector<CliRun> runs = each_mode(image());
        for (std::size_t m = 0; m < runs.size(); ++m) {
            EXPECT_EQ(runs[m].status, 1) << c.what << ", " << kModes[m];
            EXPECT_EQ(runs[m].err, "huemark: " + image() + ": the image is damaged: " + c.reason + "\n")
                << c.what << ", " << kModes[m];
            EXPECT_EQ(runs[m].out, "") << c.what << ", " << kModes[m];
            EXPECT_EQ(image_bytes(), bytes) << c.what << ", " << kModes[m];
        }
    }
}

TEST_F(ImageRuns, ImagesOfOtherKindsAreRefusedWithNothingWritten) {
    const std::string empty = " without a FAT file system or partition table";
    struct Case {
        const char* commands;
        const char* name;  // as given, after the image
        std::string reason;
    } cases[] = {
        // QEMU reads each of these for us: an empty disk, or what QEMU says of a damaged header.
        {"qemu-img create -q -f qcow2 d.img 10M", "", "a qcow2 image" + empty},
        {"qemu-img create -q -f vpc d.img 10M", "", "a dynamic VHD" + empty},
        {"qemu-img create -q -f vmdk d.img 10M", "", "a VMDK image" + empty},
        {"qemu-img create -q -f vhdx d.img 10M", "", "a VHDX image" + empty},
        {"qemu-img create -q -f vdi d.img 10M", "", "a VDI image" + empty},
        {"qemu-img create -q -f qed d.img 10M", "", "a QED image" + empty},
        {"qemu-img create -q -f parallels d.img 10M", "", "a Parallels image" + empty},
        {"qemu-img create -q -f qcow2 d.img 10M; printf '\\377' | dd of=d.img bs=1 seek=23 conv=notrunc status=none",
         "", "QEMU cannot open it: Unsupported cluster size: 2^255"},
        {"qemu-img create -q -f qcow2 d.img 10M; printf '\\0\\0\\0\\7' | dd of=d.img bs=1 seek=4 conv=notrunc status=none",
         "", "QEMU cannot open it: Unsupported qcow2 version 7"},
        {"qemu-img create -q -f vdi d.img 10M; printf '\\377\\377' | dd of=d.img bs=1 seek=68 conv=notrunc status=none",
         "", "QEMU cannot open it: unsupported VDI image (version 1.65535)"},
        {"truncate -s 10M d.img; printf 'QFI\\373' | dd of=d.img conv=notrunc status=none", "",
         "QEMU cannot open it: Unsupported qcow2 version 0"},
        {"truncate -s 64K d.img; printf 'CD001' | dd of=d.img bs=1 seek=32769 conv=notrunc status=none", "",
         "an ISO 9660 (CD) image, which Huemark does not read"},
        {"truncate -s 64K d.img; printf '\\353\\166\\220EXFAT   ' | dd of=d.img conv=notrunc status=none", "",
         "an exFAT file system, which Huemark does not read"},
        {"truncate -s 10M d.img; printf 'label: gpt\\n,,\\n' | sfdisk -q d.img", "",
         "a GPT disk, which Huemark does not read"},
        {"truncate -s 10M d.img; printf 'label: dos\\n,,83\\n' | sfdisk -q d.img", "",
         "no FAT partition in this image"},
        {"mkfs.fat -C d.img 1440", "", "no TARN.EXE in this image"},
        {"mkfs.fat -C d.img 1440; mcopy -i d.img t.exe ::/TARN.EXE", "::/TARN/TARN.EXE",
         "no such file in this image"},
        {"cp t.exe d.img", "::/TARN.EXE", "not a disk image that Huemark reads (FAT, MBR or fixed VHD)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(make(c.commands), "") << c.commands;
        const auto before = image_bytes();
        const std::vector<CliRun> runs = each_mode(image() + c.name);
        for (std::size_t m = 0; m < runs.size(); ++m) {
            EXPECT_EQ(runs[m].status, 1) << c.commands << ", " << kModes[m];
            EXPECT_EQ(runs[m].err, "huemark: " + image() + c.name + ": " + c.reason + "\n") << c.commands;
            EXPECT_EQ(image_bytes(), before) << c.commands << ", " << kModes[m];
        }
    }
}

TEST_F(ImageRuns, SeveralFindsAreListedInTheFormToTypeAndOneIsNamed) {
    ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/OLD; mcopy -i d.img t.exe ::/TARN/TARN.EXE;"
                   " mcopy -i d.img t.exe ::/OLD/Tarn.exe"),
              "");
    const auto before = image_bytes();
    const CliRun several = cli({"--print", image()});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err, "huemark: " + image() + ": several TARN.EXE in this image; name one of them:\n  huemark " +
                               image() + "::/TARN/TARN.EXE\n  huemark " + image() + "::/OLD/Tarn.exe\n");
    EXPECT_EQ(several.out, "");
    const std::string canonical = std::filesystem::canonical(image()).string();
    for (const char* name : {"::/old/TARN.EXE", "::\\OLD\\tarn.exe", "::OLD/TARN.EXE"}) {
        const CliRun one = cli({"--print", image() + name});
        EXPECT_EQ(one.status, 0) << name << one.err;
        EXPECT_EQ(one.out.substr(0, one.out.find('\n')), "# Huemark theme of " + canonical + "::/OLD/Tarn.exe") << name;
    }
    // The screen names it so on its notice line, and the save writes there alone.
    const CliRun screen = cli({image() + "::/old/tarn.exe"}, kBlueAndSave);
    EXPECT_EQ(screen.status, 0) << screen.err;
    ASSERT_FALSE(screen.reads.empty());
    const std::string notice = flow::notice_line(canonical + "::/OLD/Tarn.exe");
    EXPECT_EQ(text_at(screen.reads[0], 24, 2, static_cast<int>(notice.size())), notice);
    auto expected = sampletarn::make(sampletarn::Options{1});
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    const diskimages::Kind floppy{"", "", "", 0, 0};
    EXPECT_EQ(diskimages::copy_out(dir_, floppy, "/OLD/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::copy_out(dir_, floppy, "/TARN/TARN.EXE"), sampletarn::make(sampletarn::Options{1}));
    EXPECT_EQ(diskimages::one_block_changed(before, image_bytes()), "");
}

TEST_F(ImageRuns, APartitionNumberPicksAmongPartitionsThatHoldThePath) {
    const diskimages::Kind& disk = diskimages::kinds()[diskimages::kMbrDisk];
    ASSERT_EQ(diskimages::make(dir_, disk, 2), "");
    ASSERT_EQ(diskimages::sh(dir_, "mcopy -i d.img@@" + std::to_string(36864 * 512) + " t.exe ::/TARN.EXE;"
                                   " mmd -i d.img@@" + std::to_string(2048 * 512) + " ::/DOS;"
                                   " mcopy -i d.img@@" + std::to_string(2048 * 512) + " t.exe ::/DOS/TARN.EXE"),
              "");
    const CliRun both = cli({"--print", image() + "::/DOS/TARN.EXE"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, "huemark: " + image() + "::/DOS/TARN.EXE: several files /DOS/TARN.EXE in this image;"
                        " name one of them:\n  huemark " + image() + "::1:/DOS/TARN.EXE\n  huemark " + image() +
                        "::6:/DOS/TARN.EXE\n");
    const auto before = image_bytes();
    const CliRun applied = cli({"--apply", theme(), image() + "::6:/dos/tarn.exe"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    auto expected = sampletarn::make(sampletarn::Options{2});
    expected[sampletarn::color_offset(2, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(dir_, disk, "/DOS/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::fsck(dir_, disk), "");
    EXPECT_EQ(diskimages::one_block_changed(before, image_bytes()), "");
    const CliRun absent = cli({"--print", image() + "::9:/DOS/TARN.EXE"});
    EXPECT_EQ(absent.err, "huemark: " + image() + "::9:/DOS/TARN.EXE: no FAT partition 9 in this image\n");
    EXPECT_EQ(absent.status, 1);
}

TEST_F(ImageRuns, ListingAFolderGivesItsNamesOneALineFoldersEndingInASlash) {
    // A floppy with names of spaces and mixed case, nested.
    ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN '::/My Folder';"
                   " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE; mcopy -i d.img t.exe '::/My Folder/long name.txt';"
                   " mcopy -i d.img t.exe ::/README.TXT"),
              "");
    const auto before = image_bytes();
    struct Case {
        std::string inner;  // after IMAGE, "" for none
        std::string out;
    } const cases[] = {
        {"", "TARN/\nMy Folder/\nREADME.TXT\n"},
        {"::", "TARN/\nMy Folder/\nREADME.TXT\n"},
        {"::/", "TARN/\nMy Folder/\nREADME.TXT\n"},
        {"::1:/", "TARN/\nMy Folder/\nREADME.TXT\n"},
        {"::/tarn", "BIN/\n"},
        {"::\\TARN\\bin\\", "TARN.EXE\n"},
        {"::TARN/BIN/./../BIN", "TARN.EXE\n"},
        {"::/my folder/", "long name.txt\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = cli({"--ls", image() + c.inner});
        EXPECT_EQ(r.status, 0) << c.inner << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.inner;
        EXPECT_EQ(r.err, "") << c.inner;
        EXPECT_TRUE(r.reads.empty()) << "no screen";
    }
    // A name that would drive the terminal shows as messages show it: "My Folder" with a C1 control for its blank.
    auto bytes = image_bytes();
    const std::uint8_t blank[] = {'M', 0, 'y', 0, ' ', 0, 'F', 0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(blank), std::end(blank));
    ASSERT_NE(at, bytes.end());
    at[4] = 0x9B;
    ASSERT_TRUE(sampletarn::write_file(image(), bytes));
    EXPECT_EQ(cli({"--ls", image()}).out, "TARN/\nMy?Folder/\nREADME.TXT\n");
    ASSERT_TRUE(sampletarn::write_file(image(), before));

    // What is not a folder of the image, or not an image, says why and lists nothing.
    ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), sampletarn::make(sampletarn::Options{1})));
    const struct {
        std::string target, err;
    } refused[] = {
        {image() + "::/NONE", "no such folder in this image"},
        {image() + "::/README.TXT", "no such folder in this image"},
        {image() + "::2:/", "no FAT partition 2 in this image"},
        {path("TARN.EXE"), "not a disk image that Huemark reads (FAT, MBR or fixed VHD)"},
        {path("none.img") + "::/", "no such file"},
        {dir_, "is a directory"},
    };
    for (const auto& c : refused) {
        const CliRun r = cli({"--ls", c.target});
        EXPECT_EQ(r.status, 1) << c.target;
        EXPECT_EQ(r.out, "") << c.target;
        EXPECT_EQ(r.err, "huemark: " + c.target + ": " + c.err + "\n");
    }
    EXPECT_EQ(image_bytes(), before) << "listing writes nothing";
}

TEST_F(ImageRuns, ListingAHardDiskGivesItsPartitionsAtTheTopAndEachOnesFolders) {
    const diskimages::Kind& disk = diskimages::kinds()[diskimages::kMbrDisk];
    ASSERT_EQ(diskimages::make(dir_, disk, 2), "");
    // Partitions 1 (FAT16), 5 (FAT32, logical) and 6 (FAT16, logical, with /DOS/TARN.EXE).
    ASSERT_EQ(diskimages::sh(dir_, "mmd -i d.img@@" + std::to_string(36864 * 512) + " '::/Long Folder Name'"), "");
    const struct {
        std::string inner, out;
    } cases[] = {
        {"", "1:/\n5:/\n6:/\n"},
        {"::", "1:/\n5:/\n6:/\n"},
        {"::6:", "DOS/\n"},
        {"::6:/dos", "TARN.EXE\n"},
        {"::/DOS", "TARN.EXE\n"},  // one partition holds it
        {"::5:/", "Long Folder Name/\n"},
        {"::1:", ""},
    };
    for (const auto& c : cases) {
        const CliRun r = cli({"--ls", image() + c.inner});
        EXPECT_EQ(r.status, 0) << c.inner << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.inner;
    }
    ASSERT_EQ(diskimages::sh(dir_, "mmd -i d.img@@" + std::to_string(2048 * 512) + " ::/DOS"), "");
    const CliRun both = cli({"--ls", image() + "::/DOS"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, "huemark: " + image() + "::/DOS: several partitions hold /DOS; name one of them:\n"
                        "  huemark --ls " + image() + "::1:/DOS\n  huemark --ls " + image() + "::6:/DOS\n");
    // The top folder of each partition is no one folder.
    const CliRun tops = cli({"--ls", image() + "::/"});
    EXPECT_EQ(tops.status, 1);
    EXPECT_EQ(tops.err, "huemark: " + image() + "::/: several partitions hold /; name one of them:\n"
                        "  huemark --ls " + image() + "::1:/\n  huemark --ls " + image() + "::5:/\n  huemark --ls " +
                        image() + "::6:/\n");
    const CliRun none = cli({"--ls", image() + "::3:/"});
    EXPECT_EQ(none.err, "huemark: " + image() + "::3:/: no FAT partition 3 in this image\n");
}

TEST_F(ImageRuns, ListingReachesTheFileInEveryKindOfImage) {
    // Each kind the screen opens, the folder that holds its TARN.EXE listed with it.
    for (const diskimages::Kind& kind : diskimages::kinds()) {
        ASSERT_EQ(diskimages::make(dir_, kind, 1), "") << kind.name;
        const std::string where = kind.path;
        const std::size_t slash = where.rfind('/');
        const CliRun r = cli({"--ls", image() + where.substr(0, slash)});
        EXPECT_EQ(r.status, 0) << kind.name << ": " << r.err;
        const std::string listed = "\n" + r.out;
        EXPECT_NE(listed.find("\n" + where.substr(slash + 1) + "\n"), std::string::npos) << kind.name << ": " << r.out;
    }
}

TEST_F(ImageRuns, ListingAnImageWithoutAFileSystemIsRefusedWithTheReason) {
    ASSERT_EQ(make("qemu-img create -q -f qcow2 d.img 10M"), "");
    const CliRun r = cli({"--ls", image() + "::/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "huemark: " + image() + "::/: a qcow2 image without a FAT file system or partition table\n");
}

TEST_F(ImageRuns, ListingReachesInsideAQcow2Image) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    ASSERT_EQ(diskimages::sh(dir_, "qemu-img convert -q -f raw -O qcow2 d.img d.qcow2 && mv d.qcow2 d.img"), "");
    const std::string where = floppy.path;
    const std::size_t slash = where.rfind('/');
    const CliRun r = cli({"--ls", image() + where.substr(0, slash)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(("\n" + r.out).find("\n" + where.substr(slash + 1) + "\n"), std::string::npos) << r.out;
}

TEST_F(ImageRuns, ASaveIntoAnImageIsRecordedAsImagePathAndUndone) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    const auto before = image_bytes();
    const CliRun applied = cli({"--apply", theme(), image()});
    ASSERT_EQ(applied.status, 0) << applied.err;
    ASSERT_NE(image_bytes(), before);
    std::vector<themes::HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    ASSERT_EQ(entries.size(), 2u) << "the save, and the record that its block was written";
    EXPECT_EQ(entries[1].kind, themes::HistoryEntry::Done);
    EXPECT_EQ(entries[0].file, std::filesystem::canonical(image()).string() + "::/TARN.EXE");
    const CliRun undone = cli({"--undo", image()});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(image_bytes(), before);
}

TEST_F(ImageRuns, APictureIsNeverWrittenOverTheImageBeingRead) {
    // The image is the file read, whatever name reaches it: the picture is
    // refused before anything is opened for writing.
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    ASSERT_EQ(diskimages::sh(dir_, "mv d.img disk.svg; ln disk.svg hard.html; ln -s disk.svg soft.svg"), "");
    const std::string disk = path("disk.svg");
    const auto before = fixtures::read_file(disk);
    const struct {
        const char* what;
        std::string picture, image;
    } cases[] = {
        {"its own name", disk, disk},
        {"its own name, the file in it named", disk, disk + "::/TARN.EXE"},
        {"a hard link", path("hard.html"), disk},
        {"a symbolic link", path("soft.svg"), disk},
        {"its own name, the image read through a symbolic link", disk, path("soft.svg")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sampletarn::write_file(disk, before)) << c.what;  // the links reach it still
        const CliRun r = cli({"--picture", c.picture, c.image});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "huemark: " + c.picture + ": is the disk image being read; a picture goes to a file of its own\n")
            << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_TRUE(fixtures::read_file(disk) == before) << c.what << ": the image was written";
    }
    // Any other file takes the picture of that image.
    const CliRun other = cli({"--picture", path("shot.svg"), disk});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(fixtures::read_file(path("shot.svg")).at(0), '<');
    EXPECT_TRUE(fixtures::read_file(disk) == before) << "the image was written";
}

TEST_F(ImageRuns, StartUpWarnsOnTheNoticeLineWhenAnotherProgramHasTheImage) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    const std::string img = image();
    diskimages::Holder emulator([img] { return ::open(img.c_str(), O_RDWR) >= 0; });
    ASSERT_TRUE(emulator.held());
    const auto before = image_bytes();
    const CliRun run = cli({img}, kBlueAndSave);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fixtures::mask_kept(run.out),
              "TARN.EXE not saved: the image is in use by another program\n" +
                  fixtures::kept_line(std::filesystem::canonical(img).string() + "::/TARN.EXE"));
    ASSERT_FALSE(run.reads.empty());
    const std::string notice = flow::notice_line(std::filesystem::canonical(img).string() + "::/TARN.EXE", true);
    EXPECT_NE(notice.find(flow::kInUseNotice), std::string::npos);
    EXPECT_EQ(text_at(run.reads[0], 24, 2, static_cast<int>(notice.size())), notice);
    EXPECT_EQ(image_bytes(), before);
}

}  // namespace
