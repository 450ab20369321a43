// TARN.EXE in a disk image through the command line, for the screen,
// --print and --apply alike: how it is named and found, and every image
// that is damaged or of another kind refused with nothing written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "preview/notice.h"
#include "themes/history.h"
#include "tests/support/cli_run.h"
#include "tests/support/disk_images.h"
#include "tests/support/loop_device.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;
using cli_run::CliRun;
using diskimages::entry_of;

// Blocked text's foreground to Blue, then save.
const std::vector<KeyEvent> kBlueAndSave = concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kExitYes});

// The tests share one arrangement: the image under test is d.img in the test's own folder and the
// sample executable is t.exe beside it. A test builds the image by shell commands, may patch its
// bytes in memory and write them back, then runs the command line on it and compares the status,
// both output streams and the image's bytes. A snapshot taken before a run and compared after it
// is what proves that nothing was written.
class ImageRuns : public WholeRun {
protected:
    std::string image() const { return path("d.img"); }
    // Writes the theme anew at each call, so a test may call it inside an argument list. The
    // temporary stream is destroyed at the end of its statement, which flushes and closes the file
    // before the path is returned. Blue on Magenta is the attribute byte 0x51, foreground 1 and
    // background 5, which the tests of a successful save look for.
    std::string theme() {
        std::ofstream(path("t.theme")) << "Blocked text = Blue on Magenta\n";
        return path("t.theme");
    }
    // One run from a fresh start of the program.
    CliRun cli(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = {}) {
        // The runs of a test share one process, so state left by the run before would leak into
        // the next without the reset. Code that calls the program's functions without going
        // through here has to reset for itself, as the test of deep folders does.
        flow::reset_all();
        cli_run::Streams streams;
        streams.folder = dir_;
        // Both are passed on as they stand at the moment of the call, so a test sets or clears the
        // members between two runs to change what the program sees of the system.
        streams.mountinfo = mountinfo_;
        streams.sysfs = sysfs_;
        return cli_run::run_cli(args, keys, streams);
    }
    std::string mountinfo_, sysfs_;  // a block device's mount table and sysfs, "" the system's
    // The three ways in to a file, each with a change to save.
    std::vector<CliRun> each_mode(const std::string& name) {
        const std::string apply = theme();
        // A braced list is evaluated from left to right, so the runs happen in this order and
        // their indexes agree with kModes. They also work on the same image one after another: had
        // an earlier run written to it, the later ones would start from changed bytes. That is no
        // trouble here, as the tests that use this expect a refusal from all three.
        return {cli({name}, kBlueAndSave), cli({"--print", name}), cli({"--apply", apply, name})};
    }
    // Returns "" on success and otherwise a text to show, so callers compare the result with "".
    // The sample is written first because most commands copy t.exe into the image, or even turn it
    // into the image. The old d.img is removed because mkfs.fat -C refuses to create a file that
    // exists, and because truncate would keep the old contents at the front of the new image.
    std::string make(const std::string& commands) {
        if (!sampletarn::write_file(path("t.exe"), sampletarn::make(sampletarn::Options{1}))) return "no sample";
        return diskimages::sh(dir_, "rm -f d.img; " + commands);
    }
    // Reads the file afresh at each call, so a comparison after a run sees what is on disk then
    // and not an earlier copy.
    std::vector<std::uint8_t> image_bytes() const { return scratch::read_file(image()); }
};

// Names the runs of each_mode in failure messages. The order has to stay that of the list built
// there, since both are indexed by the same number.
const char* const kModes[] = {"the screen", "--print", "--apply"};
const char* const kNeither = "neither a Tarn executable nor a disk image Huemark reads";

// A FAT12 entry set in both FATs of a 1.44 MB floppy (FATs of 9 sectors from sector 1).
void set_fat12(std::vector<std::uint8_t>& b, unsigned cluster, unsigned value) {
    // The two FATs start at bytes 512 and 5120. An entry takes a byte and a half, so cluster * 3 /
    // 2 rounds down to the first byte it touches, and the neighbour's half of the shared byte has
    // to be kept. Cluster 8 set to 0xFF7 starts at offset 12: 0xF7 goes there and 0xF into the low
    // half of byte 13. Cluster 7 set to 0xF00 starts at offset 10: its lowest digit, 0, fills the
    // high half of byte 10, and 0xF0 is byte 11.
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

// Takes the name as the directory stores it, 11 characters padded with spaces and without the dot.
// Bytes 26 and 27 hold the low half of the cluster number. The high half, which FAT32 keeps at 20
// and 21, is not read, so the result is right for clusters below 65536, such as those handed out
// first on a new volume.
unsigned cluster_of(const std::vector<std::uint8_t>& b, const char* name) {
    const std::size_t at = entry_of(b, name);
    return b[at + 26] | b[at + 27] << 8;
}

// A folder's entry made to point at `cluster`, both halves of the number as FAT32 keeps it.
void point_at(std::vector<std::uint8_t>& b, const char* name, std::uint32_t cluster) {
    const std::size_t at = entry_of(b, name);
    // All four bytes are written even for a small cluster number, so nothing of the folder's
    // former number remains in the upper half.
    b[at + 20] = static_cast<std::uint8_t>(cluster >> 16), b[at + 21] = static_cast<std::uint8_t>(cluster >> 24);
    b[at + 26] = static_cast<std::uint8_t>(cluster), b[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
}

// The root cluster is a little-endian number at bytes 44 to 47 of the FAT32 boot sector. The top
// byte is widened to unsigned before the shift, as a shift by 24 of a promoted int could reach the
// sign bit.
std::uint32_t fat32_root_cluster(const std::vector<std::uint8_t>& b) {
    return b[44] | b[45] << 8 | b[46] << 16 | static_cast<std::uint32_t>(b[47]) << 24;
}

TEST_F(ImageRuns, ADamagedImageIsRefusedWithItsReasonAndLeftAlone) {
    // A FAT32 volume keeps its root in a cluster, which a folder may point back at.
    const char* const fat32 = "mkfs.fat -C -F 32 -s 1 d.img 40960; mmd -i d.img ::/TARN ::/TARN/BIN ::/TARN/SUB ::/LOOP;"
                              " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE";
    // The last member has a default, so a row that gives three values is built on the FAT12
    // floppy, and the rows about a FAT32 root name their own commands.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
        const char* commands = "mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN ::/TARN/SUB;"
                               " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE";
    };
    // The rows on a broken chain change the entry five after the file's first cluster. That works
    // because mcopy puts the file into consecutive clusters on a fresh floppy, so first + 5 is the
    // sixth link. In that place 0xFFF ends the chain early, 0 marks a free cluster, 0xFF7 a bad
    // one, and 0xF00 is cluster 3840, beyond the fewer than 2880 clusters that a floppy of 2880
    // sectors can have.
    const Case cases[] = {
        {"sectors per cluster 0", [](auto& b) { b[13] = 0; }, "sectors per cluster is 0"},
        {"256 bytes per sector", [](auto& b) { b[11] = 0, b[12] = 1; }, "bytes per sector is 256"},
        {"8192 bytes per sector", [](auto& b) { b[11] = 0, b[12] = 0x20; }, "bytes per sector is 8192"},
        {"3 sectors per cluster", [](auto& b) { b[13] = 3; }, "sectors per cluster is 3"},
        {"a FAT loop", [](auto& b) {
             const unsigned c = cluster_of(b, "TARN    EXE");
             // The second cluster now leads back to the first, so the chain runs c, c + 1, c and
             // so on without an end. A reader that followed links until an end mark would not come
             // back from it.
             set_fat12(b, c + 1, c);
         }, "the cluster chain of /TARN/BIN/TARN.EXE loops"},
        {"a chain shorter than the size", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0xFFF); },
         "the cluster chain of /TARN/BIN/TARN.EXE is shorter than its size"},
        {"a cluster outside the volume", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0xF00); },
         "the cluster chain of /TARN/BIN/TARN.EXE leaves the file system (cluster 3840)"},
        {"a free cluster in the chain", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0); },
         "the cluster chain of /TARN/BIN/TARN.EXE leaves the file system (cluster 0)"},
        {"a cluster marked bad", [](auto& b) { set_fat12(b, cluster_of(b, "TARN    EXE") + 5, 0xFF7); },
         "the cluster chain of /TARN/BIN/TARN.EXE meets a cluster marked bad (0xFF7)"},
        {"a truncated image", [](auto& b) { b.resize(b.size() / 2); },
         "the file system is larger than the room it has (truncated?)"},
        {"a directory loop", [](auto& b) {
             // SUB's entry is given the cluster of its own parent, so the way down becomes TARN,
             // SUB, TARN, SUB. The entry is a valid one in itself, and the fault shows only to a
             // search that remembers which folders it came through.
             const std::size_t sub = entry_of(b, "SUB        ");
             const unsigned tarn = cluster_of(b, "TARN       ");
             b[sub + 26] = static_cast<std::uint8_t>(tarn);
             b[sub + 27] = static_cast<std::uint8_t>(tarn >> 8);
         }, "a directory loop at /TARN/SUB"},
        {"a FAT32 folder in the root pointing at the root",
         [](auto& b) { point_at(b, "LOOP       ", fat32_root_cluster(b)); }, "a directory loop at /LOOP", fat32},
        {"a FAT32 folder further down pointing at the root",
         [](auto& b) { point_at(b, "SUB        ", fat32_root_cluster(b)); }, "a directory loop at /TARN/SUB", fat32},
        {"a FAT32 folder pointing at its parent",
         [](auto& b) { point_at(b, "SUB        ", cluster_of(b, "TARN       ")); }, "a directory loop at /TARN/SUB",
         fat32},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(make(c.commands), "") << c.what;
        // The expected bytes are those after the damage and not those mkfs.fat made. The
        // comparison at the end of the loop therefore also catches a run that would mend the
        // image.
        auto bytes = image_bytes();
        c.damage(bytes);
        ASSERT_TRUE(sampletarn::write_file(image(), bytes));
        const std::vector<CliRun> runs = each_mode(image());
        for (std::size_t m = 0; m < runs.size(); ++m) {
            EXPECT_EQ(runs[m].status, 1) << c.what << ", " << kModes[m];
            // The whole of the error stream is compared, not a part of it, so a second message or
            // a different prefix in one of the modes fails the test as well.
            EXPECT_EQ(runs[m].err, "huemark: " + image() + ": the image is damaged: " + c.reason + "\n")
                << c.what << ", " << kModes[m];
            EXPECT_EQ(runs[m].out, "") << c.what << ", " << kModes[m];
            EXPECT_EQ(image_bytes(), bytes) << c.what << ", " << kModes[m];
        }
    }
}

