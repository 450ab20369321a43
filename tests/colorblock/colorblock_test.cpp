/*
 * Checks how the color block of TARN.EXE is found, split into attributes, joined again and written
 * back, by running the load and the save on sample files in the fixture's directory. A typical
 * test writes a sample of one build, loads it, looks at the globals the load filled (the build,
 * its block, the positions and the attribute pairs), changes some and saves, then compares the
 * file on disk byte for byte. Those globals outlive a pass, so loops that load more than once call
 * colorblock::reset() first. Later tests disturb the file or the seek around the load and the
 * save, or vary the name and kind of file to be opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "colorblock/colorblock.h"
#include "tests/support/fixtures.h"

namespace {

using sampletarn::Options;

using ColorBlock = fixtures::BlockDir;

// The expected block and positions are those of the sample for each build. For build 1, BTPos 70
// in block 79 is byte 79 * 512 + 70 = 40518 of the file. EFPos has no column of its own because it
// lies 22 past BTPos in all four builds: 70 gives 92.
TEST_F(ColorBlock, EachBuildIsRecognizedWithItsBlockAndPositions) {
    struct Case {
        int build;
        std::uint16_t sector, bt, hs;
    } cases[] = {{1, 79, 70, 94}, {2, 78, 390, 414}, {3, 84, 284, 308}, {4, 82, 334, 358}};
    for (const Case& c : cases) {
        colorblock::reset();
        write_tarn(Options{c.build});
        EXPECT_EQ(load(), "") << "build " << c.build;
        EXPECT_EQ(TarnVersion, c.build);
        EXPECT_EQ(TarnSector, c.sector) << "build " << c.build;
        EXPECT_EQ(BTPos, c.bt) << "build " << c.build;
        EXPECT_EQ(HSPos, c.hs) << "build " << c.build;
        EXPECT_EQ(EFPos, c.bt + 22) << "build " << c.build;
        // The flag says that all 512 bytes of the block were read. A save depends on it, as the
        // test of a short color block shows.
        EXPECT_TRUE(fp->block_whole);
    }
}

TEST_F(ColorBlock, EachItemsPositionIsThatOfItsElementInEveryBuild) {
    for (int build = 1; build <= 4; ++build) {
        colorblock::reset();
        write_tarn(Options{build});
        load();
        // Item positions count from the start of the color block, while color_offset counts from
        // the start of the file, so the block's own offset is taken off before the two are
        // compared.
        const std::size_t block = std::size_t{TarnSector} * 512;
        // Each item is looked up by its element number and not by its index in the list: some
        // table elements belong to no item, so the two numberings drift apart from element 6 on.
        for (const colorblock::ColorItem& item : colorblock::color_items)
            EXPECT_EQ(*item.pos, sampletarn::color_offset(build, item.element) - block)
                << item.name << ", build " << build;
    }
}

// The halves stay where they were in the byte and are not shifted: 0x9B becomes 0x0B and 0x90. Bit
// 3 goes with the foreground and bit 7 with the background, and adding the halves gives the byte
// back.
TEST_F(ColorBlock, ItemsAreSplitFromTheirBytesWithBitSevenInTheBackground) {
    write_tarn(Options{3});
    load();
    // The sample table: Blocked text 0x5F ... Box borders 0x9B ... EOF line 0x08.
    EXPECT_EQ(blkf_attr, 0x0F);
    EXPECT_EQ(blkb_attr, 0x50);
    EXPECT_EQ(boxf_attr, 0x0B);
    EXPECT_EQ(boxb_attr, 0x90);
    EXPECT_EQ(eoff_line_attr, 0x08);
    EXPECT_EQ(eofb_line_attr, 0x00);
    // The working pair is left holding the last item split.
    EXPECT_EQ(zfattr, 0x08);
    EXPECT_EQ(zbattr, 0x00);
}

// Build 1 has its version text at offset 504 of block 78 and build 2 has it at offset 312 of the
// same block. Planting the second text in a build 1 file makes both tests match, so the result
// shows which one takes precedence.
TEST_F(ColorBlock, BuildOneWinsWhenBlock78HoldsBothVersionTexts) {
    auto bytes = sampletarn::make(Options{1});
    std::memcpy(&bytes[78 * 512 + 312], "2.07", 4);
    ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), bytes));
    load();
    EXPECT_EQ(TarnVersion, 1);
}

// Build 4 is known by offset 256 of block 82 and build 3 by offset 206 of block 84. With both
// texts present, trying build 3 first would give 3 and load the wrong block.
TEST_F(ColorBlock, BuildFourIsTestedBeforeBuildThree) {
    auto bytes = sampletarn::make(Options{4});
    std::memcpy(&bytes[84 * 512 + 206], "2.07", 4);
    ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), bytes));
    load();
    EXPECT_EQ(TarnVersion, 4);
}

// With no build recognized, block and positions stay 0, so each item is split from byte 0 of the
// file. That is the 'M' of the program header, 0x4D, which gives foreground 0x0D and background
// 0x40.
TEST_F(ColorBlock, UnknownBuildSplitsEveryItemFromTheFirstByte) {
    write_tarn(Options{5});
    EXPECT_EQ(load(), "");
    EXPECT_EQ(TarnVersion, 5);
    EXPECT_EQ(TarnSector, 0);
    EXPECT_EQ(BTPos, 0);
    for (const auto& item : colorblock::color_items) {
        EXPECT_EQ(*item.fore, 'M' & 0x0F) << item.name;
        EXPECT_EQ(*item.back, 'M' & 0xF0) << item.name;
    }
}

TEST_F(ColorBlock, SplitThenJoinGivesBackEveryByte) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int value = 0; value < 256; ++value) {
        buff[100] = static_cast<std::uint8_t>(value);
        Xlate_File_Attr(100);
        EXPECT_EQ(zfattr & 0xF0, 0) << "byte=" << value;
        EXPECT_EQ(zbattr & 0x0F, 0) << "byte=" << value;
        // The nibbles share no bits, so the sum cannot carry and equals a bitwise OR: 0x0B + 0x90
        // is 0x9B.
        EXPECT_EQ(static_cast<std::uint8_t>(zfattr + zbattr), value) << "byte=" << value;
        for (const colorblock::ColorItem& item : colorblock::color_items) {
            colorblock::set_attr(item, static_cast<std::uint8_t>(value));
            EXPECT_EQ(*item.fore, value & 0x0F) << item.name << ", byte=" << value;
            EXPECT_EQ(*item.back, value & 0xF0) << item.name << ", byte=" << value;
            EXPECT_EQ(colorblock::attr_of(item), value) << item.name << ", byte=" << value;
        }
    }
}

// attr_on_disk must follow the file and not the attributes being edited. The test therefore edits
// every item after the load, sees the old bytes still reported, and expects the new ones only once
// a save has succeeded.
TEST_F(ColorBlock, AnItemsAttributeOnDiskIsItsByteOfTheBlockAsReadThenAsSaved) {
    for (int build = 1; build <= 4; ++build) {
        colorblock::reset();
        const auto bytes = write_tarn(Options{build});
        load();
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            const int element = colorblock::color_items[i].element;
            EXPECT_EQ(colorblock::attr_on_disk(i), bytes[sampletarn::color_offset(build, element)])
                << colorblock::color_items[i].name << ", build " << build;
            // The items change; what the disk holds does not until the save.
            colorblock::set_attr(colorblock::color_items[i], static_cast<std::uint8_t>(0x10 * i + 1));
            EXPECT_EQ(colorblock::attr_on_disk(i), bytes[sampletarn::color_offset(build, element)]);
        }
        // A failed save would leave the old bytes on disk and make all the checks below fail for
        // the wrong reason, so the test stops here. After it, item 3 for example must read 0x10 *
        // 3 + 1 = 0x31.
        ASSERT_EQ(save(), "") << "build " << build;
        for (int i = 0; i < colorblock::kItemCount; ++i)
            EXPECT_EQ(colorblock::attr_on_disk(i), 0x10 * i + 1) << colorblock::color_items[i].name << ", build " << build;
    }
}

// The third option cuts the sample to 1000 bytes. Blocks 78, 82 and 84, which the build tests
// read, all lie past that end and account for the three messages. The load then falls back to
// block 0, whose 512 bytes are present, so there is no fourth message.
TEST_F(ColorBlock, AFileEndingBeforeBlock78PrintsEofForEachBuildTestRead) {
    write_tarn(Options{1, sampletarn::kSampleColors, 1000});
    EXPECT_EQ(load(), "eof reached\neof reached\neof reached\n");
    EXPECT_EQ(TarnVersion, 5);
    EXPECT_EQ(TarnSector, 0);
    EXPECT_TRUE(fp->block_whole) << "block 0 is there in full";
}

// A file that is no DOS program and no disk image is TARN.EXE of no known
// build all the same, and says so when its block is not used.
TEST_F(ColorBlock, AFileNeitherAProgramNorAnImageIsOfNoKnownBuild) {
    // One such line is printed for each block that cannot be read in full: three for the build
    // tests, and a fourth when the file is also too short for block 0. The 1000-byte case
    // therefore has three and the files of 0 to 5 bytes have four.
    const std::string eof = "eof reached\n";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string said;  // by the file steps
        const char* unusable;
    } cases[] = {
        {"empty", {}, eof + eof + eof + eof, colorblock::kNeither},
        {"text", {'T', 'a', 'r', 'n', '\n'}, eof + eof + eof + eof, colorblock::kNeither},
        {"MZ alone", {'M', 'Z'}, eof + eof + eof + eof, "the build of Tarn was not recognized"},
        {"ZM alone", {'Z', 'M'}, eof + eof + eof + eof, "the build of Tarn was not recognized"},
        {"no MZ, 1000 bytes", std::vector<std::uint8_t>(1000, 0x20), eof + eof + eof, colorblock::kNeither},
    };
    for (const Case& c : cases) {
        colorblock::reset();
        ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), c.bytes)) << c.what;
        EXPECT_EQ(load(), c.said) << c.what;
        // Even an empty file counts as loaded. It is the save that refuses it, so an assertion
        // here keeps the later checks from running without an open file.
        ASSERT_TRUE(loaded_) << c.what << ": " << refusal_.reason;
        EXPECT_EQ(TarnVersion, colorblock::kUnknownBuild) << c.what;
        EXPECT_STREQ(colorblock::block_unusable(*fp), c.unusable) << c.what;
        // Flipping a bit makes the attribute differ from what was loaded, whatever it was, so the
        // refusal is tested with a change waiting to be written.
        blkf_attr ^= 0x01;
        EXPECT_EQ(save(), std::string("TARN.EXE not saved: ") + c.unusable + "\n") << c.what;
        EXPECT_TRUE(save_failed_) << c.what;
        EXPECT_EQ(tarn_bytes(), c.bytes) << c.what;
    }
}

// The file ends 200 bytes into block 79, after the version text in block 78, so build 1 is still
// recognized. BTPos 70 and HSPos 94 fall inside those 200 bytes, but the save requires the whole
// 512-byte block and refuses.
TEST_F(ColorBlock, AShortColorBlockIsReportedAndNeverSaved) {
    const auto original = write_tarn(Options{1, sampletarn::kSampleColors, 79 * 512 + 200});
    EXPECT_EQ(load(), "eof reached\n");
    EXPECT_EQ(TarnVersion, 1);
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: its color block could not be read whole\n");
    EXPECT_TRUE(save_failed_);
    EXPECT_EQ(tarn_bytes(), original);
}

// For an unknown build the positions are all 0, so a save that went ahead would put attributes
// over the file's first byte. The comparison covers the whole file to show that nothing was
// written.
TEST_F(ColorBlock, SavingAnUnknownBuildIsRefusedAndLeavesTheFile) {
    const auto original = write_tarn(Options{5});
    load();
    blkf_attr = 0x01;
    EXPECT_EQ(save(), "TARN.EXE not saved: the build of Tarn was not recognized\n");
    EXPECT_TRUE(save_failed_);
    EXPECT_EQ(tarn_bytes(), original);
}

TEST_F(ColorBlock, SavingWritesExactlyTheTenJoinedBytes) {
    for (int build = 1; build <= 4; ++build) {
        colorblock::reset();
        auto expected = write_tarn(Options{build});
        load();
        // Each item gets its own value, with the two nibbles running in opposite directions, so
        // swapped items or swapped halves show up. Item 3 gets 0x03 and 0xC0, which join to 0xC3.
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            *colorblock::color_items[i].fore = static_cast<std::uint8_t>(i);
            *colorblock::color_items[i].back = static_cast<std::uint8_t>(0xF0 - 16 * i);
        }
        EXPECT_EQ(save(), "") << "build " << build;
        // Table elements 6, 8 and 12 are not color items and keep their bytes.
        const int element_of_item[10] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11};
        // The expected file is the original with just these ten bytes replaced, so a stray write
        // anywhere else fails the comparison below.
        for (int i = 0; i < 10; ++i)
            expected[sampletarn::color_offset(build, element_of_item[i])] =
                static_cast<std::uint8_t>(i + 0xF0 - 16 * i);
        EXPECT_EQ(tarn_bytes(), expected) << "build " << build;
        EXPECT_FALSE(save_failed_);
    }
}

// Recording a save takes a moment (the history's lock, its sync): a file
// cut short meanwhile is refused, and no block lands past its new end.
TEST_F(ColorBlock, AFileCutShortWhileTheSaveIsRecordedIsRefusedWithNoHoleWritten) {
    // This is the first byte past the block: block 79 covers bytes 40448 to 40959, so a file of
    // 40960 bytes still holds it in full and one of 40959 does not. The cases sit on both sides of
    // that edge.
    constexpr long kBlockEnd = 80 * 512;  // build 1's color block is block 79
    // A cut_to of -1 means that the file is left alone; any other value is the length it is cut
    // to.
    struct Case {
        long cut_to;
        bool saved;
    } cases[] = {{-1, true}, {kBlockEnd, true}, {kBlockEnd - 1, false}, {79 * 512, false}, {1000, false}, {0, false}};
    for (const Case& c : cases) {
        colorblock::reset();
        const auto original = write_tarn(Options{1});
        load();
        *colorblock::color_items[0].fore ^= 0x01;
        // The function handed to save runs while the save is being recorded, after its first
        // checks and before the write. This stands in for another program shortening the file at
        // that moment.
        const std::string said = save([&] {
            if (c.cut_to >= 0) {
                // ASSERT_EQ returns from the lambda alone, not from the test: a cut that fails is
                // reported and the case carries on.
                ASSERT_EQ(::truncate(path("TARN.EXE").c_str(), c.cut_to), 0);
            }
        });
        const std::string what = "cut to " + std::to_string(c.cut_to);
        EXPECT_EQ(said, c.saved ? "" : "TARN.EXE not saved: it no longer holds the whole color block\n") << what;
        EXPECT_EQ(written_, c.saved) << what;
        EXPECT_EQ(save_failed_, !c.saved) << what;
        // The record was written once every check had passed, and what the
        // write did follows: written, or refused with nothing written.
        EXPECT_TRUE(ready_) << what;
        // The next line dereferences the optional, so an empty one has to stop the test here.
        ASSERT_TRUE(outcome_.has_value()) << what;
        EXPECT_EQ(outcome_->kind, c.saved ? colorblock::SaveOutcome::Written : colorblock::SaveOutcome::Refused) << what;
        const auto now = tarn_bytes();
        // The size is checked in every case, because a write beyond the cut would lengthen the
        // file again and leave a gap of zeros before the block.
        EXPECT_EQ(now.size(), c.cut_to < 0 ? original.size() : static_cast<std::size_t>(c.cut_to)) << what;
        if (!c.saved) {
            // This is reached only with a cut_to of 0 or more, since the -1 case is expected to be
            // saved; a negative length would put the iterator before the start.
            const std::vector<std::uint8_t> cut(original.begin(), original.begin() + c.cut_to);
            EXPECT_TRUE(now == cut) << what << ": the file is not as the cut left it";
        }
    }
}

// The number of seeks that still succeed, shared by failing_seek and the test below. It must be
// set before the load, because the load's own seeks use it up.
int seeks_allowed = 0;
int failing_seek(int fd, long offset) {
    // The value is compared before it is lowered: from 2, the first two calls go to the real seek
    // and the third fails. The count then goes on below zero, so later calls fail too.
    if (seeks_allowed-- > 0) return colorblock::real_file_ops.seek(fd, offset);
    errno = ESPIPE;
    return -1;
}

// With two seeks allowed, the load succeeds and the save's own seek fails. With one, the build is
// recognized but its color block is not read, so the save refuses on that account before it tries
// to seek at all. In both cases the file must stay as it was.
TEST_F(ColorBlock, APositioningFailureRefusesTheSaveOrTheBlockItWouldWrite) {
    struct Case {
        const char* when;
        int seeks_before_failure;
        const char* loaded;
        const char* saved;
    } cases[] = {
        // Build 1 seeks to block 78, then to the color block, then to save.
        {"before the save", 2, "", "  seek error\nTARN.EXE not saved: it could not be positioned at its color block\n"},
        {"before the color block", 1, "seek error in TARN.EXE\n",
         "TARN.EXE not saved: its color block could not be read whole\n"},
    };
    for (const Case& c : cases) {
        colorblock::reset();
        const auto original = write_tarn(Options{1});
        seeks_allowed = c.seeks_before_failure;
        file_ops_.seek = failing_seek;
        EXPECT_EQ(load(), c.loaded) << c.when;
        blkf_attr = 0x01;
        EXPECT_EQ(save(), c.saved) << c.when;
        // The whole table is put back before the checks, so that nothing after this point in the
        // case goes through failing_seek.
        file_ops_ = colorblock::real_file_ops;
        EXPECT_TRUE(save_failed_) << c.when;
        EXPECT_EQ(tarn_bytes(), original) << c.when;
    }
}

// Between start-up and the save, another program writes one byte. The save
// looks again at every byte the build test read, not only the color block:
// else a file that is now another build, or none, would get this build's block.
TEST_F(ColorBlock, ASaveRefusesAChangeToAnyByteTheBuildTestRead) {
    const char* const kChanged = "TARN.EXE not saved: it was changed on disk since Huemark read it\n";
    // A change is refused when it touches a block the build test read or the color block. The
    // blocks read depend on the build: build 4 is settled by 78 and 82, so a change in 84 goes
    // unnoticed there, while build 3 also needs 84.
    struct Case {
        const char* what;
        int build;
        std::size_t at;      // where the change lands, from the start of the file
        const char* bytes;   // what it writes there
        bool refused;
    } cases[] = {
        {"build 1's version text made 3.00", 1, 78 * 512 + 504, "3.00", true},
        {"the first byte of build 1's version block", 1, 78 * 512, "\xA5", true},
        {"the last byte of build 1's version block", 1, 78 * 512 + 511, "\xA5", true},
        {"the byte before build 1's version block", 1, 78 * 512 - 1, "\xA5", false},
        {"a block between the version and the color blocks", 3, 80 * 512, "\xA5", false},
        {"build 3's block 78 now says build 1", 3, 78 * 512 + 504, "2.07", true},
        {"build 3's block 82 now says build 4", 3, 82 * 512 + 256, "2.07", true},
        {"a byte of build 4's block 78", 4, 78 * 512 + 7, "\xA5", true},
        {"build 4's version text made 3.00", 4, 82 * 512 + 256, "3.00", true},
        {"block 84, which build 4's test does not read", 4, 84 * 512 + 206, "2.07", false},
        {"build 2's version text, in its color block", 2, 78 * 512 + 312, "3.00", true},
    };
    for (const Case& c : cases) {
        colorblock::reset();
        auto expected = write_tarn(Options{c.build});
        load();
        blkf_attr = 0x01;
        {
            // Mode "r+b" overwrites bytes in place; "wb" would empty the file first. The handle is
            // closed before the save so that the buffered bytes have reached the file.
            std::FILE* f = std::fopen(path("TARN.EXE").c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            std::fseek(f, static_cast<long>(c.at), SEEK_SET);
            // fputs stops at the terminating zero, just as strlen does below, so the replacement
            // bytes in the table must not contain a zero.
            std::fputs(c.bytes, f);
            std::fclose(f);
        }
        std::memcpy(&expected[c.at], c.bytes, std::strlen(c.bytes));
        std::uint8_t& blocked = expected[sampletarn::color_offset(c.build, 0)];
        // An accepted save changes only the foreground nibble of element 0, so the sample's 0x5F
        // becomes 0x51. The other program's change must survive beside it.
        if (!c.refused) blocked = static_cast<std::uint8_t>((blocked & 0xF0) | 0x01);
        EXPECT_EQ(save(), c.refused ? kChanged : "") << c.what;
        EXPECT_EQ(save_failed_, c.refused) << c.what;
        EXPECT_TRUE(tarn_bytes() == expected) << c.what << ": TARN.EXE is not as the change left it";
    }
}

// Loading splits the bytes and saving joins them, so with no edits between the two the round trip
// must give the same file, without a message.
TEST_F(ColorBlock, SavingWithoutAChangeLeavesTheFileByteIdentical) {
    const auto original = write_tarn(Options{2});
    load();
    EXPECT_EQ(save(), "");
    EXPECT_EQ(tarn_bytes(), original);
}

TEST_F(ColorBlock, TheFileIsFoundWhateverTheCaseOfItsName) {
    for (const char* name : {"tarn.exe", "TARN.EXE", "Tarn.Exe", "tArN.eXe"}) {
        // The directory is emptied for each spelling, since a file left from the previous pass
        // could be the one that is found.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        colorblock::reset();
        write_tarn(Options{1}, name);
        EXPECT_EQ(load(), "") << name;
        EXPECT_EQ(TarnVersion, 1) << name;
    }
}

// The two files hold different builds, so TarnVersion tells which one was opened. This needs a
// file system that keeps the two spellings apart.
TEST_F(ColorBlock, TheLowerCaseNameIsPreferredAsDosWouldOpenIt) {
    write_tarn(Options{2}, "tarn.exe");
    write_tarn(Options{1}, "TARN.EXE");
    load();
    EXPECT_EQ(TarnVersion, 2);
}

// What is not a regular file under one spelling hides none under another.
TEST_F(ColorBlock, ACandidateThatIsNotARegularFileIsPassedOver) {
    // Each case puts something unusable under one or more spellings and then writes a real build 2
    // under another. Finding build 2 proves that the search went on past the first match.
    struct Case {
        const char* what;
        void (*make)(const std::string& dir);
        const char* used;  // the spelling holding build 2; nullptr: none is opened
    } cases[] = {
        {"directory tarn.exe, TARN.EXE beside it",
         [](const std::string& d) { std::filesystem::create_directory(d + "/tarn.exe"); }, "TARN.EXE"},
        {"fifo tarn.exe, TARN.EXE beside it",
         [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/tarn.exe").c_str(), 0600), 0); }, "TARN.EXE"},
        {"directories tarn.exe and TARN.EXE, Tarn.exe beside them",
         [](const std::string& d) {
             std::filesystem::create_directory(d + "/tarn.exe");
             std::filesystem::create_directory(d + "/TARN.EXE");
         },
         "Tarn.exe"},
        {"link tarn.exe to a directory, TARN.EXE beside it",
         [](const std::string& d) { std::filesystem::create_directory_symlink(d, d + "/tarn.exe"); }, "TARN.EXE"},
        {"dangling link tarn.exe, TARN.EXE beside it",
         [](const std::string& d) { std::filesystem::create_symlink(d + "/nowhere", d + "/tarn.exe"); }, "TARN.EXE"},
        {"directory Tarn.Exe, tArN.exE beside it",
         [](const std::string& d) { std::filesystem::create_directory(d + "/Tarn.Exe"); }, "tArN.exE"},
        {"only a directory", [](const std::string& d) { std::filesystem::create_directory(d + "/TARN.EXE"); }, nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        colorblock::reset();
        // The obstacle is created before the sample, and under another spelling, so that both
        // exist when the load starts.
        c.make(dir_);
        if (c.used != nullptr) write_tarn(Options{2}, c.used);
        if (c.used != nullptr) {
            EXPECT_EQ(load(), "") << c.what;
            EXPECT_EQ(TarnVersion, 2) << c.what;
        } else {
            EXPECT_EQ(load(), "cannot open TARN.EXE file\n") << c.what;
        }
    }
}

// Unlike a file of an unknown build, which loads and is refused only at the save, a file that
// cannot be opened for reading and writing fails at the load. It leaves fp null.
TEST_F(ColorBlock, WhatCannotBeOpenedForUpdateEndsTheRunWithItsMessage) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"absent", [](const std::string&) {}},
        {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"read-only",
         [](const std::string& p) {
             ASSERT_TRUE(sampletarn::write_file(p, sampletarn::make({})));
             ::chmod(p.c_str(), 0444);
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        colorblock::reset();
        c.make(path("TARN.EXE"));
        // Permission bits do not bind root, so the case is skipped when the file is writable in
        // spite of mode 0444.
        if (std::string(c.what) == "read-only" && ::access(path("TARN.EXE").c_str(), W_OK) == 0)
            continue;  // root may write anyway
        EXPECT_EQ(load(), "cannot open TARN.EXE file\n") << c.what;
        EXPECT_EQ(fp, nullptr) << c.what;
    }
}

}  // namespace