// A folder whose entry names no cluster reads alike wherever it is met: by
// the search, on the way to IMAGE::PATH, and by --ls. It was "a folder" to
// the search and "a directory" to the other two.
TEST_F(ImageRuns, AFolderWithoutClustersIsTheSameDamageWhereverItIsMet) {
    ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN ::/TARN/SUB;"
                   " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE"),
              "");
    auto bytes = image_bytes();
    const std::size_t sub = entry_of(bytes, "SUB        ");
    // Cluster 0 in a folder's entry means that no cluster is assigned. A ".." entry may use it for
    // the root, but an ordinary folder has at least the cluster with its own "." and ".." entries,
    // so SUB is damaged.
    bytes[sub + 26] = bytes[sub + 27] = 0;
    ASSERT_TRUE(sampletarn::write_file(image(), bytes));
    // The first row meets SUB during the search, the others on the way along a given path, with
    // SUB as the last part or in the middle of it. The row in lower case expects the same text as
    // the rest, so the folder is reported as the image spells it and not as it was typed.
    const std::vector<std::string> cases[] = {
        {"--print", image()},
        {"--print", image() + "::/TARN/SUB/TARN.EXE"},
        {"--print", image() + "::/TARN/SUB/"},
        {"--apply", theme(), image() + "::/tarn/sub/x/tarn.exe"},
        {"--ls", image() + "::/TARN/SUB"},
        {"--ls", image() + "::/TARN/SUB/X"},
    };
    for (const std::vector<std::string>& args : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1) << args.back();
        // The message starts with the target as given, which differs from row to row, so only the
        // part after it is looked for. The closing newline is included, so the reason has to be
        // the end of its line.
        EXPECT_NE(r.err.find(": the image is damaged: a folder without clusters at /TARN/SUB\n"), std::string::npos)
            << args.back() << ": " << r.err;
        EXPECT_EQ(image_bytes(), bytes) << args.back();
    }
}

// Rows differ in what makes the image unreadable and share one rule: status 1, one line that names
// the target as it was typed, and the image's bytes unchanged in all three modes.
TEST_F(ImageRuns, ImagesOfOtherKindsAreRefusedWithNothingWritten) {
    const std::string empty = " without a FAT file system or partition table";
    const std::string convert = "; make a raw image of it first: qemu-img convert -O raw " + image() + " disk.img";
    // A FAT16 partition holding TARN.EXE, then one of `type` left unformatted:
    // every type that says FAT is taken at its word.
    const auto beside_fat16 = [](const char* type) {
        // The first partition starts at sector 2048, sfdisk's default, which mkfs.fat takes in
        // sectors and mcopy as the byte offset 1048576. With two sectors per cluster its 8192 KiB
        // hold about 8100 clusters, above the 4085 where FAT16 begins. The second partition gets
        // what is left of the 10 MiB and stays zeroed. The readable TARN.EXE in the first one does
        // not save the image: the empty partition whose type says FAT is still reported.
        return std::string("truncate -s 10M d.img; printf 'label: dos\\n,8M,6\\n,,") + type +
               "\\n' | sfdisk -q d.img; mkfs.fat --offset 2048 -F 16 -s 2 d.img 8192;"
               " mcopy -i d.img@@1048576 t.exe ::/TARN.EXE";
    };
    const std::string no_fat = "no FAT file system where one should begin";
    // Rows with dd patch a header in place, and conv=notrunc keeps the rest of the file. In the
    // VHD rows the number is at byte 60 of the last 512, so the offset is worked out from the
    // file's size. In the row of four partitions the first, of type 0x82, does hold a FAT file
    // system and the image is refused all the same; the message lists a type that occurs twice,
    // here 0x83, once.
    struct Case {
        std::string commands;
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
         "no FAT partition in this image (partition types 0x83)"},
        {"truncate -s 10M d.img; printf 'label: dos\\n,4M,82\\n,,5\\n,2M,83\\n,,83\\n' | sfdisk -q d.img;"
         " mkfs.fat --offset 2048 d.img 4096", "",
         "no FAT partition in this image (partition types 0x82, 0x05, 0x83)"},
        {"rm -f f.img; mkfs.fat -C f.img 1440; qemu-img convert -f raw -O vpc -o subformat=fixed f.img d.img;"
         " printf '\\0\\0\\0\\0' | dd of=d.img bs=1 seek=$(( $(stat -c %s d.img) - 512 + 60 )) conv=notrunc"
         " status=none", "", "a VHD of disk type 0, which Huemark does not read"},
        {"rm -f f.img; mkfs.fat -C f.img 1440; qemu-img convert -f raw -O vpc -o subformat=fixed f.img d.img;"
         " printf '\\0\\0\\0\\3' | dd of=d.img bs=1 seek=$(( $(stat -c %s d.img) - 512 + 60 )) conv=notrunc"
         " status=none", "", "a dynamic VHD" + convert},
        {beside_fat16("1"), "", no_fat},
        {beside_fat16("4"), "", no_fat},
        {beside_fat16("6"), "", no_fat},
        {beside_fat16("b"), "", no_fat},
        {beside_fat16("c"), "", no_fat},
        {beside_fat16("e"), "", no_fat},
        {"mkfs.fat -C d.img 1440", "", "no TARN.EXE in this image"},
        {"mkfs.fat -C d.img 1440; mcopy -i d.img t.exe ::/TARN.EXE", "::/TARN/TARN.EXE",
         "no such file in this image"},
        {"cp t.exe d.img", "::/TARN.EXE", "not a disk image that Huemark reads (FAT, MBR or fixed VHD)"},
        // Named as an image, what is neither an executable nor an image is no image.
        {": > d.img", "::/TARN.EXE", "not a disk image that Huemark reads (FAT, MBR or fixed VHD)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(make(c.commands), "") << c.commands;
        // Taken after the commands have run and before the first of the three modes, so one
        // snapshot serves all of them.
        const auto before = image_bytes();
        const std::vector<CliRun> runs = each_mode(image() + c.name);
        for (std::size_t m = 0; m < runs.size(); ++m) {
            EXPECT_EQ(runs[m].status, 1) << c.commands << ", " << kModes[m];
            EXPECT_EQ(runs[m].err, "huemark: " + image() + c.name + ": " + c.reason + "\n") << c.commands;
            EXPECT_EQ(image_bytes(), before) << c.commands << ", " << kModes[m];
        }
    }
}

TEST_F(ImageRuns, AFileNeitherAnExecutableNorAnImageIsTarnOfNoKnownBuild) {
    // No MZ or ZM, and no image: a megabyte of noise, nothing, text. The
    // screen opens on it as on TARN.EXE of no known build, after an eof line
    // for each of the build test's three reads of a short file and for the
    // read of block 0, where a file of no known build has its color block; a
    // save is refused with the reason, which --print and --check give too.
    const std::string eof4 = "eof reached\neof reached\neof reached\neof reached\n";
    // The first 512 bytes of the noise are zeroed, so chance cannot put an MZ or a boot sector's
    // signature there. At a megabyte that file is long enough for all the reads and gives no eof
    // line, while the empty file and the short text run out in each of the four.
    const struct {
        const char* commands;
        std::string eof;
    } cases[] = {
        {"head -c 1048576 /dev/urandom > d.img; dd if=/dev/zero of=d.img bs=512 count=1 conv=notrunc status=none", ""},
        {": > d.img", eof4},
        {"printf 'Tarn is a text editor\\n' > d.img", eof4},
    };
    // The refusal of a save has two parts, the reason and the line that says the changes were
    // kept. The runs below compare it through mask_kept, while the direct messages of --print and
    // --check are compared as they are.
    const std::string refused = std::string("TARN.EXE not saved: ") + kNeither + "\n" + fixtures::kKeptOnlyLine;
    const std::string label = "version unknown - ABORT NOW!!";
    for (const auto& c : cases) {
        ASSERT_EQ(make(c.commands), "") << c.commands;
        const auto before = image_bytes();
        // On the screen's path the eof lines and the refusal come on standard output and the error
        // stream stays empty. With --apply, further down, the same text is expected on the error
        // stream.
        const CliRun screen = cli({image()}, kBlueAndSave);
        EXPECT_EQ(screen.status, 1) << c.commands;
        EXPECT_EQ(fixtures::mask_kept(screen.out), c.eof + refused) << c.commands;
        EXPECT_EQ(screen.err, "") << c.commands;
        // Has to stop the test here, since the next line indexes the first screen the program
        // drew, and an empty list has none.
        ASSERT_FALSE(screen.reads.empty()) << c.commands;
        EXPECT_EQ(text_at(screen.reads[0], 23, 45, static_cast<int>(label.size())), label) << c.commands;
        for (const char* mode : {"--print", "--check"}) {
            const CliRun r = cli({mode, image()});
            EXPECT_EQ(r.status, 1) << mode << ", " << c.commands;
            EXPECT_EQ(r.out, "") << mode << ", " << c.commands;
            EXPECT_EQ(r.err, c.eof + "huemark: " + image() + ": " + kNeither + "\n") << mode << ", " << c.commands;
        }
        const CliRun apply = cli({"--apply", theme(), image()});
        EXPECT_EQ(apply.status, 1) << c.commands;
        EXPECT_EQ(fixtures::mask_kept(apply.err), c.eof + refused) << c.commands;
        EXPECT_EQ(image_bytes(), before) << c.commands;
    }
}

TEST_F(ImageRuns, AFileWithAnExecutablesSignatureIsReadAsTarnWhateverElseItHolds) {
    // MZ, or ZM as DOS also takes it: an executable, so an unknown build, not a file of another kind.
    for (const char* commands : {"printf MZ > d.img; truncate -s 1M d.img", "printf ZM > d.img; truncate -s 1M d.img",
                                 "head -c 1048576 /dev/urandom > d.img; printf MZ | dd of=d.img conv=notrunc status=none"}) {
        ASSERT_EQ(make(commands), "") << commands;
        const CliRun r = cli({"--print", image()});
        EXPECT_EQ(r.status, 1) << commands;
        EXPECT_EQ(r.err, "huemark: " + image() + ": the build of Tarn was not recognized\n") << commands;
    }
}

TEST_F(ImageRuns, SeveralFindsAreListedInTheFormToTypeAndOneIsNamed) {
    // The two copies differ in the case of their names, TARN.EXE and Tarn.exe, so the listing
    // shows whether the search ignores case and whether it reports a name as the image keeps it.
    // They are expected in the order in which their folders were made.
    ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/OLD; mcopy -i d.img t.exe ::/TARN/TARN.EXE;"
                   " mcopy -i d.img t.exe ::/OLD/Tarn.exe"),
              "");
    const auto before = image_bytes();
    const CliRun several = cli({"--print", image()});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err, "huemark: " + image() + ": several TARN.EXE in this image; name one of them:\n  huemark " +
                               image() + "::/TARN/TARN.EXE\n  huemark " + image() + "::/OLD/Tarn.exe\n");
    EXPECT_EQ(several.out, "");
    // Error messages repeat the image's name as it was typed, while the theme's first line, the
    // notice line and the history use the canonical path. The expected texts have to follow that
    // difference, which shows when the test's folder is reached through a symbolic link.
    const std::string canonical = std::filesystem::canonical(image()).string();
    // Another case, backslashes for slashes and a path without its leading slash all reach the
    // same file. The theme's heading is the same for the three, with the spelling found in the
    // image.
    for (const char* name : {"::/old/TARN.EXE", "::\\OLD\\tarn.exe", "::OLD/TARN.EXE"}) {
        const CliRun one = cli({"--print", image() + name});
        EXPECT_EQ(one.status, 0) << name << one.err;
        EXPECT_EQ(one.out.substr(0, one.out.find('\n')), "# Huemark theme of " + canonical + "::/OLD/Tarn.exe") << name;
    }
    // The screen names it so on its notice line, and the save writes there alone.
    const CliRun screen = cli({image() + "::/old/tarn.exe"}, kBlueAndSave);
    EXPECT_EQ(screen.status, 0) << screen.err;
    ASSERT_FALSE(screen.reads.empty());
    const std::string notice = preview::notice_line(canonical + "::/OLD/Tarn.exe");
    EXPECT_EQ(text_at(screen.reads[0], 24, 2, static_cast<int>(notice.size())), notice);
    auto expected = sampletarn::make(sampletarn::Options{1});
    // The keys changed the foreground of the first color to Blue, 1, and its background was
    // Magenta, 5, already, which makes 0x51. The expected file is a fresh sample with that one
    // byte changed, so a comparison of whole files shows any other byte the save might have
    // touched.
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    const diskimages::Kind floppy{"", "", "", 0, 0};
    EXPECT_EQ(diskimages::copy_out(dir_, floppy, "/OLD/TARN.EXE"), expected);
    // The other copy has to be equal to an untouched sample. Without this check a save that wrote
    // to both finds, or to the wrong one as well, could pass.
    EXPECT_EQ(diskimages::copy_out(dir_, floppy, "/TARN/TARN.EXE"), sampletarn::make(sampletarn::Options{1}));
    EXPECT_EQ(diskimages::one_block_changed(before, image_bytes()), "");
}

TEST_F(ImageRuns, APartitionNumberPicksAmongPartitionsThatHoldThePath) {
    const diskimages::Kind& disk = diskimages::kinds()[diskimages::kMbrDisk];
    ASSERT_EQ(diskimages::make(dir_, disk, 2), "");
    // mtools takes the partition as a byte offset after @@, hence the sector numbers times 512.
    // After these commands /DOS/TARN.EXE is in partitions 1 and 6. Partition 5 gets a TARN.EXE
    // too, but in its root, so it must not turn up among the files that match the path.
    ASSERT_EQ(diskimages::sh(dir_, "mcopy -i d.img@@" + std::to_string(36864 * 512) + " t.exe ::/TARN.EXE;"
                                   " mmd -i d.img@@" + std::to_string(2048 * 512) + " ::/DOS;"
                                   " mcopy -i d.img@@" + std::to_string(2048 * 512) + " t.exe ::/DOS/TARN.EXE"),
              "");
    const CliRun both = cli({"--print", image() + "::/DOS/TARN.EXE"});
    EXPECT_EQ(both.status, 1);
    // Each suggestion puts the partition's number between the two colons and the path, in the form
    // that can be typed back. The second of them, in lower case, is what the next run uses.
    EXPECT_EQ(both.err, "huemark: " + image() + "::/DOS/TARN.EXE: several files /DOS/TARN.EXE in this image;"
                        " name one of them:\n  huemark " + image() + "::1:/DOS/TARN.EXE\n  huemark " + image() +
                        "::6:/DOS/TARN.EXE\n");
    const auto before = image_bytes();
    const CliRun applied = cli({"--apply", theme(), image() + "::6:/dos/tarn.exe"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    // Build 2 was put on the disk, so the expected sample and the offset of its colors are those
    // of build 2. The byte is 0x51 again, as the theme asks for Blue on Magenta.
    auto expected = sampletarn::make(sampletarn::Options{2});
    expected[sampletarn::color_offset(2, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(dir_, disk, "/DOS/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::fsck(dir_, disk), "");
    EXPECT_EQ(diskimages::one_block_changed(before, image_bytes()), "");
    // A number without a partition behind it is refused by that number, before the path is of any
    // interest: the same path exists in two other partitions and is not offered.
    const CliRun absent = cli({"--print", image() + "::9:/DOS/TARN.EXE"});
    EXPECT_EQ(absent.err, "huemark: " + image() + "::9:/DOS/TARN.EXE: no FAT partition 9 in this image\n");
    EXPECT_EQ(absent.status, 1);
}

TEST_F(ImageRuns, ListingAFolderGivesItsNamesOneALineFoldersEndingInASlash) {
    // A floppy with names of spaces and mixed case, nested, and 8.3 names
    // that mtools keeps in capitals with Windows' marks for a lower-case name
    // or extension; then the same with a volume label, whose entry in the
    // root is no file.
    struct Case {
        // The first four forms name the same folder, and partition 1 stands for the whole of a
        // floppy without a partition table. "BIN/" alone in /tarn shows that the folder's own "."
        // and ".." entries are left out, while as parts of a typed path they are followed:
        // TARN/BIN/./../BIN ends in BIN.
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
        {"::/my folder/", "long name.txt\nbase.TXT\nEXT.txt\nboth.txt\n"},
    };
    for (const std::string label : {"", " -n MYDISK"}) {
        SCOPED_TRACE(label.empty() ? "no label" : "labelled MYDISK");
        // The label text brings its own leading space, so the empty one leaves the command as it
        // was. The three short names in the loop test the marks for lower case: one for the base,
        // one for the extension and both together, next to a true long name.
        ASSERT_EQ(make("mkfs.fat -C" + label + " d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN '::/My Folder';"
                       " mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE; mcopy -i d.img t.exe '::/My Folder/long name.txt';"
                       " mcopy -i d.img t.exe ::/README.TXT; for n in base.TXT EXT.txt both.txt;"
                       " do mcopy -i d.img t.exe \"::/My Folder/$n\"; done"),
                  "");
        if (!label.empty()) {
            // Byte 11 of a directory entry holds its attributes, and 0x08 is the volume label. The
            // check makes sure that there is such an entry to be left out; otherwise the labelled
            // pass would prove no more than the first.
            const auto bytes = image_bytes();
            EXPECT_EQ(bytes[entry_of(bytes, "MYDISK     ") + 11], 0x08) << "mkfs.fat put the label in the root";
        }
        for (const Case& c : cases) {
            const CliRun r = cli({"--ls", image() + c.inner});
            EXPECT_EQ(r.status, 0) << c.inner << ": " << r.err;
            EXPECT_EQ(r.out, c.out) << c.inner;
            EXPECT_EQ(r.err, "") << c.inner;
            EXPECT_TRUE(r.reads.empty()) << "no screen";
        }
    }
    // Taken after the loop, so what follows works on the labelled image. Each patched copy starts
    // from these bytes, and they are put back before the refusals are tried.
    const auto before = image_bytes();
    // A long name that would drive the terminal, or that holds half a
    // surrogate pair, gives way to its short name, as in messages: "My Folder"
    // with two other UTF-16 units for its "y ". The characters just outside
    // the surrogates, and whole pairs, are shown as they are.
    const struct {
        const char* what;
        char16_t y, blank;
        // Where a plain letter follows a hex escape the literal is split in two, since a hex
        // escape takes in all the hex digits after it and the F of "Folder" is one. A whole pair
        // is shown as one character: 0xD800 and 0xDC00 are U+10000, in UTF-8 F0 90 80 80. A lone
        // half has no such form, and the folder falls back to its short name MYFOLD~1.
        std::string shown;
    } units[] = {
        {"a C1 control", u'y', 0x9B, "MYFOLD~1"},
        {"a lone low surrogate, the first", u'y', 0xDC00, "MYFOLD~1"},
        {"a lone low surrogate, the last", u'y', 0xDFFF, "MYFOLD~1"},
        {"a lone high surrogate", u'y', 0xDBFF, "MYFOLD~1"},
        {"a pair the wrong way round", 0xDC00, 0xD800, "MYFOLD~1"},
        {"U+D7FF, just below the surrogates", u'y', 0xD7FF, "My\xED\x9F\xBF" "Folder"},
        {"U+E000, just past them", u'y', 0xE000, "My\xEE\x80\x80" "Folder"},
        {"the first pair, U+10000", 0xD800, 0xDC00, "M\xF0\x90\x80\x80" "Folder"},
        {"the last pair, U+10FFFF", 0xDBFF, 0xDFFF, "M\xF4\x8F\xBF\xBF" "Folder"},
    };
    for (const auto& u : units) {
        auto bytes = before;
        // Long names are stored as UTF-16 with the low byte first, and the first five characters
        // of a part lie together in its entry. These four therefore form one run of eight bytes
        // that a plain search finds. The short name's entry has no zeros between its letters and
        // does not match.
        const std::uint8_t blank[] = {'M', 0, 'y', 0, ' ', 0, 'F', 0};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(blank), std::end(blank));
        ASSERT_NE(at, bytes.end());
        // The units for "y" and the blank are overwritten in place, so the name keeps its length.
        // The checksum that ties a long name to its short one is worked out from the short name
        // alone, and so it still holds and the long name is not dropped for that reason.
        at[2] = static_cast<std::uint8_t>(u.y), at[3] = static_cast<std::uint8_t>(u.y >> 8);
        at[4] = static_cast<std::uint8_t>(u.blank), at[5] = static_cast<std::uint8_t>(u.blank >> 8);
        ASSERT_TRUE(sampletarn::write_file(image(), bytes));
        const CliRun r = cli({"--ls", image()});
        EXPECT_EQ(r.out, "TARN/\n" + u.shown + "/\nREADME.TXT\n") << u.what;
        EXPECT_EQ(r.err, "") << u.what;
    }
    ASSERT_TRUE(sampletarn::write_file(image(), before));

    // What is not a folder of the image, or not an image, says why and lists nothing.
    ASSERT_TRUE(sampletarn::write_file(path("TARN.EXE"), sampletarn::make(sampletarn::Options{1})));
    // A file as the last part is told from a missing name, with or without a slash after it. As
    // soon as something follows the file in the path, as in README.TXT/NONE, the answer is that
    // there is no such folder.
    const struct {
        std::string target, err;
    } refused[] = {
        {image() + "::/NONE", "no such folder in this image"},
        // A file is said to be one, where it once was "no such folder".
        {image() + "::/README.TXT", "a file, not a folder"},
        {image() + "::/tarn/bin/tarn.exe", "a file, not a folder"},
        {image() + "::/README.TXT/", "a file, not a folder"},
        {image() + "::/README.TXT/NONE", "no such folder in this image"},
        {image() + "::/TARN/NONE/BIN", "no such folder in this image"},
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
    // On a partitioned disk no path and an empty path list the partitions themselves, in the form
    // that can follow the two colons. A path without a number works as long as one partition holds
    // it. An empty partition gives status 0 and no output, which is not an error.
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
    // Gives partition 1 a DOS folder as well, so the path that was answered a moment ago now fits
    // two partitions. The empty folder is enough, as the listing does not ask what is in it.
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
        // Divides the path of the sample at its last slash: what comes before is appended to the
        // image's name and listed, what comes after is the name to look for in the output.
        const std::size_t slash = where.rfind('/');
        const CliRun r = cli({"--ls", image() + where.substr(0, slash)});
        EXPECT_EQ(r.status, 0) << kind.name << ": " << r.err;
        // A newline is put in front of the output so that the first line, too, is preceded by one.
        // The name can then be sought with a newline on both sides and matches a whole line, not
        // the end of a longer name.
        const std::string listed = "\n" + r.out;
        EXPECT_NE(listed.find("\n" + where.substr(slash + 1) + "\n"), std::string::npos) << kind.name << ": " << r.out;
    }
}

TEST_F(ImageRuns, ListingAnImageWithoutAFileSystemIsRefusedWithTheReason) {
    // An image that QEMU has to read and that is empty inside. The reason has to be the one the
    // other modes give, after the target as --ls received it.
    ASSERT_EQ(make("qemu-img create -q -f qcow2 d.img 10M"), "");
    const CliRun r = cli({"--ls", image() + "::/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "huemark: " + image() + "::/: a qcow2 image without a FAT file system or partition table\n");
}

TEST_F(ImageRuns, ListingReachesInsideAQcow2Image) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    // qemu-img cannot convert a file onto itself, so the result goes to another name and takes the
    // image's place afterwards. The && keeps the raw image from being replaced when the conversion
    // fails, and the failure then ends the test.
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
    // Makes sure that the save changed the image. Otherwise the comparison after the undo would
    // hold without anything having been undone.
    ASSERT_NE(image_bytes(), before);
    std::vector<themes::HistoryEntry> entries;
    ASSERT_EQ(themes::read_history(entries), "");
    // A save leaves two records, in this order: the entry with the file's name first, then the one
    // of kind Done. The count stops the test before the entries are indexed.
    ASSERT_EQ(entries.size(), 2u) << "the save, and the record that its block was written";
    EXPECT_EQ(entries[1].kind, themes::HistoryEntry::Done);
    EXPECT_EQ(entries[0].file, std::filesystem::canonical(image()).string() + "::/TARN.EXE");
    // The undo is given the image alone and has to find the file in it. The last comparison covers
    // the whole image, so file system structures around the file have to be as before too, not
    // just its color bytes.
    const CliRun undone = cli({"--undo", image()});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(image_bytes(), before);
}

TEST_F(ImageRuns, APictureIsNeverWrittenOverTheImageBeingRead) {
    // The image is the file read, whatever name reaches it: the picture is
    // refused before anything is opened for writing.
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    // The image gets a picture's extension, as do the links to it, so the names are ones a picture
    // could be written to. The hard link is the hardest to tell: its path has nothing in common
    // with the image's, and it is no symbolic link to be resolved, but it is the same file.
    ASSERT_EQ(diskimages::sh(dir_, "mv d.img disk.svg; ln disk.svg hard.html; ln -s disk.svg soft.svg"), "");
    const std::string disk = path("disk.svg");
    const auto before = scratch::read_file(disk);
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
        // The message names the picture's path as it was given, not the image's, because that
        // argument is the one to change.
        EXPECT_EQ(r.err, "huemark: " + c.picture + ": is the disk image being read; a picture goes to a file of its own\n")
            << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_TRUE(scratch::read_file(disk) == before) << c.what << ": the image was written";
    }
    // Any other file takes the picture of that image.
    const CliRun other = cli({"--picture", path("shot.svg"), disk});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(scratch::read_file(path("shot.svg")).at(0), '<');
    EXPECT_TRUE(scratch::read_file(disk) == before) << "the image was written";
}

// Where a FAT12 or FAT16 file system keeps its parts, from its boot sector.
struct Layout {
    // All of these but `fats` and `bits` are in bytes, the positions being counted from the start
    // of the image. The multi-byte numbers in the boot sector have their low byte first.
    std::size_t sector = 0, cluster = 0, fat = 0, fats = 0, fat_bytes = 0, root = 0, data = 0;
    int bits = 0;
    // The parts lie one after another, so each position is worked out from the ones before it and
    // the order of these lines matters. With 512-byte sectors, one reserved sector, two FATs of 9
    // sectors and 224 root entries, the FAT starts at 512, the root at 512 + 2 * 4608 = 9728 and
    // the data at 9728 + 224 * 32 = 16896.
    explicit Layout(const std::vector<std::uint8_t>& b) {
        sector = b[11] | b[12] << 8;
        cluster = sector * b[13];
        fat = sector * (b[14] | b[15] << 8);
        fats = b[16];
        fat_bytes = sector * (b[22] | b[23] << 8);
        root = fat + fats * fat_bytes;
        data = root + 32 * static_cast<std::size_t>(b[17] | b[18] << 8);
        // The 16-bit count of sectors is 0 when the number is kept in the wider field at 32. Three
        // bytes of that field are read, enough for counts below 16777216; the images made here
        // have 24576 sectors at most.
        const std::size_t total = b[19] | b[20] << 8 ? b[19] | b[20] << 8 : b[32] | b[33] << 8 | b[34] << 16;
        // The kind of FAT follows from the number of clusters alone: fewer than 4085 is FAT12. The
        // 12288 KiB image with 8 sectors per cluster has at most 3072 and so counts as FAT12.
        // FAT32 is not told apart here.
        bits = (total * sector - data) / cluster < 4085 ? 12 : 16;
    }
    // Clusters are numbered from 2, so cluster 2 is the first of the data area. A smaller number
    // would give a position before it.
    std::size_t at(unsigned c) const { return data + (c - 2) * cluster; }
    // Writes the entry into all copies of the FAT, so that they agree. For 16 bits an entry has
    // two bytes of its own; for 12 bits it shares one with its neighbour, whose half is kept.
    // Cluster 5 with 12 bits starts at offset 7, in the high half of that byte.
    void set_fat(std::vector<std::uint8_t>& b, unsigned c, unsigned value) const {
        for (std::size_t f = 0; f < fats; ++f) {
            std::uint8_t* p = &b[fat + f * fat_bytes + (bits == 12 ? c * 3 / 2 : c * 2)];
            if (bits == 16) {
                p[0] = static_cast<std::uint8_t>(value), p[1] = static_cast<std::uint8_t>(value >> 8);
            } else if (c % 2 == 0) {
                p[0] = static_cast<std::uint8_t>(value);
                p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
            } else {
                p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
                p[1] = static_cast<std::uint8_t>(value >> 4);
            }
        }
    }
};

// A directory entry: an 11-byte name, its attributes, first cluster and size.
void put_entry(std::vector<std::uint8_t>& b, std::size_t at, const std::string& name11, std::uint8_t attributes,
               unsigned cluster, unsigned size = 0) {
    // Copies exactly 11 bytes, so the name has to be padded to that length by the caller: "D0"
    // takes nine spaces, and the printf patterns add up to 1 + 7 + 3. Times and the high half of
    // the cluster are not touched, and in the zeroed space where these entries go they remain 0.
    std::memcpy(&b[at], name11.data(), 11);
    b[at + 11] = attributes;
    b[at + 26] = static_cast<std::uint8_t>(cluster), b[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i) b[at + 28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// mmd commands for `levels` folders, each in the last, named by `name(level)`,
// and TARN.EXE copied into the deepest.
std::string nested(int levels, const std::function<std::string(int)>& name) {
    // Each round lengthens the path and adds the whole of it to the list, so a parent precedes its
    // child: '::/D' '::/D/D' for two levels. mmd makes the folders in the order given, and a child
    // named first would have nowhere to go. The quotes carry long names through the shell.
    std::string path = "::", dirs;
    for (int i = 0; i < levels; ++i) {
        path += "/" + name(i);
        dirs += " '" + path + "'";
    }
    return "mkfs.fat -C d.img 1440; mmd -i d.img" + dirs + "; mcopy -i d.img t.exe '" + path + "/TARN.EXE'";
}

// Each bound is tried at its last allowed value, where TARN.EXE is still found, and one beyond it,
// where the search is refused. The pairs are built to pass the other bounds, so the one under test
// is the one that answers.
TEST_F(ImageRuns, TheSearchIsBoundedInDepthPathLengthAndEntries) {
    const std::string too_deep = "the image is damaged: folders nested too deep";
    const std::string too_many = "too many folders to search for TARN.EXE; name it as IMAGE::PATH";
    const std::string a254(254, 'a');
    // Folders of 65535 (or `last`) files each, four of them beside TARN.EXE in the root.
    const auto full_folders = [&](unsigned last) {
        // `last` is captured by value because the returned function runs long after this call has
        // ended. The entries add up to the bound exactly: 3 * 65535 + 65534 in the folders, four
        // for the folders themselves and one for TARN.EXE make 262144, and one more file makes
        // 262145.
        return [last](std::vector<std::uint8_t>& b) {
            const Layout l(b);
            // A first byte of 0 means that this entry and the rest of the directory are unused.
            // The new entries go there one after another, and as the root was zeroed by mkfs.fat,
            // the end mark remains behind them.
            std::size_t root_free = l.root;
            while (b[root_free] != 0) root_free += 32;
            for (unsigned d = 0; d < 4; ++d) {
                // 512 clusters of 4096 bytes hold 65536 entries of 32 bytes, one more than the
                // 65535 files. The last slot stays zero and ends the folder. Four such chains end
                // below cluster 2114, inside a volume of about 3000.
                const unsigned first = 2 + 64 + d * 512;  // past what mtools took
                for (unsigned c = first; c < first + 512; ++c) l.set_fat(b, c, c + 1 < first + 512 ? c + 1 : 0xFFF);
                put_entry(b, root_free + 32 * d, "D" + std::to_string(d) + "         ", 0x10, first);
                const unsigned files = d < 3 ? 65535 : last;
                for (unsigned f = 0; f < files; ++f) {
                    char name[32];
                    std::snprintf(name, sizeof name, "F%07uBIN", f % 10000000);
                    // The clusters of a chain follow one another, so the entries can be written as
                    // one array from the first on. The files are empty and own no cluster, so they
                    // add to the entries counted and to nothing else.
                    put_entry(b, l.at(first) + 32 * f, name, 0x20, 0);
                }
            }
        };
    };
    // Folder P's 1000 folders all share one chain of 1048 clusters, empty;
    // folder Q has a chain of `q` clusters: the search follows 63 (P's own)
    // + 1000 * 1048 + q of them.
    const auto shared_chains = [](unsigned q) {
        return [q](std::vector<std::uint8_t>& b) {
            const Layout l(b);
            std::size_t root_free = l.root;
            while (b[root_free] != 0) root_free += 32;
            const auto chain = [&](unsigned first, unsigned length) {
                for (unsigned c = first; c < first + length; ++c) l.set_fat(b, c, c + 1 < first + length ? c + 1 : 0xFFF);
            };
            // The three chains lie end to end from cluster 200, past the file that mcopy put at
            // the start. P needs 63 clusters because 1000 entries of 32 bytes are 32000 bytes,
            // 62.5 sectors. With 513 clusters for Q the sum is 63 + 1048000 + 513 = 1048576, the
            // most that is allowed, and with 514 it is one more.
            const unsigned shared = 200, p = shared + 1048, q_first = p + 63;
            chain(shared, 1048);
            chain(p, 63);
            chain(q_first, q);
            put_entry(b, root_free, "P          ", 0x10, p);
            put_entry(b, root_free + 32, "Q          ", 0x10, q_first);
            // Many folders that share one chain are no directory loop, since none of them leads
            // back to a folder above it. The cost of following them is what has to stop the
            // search: 1000 entries turn 1048 clusters into more than a million steps on a floppy.
            for (unsigned f = 0; f < 1000; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "D%07u   ", f % 10000000);
                put_entry(b, l.at(p) + 32 * f, name, 0x10, shared);
            }
        };
    };
    // Four names of 255 bytes with a slash each are 4 * 256 = 1024 bytes. For one more, the fourth
    // name is shortened to 254 and a fifth of one byte is added: 768 + 255 + 2 = 1025. Five levels
    // are far from the 64 allowed, so it is the length that refuses the second path, although the
    // message is the same.
    struct Case {
        const char* what;
        std::string commands;
        std::function<void(std::vector<std::uint8_t>&)> craft;
        std::string found;  // where TARN.EXE is found; "" when the search is refused
        std::string reason;
    } const cases[] = {
        {"1048576 clusters followed", "mkfs.fat -C d.img 1440; mcopy -i d.img t.exe ::/TARN.EXE", shared_chains(513),
         "/TARN.EXE", ""},
        {"1048577 clusters followed", "mkfs.fat -C d.img 1440; mcopy -i d.img t.exe ::/TARN.EXE", shared_chains(514),
         "", too_many},
        {"64 folders deep", nested(64, [](int) { return "D"; }), nullptr,
         [] { std::string p; for (int i = 0; i < 64; ++i) p += "/D"; return p; }() + "/TARN.EXE", ""},
        {"65 folders deep", nested(65, [](int) { return "D"; }), nullptr, "", too_deep},
        // Four names of 255 bytes, the longest a long name has.
        {"a folder path of 1024 bytes", nested(4, [&](int) { return a254 + "b"; }), nullptr,
         "/" + a254 + "b/" + a254 + "b/" + a254 + "b/" + a254 + "b/TARN.EXE", ""},
        {"a folder path of 1025 bytes",
         nested(5, [&](int i) { return i == 4 ? std::string("b") : a254.substr(0, i == 3 ? 253 : 254) + "b"; }),
         nullptr, "", too_deep},
        {"262144 entries", "mkfs.fat -C -F 12 -s 8 d.img 12288; mcopy -i d.img t.exe ::/TARN.EXE",
         full_folders(65534), "/TARN.EXE", ""},
        {"262145 entries", "mkfs.fat -C -F 12 -s 8 d.img 12288; mcopy -i d.img t.exe ::/TARN.EXE",
         full_folders(65535), "", too_many},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(make(c.commands), "") << c.what;
        // The rows made with folders from mmd have no function here, and calling an empty
        // std::function would throw.
        if (c.craft) {
            auto bytes = image_bytes();
            c.craft(bytes);
            ASSERT_TRUE(sampletarn::write_file(image(), bytes));
        }
        const auto before = image_bytes();
        const CliRun run = cli({"--print", image()});
        if (c.found.empty()) {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_EQ(run.err, "huemark: " + image() + ": " + c.reason + "\n") << c.what;
            EXPECT_EQ(run.out, "") << c.what;
        } else {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            // The theme's first line names the file that was read. It is compared as a whole, so
            // the search must have found the copy at the expected depth and spelled its path in
            // full.
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                      "# Huemark theme of " + std::filesystem::canonical(image()).string() + "::" + c.found)
                << c.what;
        }
        EXPECT_EQ(image_bytes(), before) << c.what;
    }
}

TEST_F(ImageRuns, FoldersTooDeepToSearchAreRefusedHavingReadLittle) {
    // 40000 levels are far beyond the 64 that the search allows, so a recursion or a list without
    // a limit would show here in time or memory.
    ASSERT_EQ(diskimages::make_deep_folders(dir_, 40000), "");
    const auto b = image_bytes();
    const std::vector<CliRun> runs = each_mode(image());
    for (std::size_t m = 0; m < runs.size(); ++m) {
        EXPECT_EQ(runs[m].status, 1) << kModes[m];
        EXPECT_EQ(runs[m].err, "huemark: " + image() + ": the image is damaged: folders nested too deep\n") << kModes[m];
        EXPECT_EQ(image_bytes(), b) << kModes[m];
    }
    // The search stopped at the bound, not at the bottom.
    flow::reset_all();
    // Opens the image directly, since the number of bytes read is not part of what the command
    // line prints. The folders fill at least a 512-byte sector each, about 20 million bytes for
    // all of them, so a total below 262144 means that the search turned back near the top.
    const colorblock::Opened opened = colorblock::open_tarn({colorblock::Where::File, image(), ""});
    EXPECT_EQ(opened.tarn, nullptr);
    EXPECT_LT(opened.refusal.image_bytes_read, 256u * 1024);
}

TEST_F(ImageRuns, AFat32RootDirectoryMayBeInTheLastClusterAndNoFurther) {
    // The root's one cluster moved to the volume's last (clusters + 1), in
    // both FATs and both boot sectors, and cleared where it was: fsck.fat
    // and mtools read it there.
    // One past it, it is outside the volume.
    const auto u32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    ASSERT_EQ(make("mkfs.fat -C -F 32 -s 1 d.img 40960; mcopy -i d.img t.exe ::/TARN.EXE"), "");
    auto b = image_bytes();
    // FAT32 has no fixed root area, so the data start right after the reserved sectors and the
    // FATs. The size of a FAT is read from the 32-bit field at 36.
    const std::size_t sector = b[11] | b[12] << 8, reserved = b[14] | b[15] << 8, fats = b[16];
    const std::size_t fat_bytes = u32(b, 36) * sector, data = reserved * sector + fats * fat_bytes;
    // Rounds down, as a remainder smaller than a cluster at the end of the volume cannot be used.
    // With numbering from 2 the last cluster is clusters + 1, not clusters, and that is the
    // difference the test is about.
    const std::uint32_t clusters = static_cast<std::uint32_t>((u32(b, 32) * sector - data) / (b[13] * sector));
    const std::uint32_t root = u32(b, 44), last = clusters + 1;
    ASSERT_EQ(root, 2u);
    const auto cluster_at = [&](std::uint32_t c) { return data + (c - 2) * b[13] * sector; };
    // The copy has to come before the old place is cleared. Clearing it makes sure that a reader
    // which still looks in cluster 2 finds an empty folder and not the right answer by accident.
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(cluster_at(root)), b[13] * sector,
                b.begin() + static_cast<std::ptrdiff_t>(cluster_at(last)));
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(cluster_at(root)), b[13] * sector, 0);
    for (std::size_t f = 0; f < fats; ++f) {
        const std::size_t fat = reserved * sector + f * fat_bytes;
        // If the root went on in a second cluster, moving the first alone would lose the rest. The
        // top four bits of a FAT32 entry are reserved and are masked out before the comparison
        // with the end marks.
        ASSERT_GE(u32(b, fat + 4 * root) & 0x0FFFFFFF, 0x0FFFFFF8u) << "the root is one cluster";
        // The new cluster ends its own chain and the old one becomes free, in every FAT, so the
        // copies agree. One cluster is taken and one given back, which leaves the volume's
        // recorded number of free clusters correct for fsck.fat.
        put32(b, fat + 4 * last, 0x0FFFFFFF);
        put32(b, fat + 4 * root, 0);
    }
    // Bytes 50 and 51 give the sector of the backup boot sector. The root's number is kept there
    // too, and fsck.fat reports a difference between the two.
    const std::size_t backup = (b[50] | b[51] << 8) * sector;
    const auto root_at = [&](std::uint32_t c) {
        put32(b, 44, c);
        put32(b, backup + 44, c);
        ASSERT_TRUE(sampletarn::write_file(image(), b));
    };
    root_at(last);
    // Two independent tools judge the altered volume first. If they did not accept it, a refusal
    // by the program would say nothing about the limit.
    EXPECT_EQ(diskimages::sh(dir_, "fsck.fat -n d.img"), "");
    EXPECT_EQ(diskimages::sh(dir_, "mdir -b -i d.img ::/ | grep -qx '::/TARN.EXE'"), "");
    const CliRun found = cli({"--print", image()});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out.substr(0, found.out.find('\n')),
              "# Huemark theme of " + std::filesystem::canonical(image()).string() + "::/TARN.EXE");
    // One cluster further changes the boot sectors alone. The root's number is now the first that
    // the volume does not have, and the reason names the root directory and not a cluster chain.
    root_at(last + 1);
    const CliRun outside = cli({"--print", image()});
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "huemark: " + image() + ": the image is damaged: its root directory is outside it\n");
}

TEST_F(ImageRuns, MoreClustersThanFat32CanNumberAreRefused) {
    // A FAT32 boot sector over a sparse file of room enough, one FAT, a root of one cluster.
    const auto craft = [&](std::uint32_t clusters) {
        std::vector<std::uint8_t> s(512, 0);
        // One FAT entry of four bytes for each cluster and for the two numbers that are not used,
        // in sectors of 512, with one sector added so that the division cannot leave it short.
        const std::uint32_t reserved = 32, fat_sectors = static_cast<std::uint32_t>((clusters + 2ull) * 4 / 512 + 1);
        const std::uint64_t total = reserved + fat_sectors + static_cast<std::uint64_t>(clusters);
        s[0] = 0xEB, s[1] = 0x58, s[2] = 0x90;
        s[11] = 0, s[12] = 2, s[13] = 1, s[14] = reserved, s[16] = 1, s[21] = 0xF8;
        for (int i = 0; i < 4; ++i) {
            s[32 + i] = static_cast<std::uint8_t>(total >> (8 * i));
            s[36 + i] = static_cast<std::uint8_t>(fat_sectors >> (8 * i));
        }
        s[44] = 2;
        std::memcpy(&s[82], "FAT32   ", 8);
        s[510] = 0x55, s[511] = 0xAA;
        const int fd = ::open(image().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // The entry for cluster 2 is at byte 8 of the FAT and ends the root's chain. The root's
        // own cluster is part of the sparse file and reads as zeros, an empty folder, so a volume
        // that is accepted answers that there is no TARN.EXE in it.
        const std::uint8_t end_of_chain[4] = {0xFF, 0xFF, 0xFF, 0x0F};
        const bool ok = fd >= 0 && ::pwrite(fd, s.data(), 512, 0) == 512 &&
                        ::pwrite(fd, end_of_chain, 4, reserved * 512 + 8) == 4 &&
                        ::ftruncate(fd, static_cast<off_t>(total * 512)) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    };
    // Numbering from 2 gives this volume 0x0FFFFFF6 as its highest cluster, just below 0x0FFFFFF7,
    // the mark for a bad one. With one cluster more the highest number would be that mark and
    // could not be told from it.
    ASSERT_TRUE(craft(0x0FFFFFF5));
    CliRun run = cli({"--print", image()});
    EXPECT_EQ(run.err, "huemark: " + image() + ": no TARN.EXE in this image\n");
    ASSERT_TRUE(craft(0x0FFFFFF6));
    run = cli({"--print", image()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "huemark: " + image() + ": the image is damaged: more clusters than FAT32 can number\n");
    // Takes the file away at once because of its great apparent length, which a tool that copies
    // or reads the folder would have to work through.
    std::filesystem::remove(image());
}

TEST_F(ImageRuns, LongNamesThatCouldDriveTheTerminalOrShellAreNeverShown) {
    // A folder's long name made by mtools, then given the characters mtools
    // will not write: each Q, Z and K of it in the long-name entries becomes
    // the case's character.
    struct Case {
        const char* what;
        char16_t q, z, k;
    } const cases[] = {
        {"a newline, slashes and colons forging a suggestion", u'\n', u'/', u':'},
        {"an escape sequence", 0x1B, u'[', u'J'},
        {"backslashes", u'\\', u'\\', u'\\'},
        {"a C1 control", 0x9B, 0x85, u'2'},
        {"half a surrogate pair", 0xD83D, u'x', u'y'},
    };
    // With the first case's characters the name reads as "Evil", a new line, "  huemark
    // /etc/shadow::/X". Printed as it stands it would look like another line of the list of
    // suggested commands, which is what the test has to rule out.
    const std::string folder = "EvilQ  huemark ZetcZshadowKKZX";
    const auto patch = [](std::vector<std::uint8_t>& b, const Case& c) {
        for (std::size_t at = 0; at + 32 <= b.size(); at += 32) {
            // The whole image is walked in steps of 32 bytes, the size of a directory entry, and
            // what is not part of a long name is passed over. Such a part has the attributes 0x0F,
            // a zero at byte 12 and a sequence number from 1 to 20 in the low bits of its first
            // byte; the flag on the last part lies above those bits.
            if (b[at + 11] != 0x0F || b[at + 12] != 0 || (b[at] & 0x1F) == 0 || (b[at] & 0x1F) > 20) continue;
            // These are the places of the thirteen UTF-16 characters in an entry, in three groups
            // because attributes, checksum and cluster lie between them. Replacing characters
            // leaves the checksum valid, as it covers the short name and not the long one.
            for (int ch : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
                const char16_t was = static_cast<char16_t>(b[at + ch] | b[at + ch + 1] << 8);
                const char16_t now = was == u'Q' ? c.q : was == u'Z' ? c.z : was == u'K' ? c.k : was;
                b[at + ch] = static_cast<std::uint8_t>(now), b[at + ch + 1] = static_cast<std::uint8_t>(now >> 8);
            }
        }
    };
    // The range is over unsigned char because isalnum takes values from 0 up, and a byte of 0x80
    // or more would be negative as a signed char. Blanks, quotes, backslashes and control
    // characters are among those that fail, so a name that passes is one word to the shell.
    const auto safe_word = [](const std::string& s) {
        for (unsigned char ch : s)
            if (!(std::isalnum(ch) || std::strchr("/._-~:", ch) != nullptr)) return false;
        return !s.empty();
    };
    for (const Case& c : cases) {
        for (const bool beside_one_in_the_root : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (beside_one_in_the_root ? ", two finds" : ", one find"));
            ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img '::/" + folder + "'; mcopy -i d.img t.exe '::/" +
                           folder + "/TARN.EXE'" + (beside_one_in_the_root ? "; mcopy -i d.img t.exe ::/TARN.EXE" : "")),
                      "");
            auto bytes = image_bytes();
            patch(bytes, c);
            // Makes sure that the patch found the long name. If it had changed nothing, the name
            // would still be harmless and the rest of the test would prove nothing.
            ASSERT_NE(bytes, image_bytes());
            ASSERT_TRUE(sampletarn::write_file(image(), bytes));
            const CliRun run = cli({"--print", image()});
            std::string found;  // where the folder's TARN.EXE is, as Huemark names it
            if (beside_one_in_the_root) {
                EXPECT_EQ(run.status, 1);
                const std::string lead = "huemark: " + image() + ": several TARN.EXE in this image; name one of them:\n";
                ASSERT_EQ(run.err.rfind(lead, 0), 0u) << run.err;
                const std::string list = run.err.substr(lead.size());
                const std::string in_root = "  huemark " + image() + "::/TARN.EXE\n";
                // Two finds are two lines. A newline from the folder's name that reached the
                // output would make a third, so this is the direct test for a forged suggestion.
                ASSERT_EQ(std::count(list.begin(), list.end(), '\n'), 2) << list;
                const std::size_t root_at = list.find(in_root);
                ASSERT_NE(root_at, std::string::npos) << list;
                // The order of the two lines is left open: the known line for the root is cut out
                // wherever it is, and what remains is the folder's. Its command in front and the
                // newline at the end are then taken off to leave the path.
                std::string other = list.substr(0, root_at) + list.substr(root_at + in_root.size());
                const std::string command = "  huemark " + image() + "::";
                ASSERT_EQ(other.rfind(command, 0), 0u) << other;
                found = other.substr(command.size(), other.size() - command.size() - 1);
                EXPECT_TRUE(safe_word(found)) << found;
            } else {
                EXPECT_EQ(run.status, 0) << run.err;
                const std::string lead = "# Huemark theme of " + std::filesystem::canonical(image()).string() + "::";
                const std::string first = run.out.substr(0, run.out.find('\n'));
                ASSERT_EQ(first.rfind(lead, 0), 0u) << first;
                found = first.substr(lead.size());
                EXPECT_TRUE(safe_word(found)) << found;
            }
            EXPECT_EQ(found.substr(found.size() - 9), "/TARN.EXE");
            // The name shown opens the file.
            const CliRun named = cli({"--print", image() + "::" + found});
            EXPECT_EQ(named.status, 0) << named.err;
            EXPECT_EQ(named.err, "");
        }
    }
}

TEST_F(ImageRuns, AFatFileSystemIsFoundInAPartitionOfAnyOtherType) {
    for (const char* type : {"83", "da", "0c"}) {
        SCOPED_TRACE(type);
        // The partition runs from sector 2048 to the end, and the FAT file system is put at its
        // start whatever the type says. The type 0x83 is refused in the test of other kinds, where
        // the partition is left empty, so it is the contents that decide here.
        ASSERT_EQ(make(std::string("truncate -s 10M d.img; printf 'label: dos\\n,,") + type +
                       "\\n' | sfdisk -q d.img; mkfs.fat --offset 2048 d.img 8192;"
                       " mcopy -i d.img@@1048576 t.exe ::/TARN.EXE"),
                  "");
        const CliRun run = cli({"--print", image()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                  "# Huemark theme of " + std::filesystem::canonical(image()).string() + "::/TARN.EXE");
    }
}

TEST_F(ImageRuns, AFolderInsideTheImageIsSearchedAsAFolderOnDiskIs) {
    ASSERT_EQ(make("mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/OLD ::/EMPTY;"
                   " mcopy -i d.img t.exe ::/TARN/Tarn.exe; mcopy -i d.img t.exe ::/TARN/OLD/TARN.EXE;"
                   " mcopy -i d.img t.exe ::/TARN.EXE"),
              "");
    const std::string canonical = std::filesystem::canonical(image()).string();
    struct Case {
        const char* named;
        std::string found;  // "" when none is
        std::string reason;
    } const cases[] = {
        {"::/TARN", "/TARN/Tarn.exe", ""},
        {"::/tarn/", "/TARN/Tarn.exe", ""},
        {"::\\TARN\\old", "/TARN/OLD/TARN.EXE", ""},
        {"::/", "/TARN.EXE", ""},
        {"::/EMPTY", "", "no TARN.EXE in that folder of the image"},
        {"::/NONE", "", "no such file in this image"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli({"--print", image() + c.named});
        if (c.found.empty()) {
            EXPECT_EQ(run.status, 1) << c.named;
            EXPECT_EQ(run.err, "huemark: " + image() + c.named + ": " + c.reason + "\n") << c.named;
        } else {
            EXPECT_EQ(run.status, 0) << c.named << ": " << run.err;
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "# Huemark theme of " + canonical + "::" + c.found)
                << c.named;
        }
    }
}

TEST_F(ImageRuns, ALongChainOfLogicalPartitionsIsNotCalledALoop) {
    // An extended partition from sector 2048 whose boot records, two sectors
    // apart, each hold a one-sector partition of type 0x83 and the next record.
    const auto chain = [&](int records, bool loop) {
        // The 64 sectors after the last record leave room for its one-sector partition, so nothing
        // named by the tables lies outside the file. All the partitions are zeros and hold no file
        // system.
        std::vector<std::uint8_t> b(static_cast<std::size_t>(2048 + 2 * records + 64) * 512, 0);
        const auto entry = [&](std::size_t at, std::uint8_t type, std::uint32_t start, std::uint32_t sectors) {
            // Fills the fields a reader needs: the type at byte 4, the first sector at 8 and the
            // number of sectors at 12, the last two with the low byte first. The older cylinder
            // and head numbers remain 0.
            b[at + 4] = type;
            for (int i = 0; i < 4; ++i) {
                b[at + 8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
                b[at + 12 + i] = static_cast<std::uint8_t>(sectors >> (8 * i));
            }
        };
        entry(446, 0x05, 2048, static_cast<std::uint32_t>(2 * records + 32));
        b[510] = 0x55, b[511] = 0xAA;
        for (int r = 0; r < records; ++r) {
            const std::size_t ebr = (2048 + 2 * static_cast<std::size_t>(r)) * 512;
            entry(ebr + 446, 0x83, 1, 1);
            const bool last = r + 1 == records;
            // The two entries of a boot record count from different places: the partition from its
            // own record, so 1 is the sector right after it, and the link from the start of the
            // extended partition. Record r is at 2 * r there, so the next is at 2 * (r + 1). For
            // the loop the last record leads to 2, the second record of the chain.
            if (!last || loop) entry(ebr + 462, 0x05, last ? 0 + 2 : static_cast<std::uint32_t>(2 * (r + 1)), 2);
            b[ebr + 510] = 0x55, b[ebr + 511] = 0xAA;
        }
        return sampletarn::write_file(image(), b);
    };
    // 128 records are read to the end and 129 are one too many. The loop has 40, well within that
    // number, so it has to be recognized as a loop and not by running into the limit, which would
    // give the other message.
    struct Case {
        int records;
        bool loop;
        std::string reason;
    } const cases[] = {
        {128, false, "no FAT partition in this image (partition types 0x05, 0x83)"},
        {129, false, "more than 128 logical partitions, which Huemark does not read"},
        {40, true, "the image is damaged: its chain of logical partitions loops"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(chain(c.records, c.loop));
        const CliRun run = cli({"--print", image()});
        EXPECT_EQ(run.status, 1) << c.records;
        EXPECT_EQ(run.err, "huemark: " + image() + ": " + c.reason + "\n") << c.records;
    }
}

TEST_F(ImageRuns, StartUpWarnsOnTheNoticeLineWhenAnotherProgramHasTheImage) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kSmallFloppy];
    ASSERT_EQ(diskimages::make(dir_, floppy, 1), "");
    const std::string img = image();
    // The descriptor is not closed, since the image counts as in use for as long as it is open.
    // The path is captured by value, so the function does not depend on the fixture.
    diskimages::Holder emulator([img] { return ::open(img.c_str(), O_RDWR) >= 0; });
    ASSERT_TRUE(emulator.held());
    const auto before = image_bytes();
    const CliRun run = cli({img}, kBlueAndSave);
    EXPECT_EQ(run.status, 1);
    // The save is refused while the image is held, and the changes are kept under the canonical
    // path of the file in the image. The message names the holder with the same text as the notice
    // line below.
    EXPECT_EQ(fixtures::mask_kept(run.out),
              "TARN.EXE not saved: the image is in use by " + emulator.named() + "\n" +
                  fixtures::kept_line(std::filesystem::canonical(img).string() + "::/TARN.EXE"));
    ASSERT_FALSE(run.reads.empty());
    const std::string notice = preview::notice_line(std::filesystem::canonical(img).string() + "::/TARN.EXE", emulator.named());
    // Checked on the expected text itself. The next comparison uses the same function that the
    // screen would, so without this one a notice that had lost its warning would still agree with
    // itself.
    EXPECT_NE(notice.find(" - IN USE by " + emulator.named()), std::string::npos);
    EXPECT_EQ(text_at(run.reads[0], 24, 2, static_cast<int>(notice.size())), notice);
    EXPECT_EQ(image_bytes(), before);
}

// A card mounted as Huemark starts (a fixture mount table names the loop
// device's number), or held by a target over it (a fixture sysfs): the foot
// line says what has it, and --print, --check and
// --picture warn that what was read may be stale, the kernel's cache of the
// mounted file system not written out yet. Looking takes nothing exclusive.
TEST_F(ImageRuns, ADeviceMountedOrHeldAtStartUpIsSaidToBeInUse) {
    // The test needs a real block device, which takes rights and a kernel module that not every
    // machine has. Without them it is skipped and does not fail.
    if (const std::string why = diskimages::loop_devices_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(diskimages::make(dir_, diskimages::kinds()[diskimages::kFloppy], 1), "");
    diskimages::LoopDevice loop(image());
    ASSERT_NE(loop.path(), "") << loop.why_not();
    {
        // No other test's losetup, which opens every loop device for a moment, is seen meanwhile.
        diskimages::LosetupHeldOff no_losetup;
        struct stat st {};
        ASSERT_EQ(::stat(loop.path().c_str(), &st), 0);
        // The mount table identifies a device by its major and minor number, so the fixture has to
        // use those of the loop device that was really attached.
        const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
        // Written in the form of /proc/self/mountinfo, where the third field is the device's
        // number and the fifth the mount point. The first row belongs to another device and must
        // not be taken for a match.
        std::ofstream(path("mountinfo")) << "26 32 0:24 / /proc rw - proc proc rw\n36 25 " << number
                                         << " / /media/cf rw,nosuid - vfat " << loop.path() << " rw\n";
        const std::string stale =
            ": the device is in use by the mount of " + loop.path() + " on /media/cf; what was read may be stale\n";
        mountinfo_ = path("mountinfo");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--print", loop.path()}, {"--check", loop.path()},
              {"--picture", path("p.svg"), loop.path()}}) {
            const CliRun run = cli(args);
            EXPECT_EQ(run.status, 0) << args[0] << run.err;
            EXPECT_EQ(run.err.rfind("huemark: ", 0), 0u) << args[0] << run.err;
            // Guards the subtraction in the next line: the sizes are unsigned, and a shorter text
            // would wrap around to a huge start for substr. The end of the line is compared
            // because its beginning differs with the arguments.
            ASSERT_GE(run.err.size(), stale.size()) << args[0] << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - stale.size()), stale) << args[0];
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args[0] << run.err;
        }
        // Leaves without saving, so the run ends with status 0 though the device is in use. The
        // warning at the start does not itself make a run fail.
        const CliRun screen = cli({loop.path()}, kExitNo);
        EXPECT_EQ(screen.status, 0);
        ASSERT_FALSE(screen.reads.empty());
        const std::string row = text_at(screen.reads[0], 24, 2, 79);
        EXPECT_NE(row.find("(block device) - IN USE by the mount of " + loop.path() + " on /media/cf"), std::string::npos)
            << row;
        // Not in the table: nothing said.
        std::ofstream(path("mountinfo")) << "26 32 0:24 / /proc rw - proc proc rw\n";
        // The table has the same path but no longer names the device, so the silence shows that
        // the warning comes from its contents, read anew in this run.
        const CliRun quiet = cli({"--print", loop.path()});
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err, "");
        // A device-mapper target over it, in a sysfs of our own.
        const std::string name = loop.path().substr(loop.path().rfind('/') + 1);
        std::filesystem::create_directories(path("sys/devices/" + name));
        std::filesystem::create_directories(path("sys/dev/block"));
        // The link is relative to sys/dev/block, so ../../devices leads to sys/devices, as in the
        // real tree. From the number the program gets to the device's name by it, then to the
        // holders of that name and to the target's own name in dm/name, which together give
        // "cfcard (dm-3)".
        std::filesystem::create_symlink("../../devices/" + name, path("sys/dev/block/" + number));
        std::filesystem::create_directories(path("sys/class/block/" + name + "/holders/dm-3"));
        std::filesystem::create_directories(path("sys/class/block/dm-3/dm"));
        std::ofstream(path("sys/class/block/dm-3/dm/name")) << "cfcard\n";
        sysfs_ = path("sys");
        // The mount table in use still has no row for the device, so what is reported here can
        // come from the holder alone.
        const CliRun held = cli({"--print", loop.path()});
        EXPECT_EQ(held.status, 0);
        const std::string by_target = ": the device is in use by cfcard (dm-3); what was read may be stale\n";
        ASSERT_GE(held.err.size(), by_target.size()) << held.err;
        EXPECT_EQ(held.err.substr(held.err.size() - by_target.size()), by_target);
        const CliRun held_screen = cli({loop.path()}, kExitNo);
        ASSERT_FALSE(held_screen.reads.empty());
        EXPECT_NE(text_at(held_screen.reads[0], 24, 2, 79).find(" - IN USE by cfcard (dm-3)"), std::string::npos)
            << text_at(held_screen.reads[0], 24, 2, 79);
    }
    // Comes after the inner block, when the hold on other losetup runs has ended, and is checked
    // so that a device left attached does not go unnoticed.
    ASSERT_EQ(loop.detach(), "");
}

}  // namespace
