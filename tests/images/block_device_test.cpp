// What holds a block device and how it is named, on fixture text and a
// sysfs and /dev laid out in a scratch folder; the device itself through a
// loop device where one can be made.
#include "images/block_device.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "images/disk_image.h"
#include "tests/support/disk_images.h"
#include "tests/support/loop_device.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::vector<images::DeviceName> kCard = {{"sdb", ::makedev(8, 16)}, {"sdb1", ::makedev(8, 17)}};

TEST(Mountinfo, NamesTheFirstMountOfTheDeviceOrAPartitionWithItsPointUnescaped) {
    const std::string table =
        "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
        "40 32 8:1 / /home rw - ext4 /dev/sda1 rw\n"
        "41 32 8:17 / /media/My\\040CF\\011card\\134x rw,nosuid - vfat /dev/sdb1 rw\n"
        "42 32 8:16 / /mnt/whole rw - vfat /dev/sdb rw\n";
    // A tab or any control in a mount point reaches no terminal.
    EXPECT_EQ(images::mounted_in(table, kCard), "/dev/sdb1 is mounted on /media/My CF?card\\x");
    EXPECT_EQ(images::mounted_in(table, {{"sda1", ::makedev(8, 1)}}), "/dev/sda1 is mounted on /home");
    // Another device, a line cut short, minor numbers that only begin alike, nothing at all.
    EXPECT_EQ(images::mounted_in("43 32 8:160 / /elsewhere rw - vfat /dev/sdk rw\n44 32 8:16\n", kCard), "");
    EXPECT_EQ(images::mounted_in("", kCard), "");
    // A backslash not followed by three octal digits stays as it is.
    EXPECT_EQ(images::mounted_in("45 32 8:16 / /a\\9b\\04 rw - vfat /dev/sdb rw\n", kCard),
              "/dev/sdb is mounted on /a\\9b\\04");
}

class Sysfs : public scratch::Folder {
protected:
    Sysfs() : Folder("sysfs") {}
    void put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name)) << text;
    }
};

TEST_F(Sysfs, AHolderIsNamedByItsDeviceMapperNameOrItsOwn) {
    std::filesystem::create_directories(path("class/block/sdb/holders"));
    std::filesystem::create_directories(path("class/block/sdb1/holders/dm-0"));
    put("class/block/dm-0/dm/name", "cf\033[2Jcard\n");
    EXPECT_EQ(images::held_in(dir_, kCard), "/dev/sdb1 is held by cf?[2Jcard (dm-0)");
    std::filesystem::create_directories(path("class/block/sdb/holders/md0"));
    EXPECT_EQ(images::held_in(dir_, kCard), "/dev/sdb is held by md0");
    EXPECT_EQ(images::held_in(dir_, {{"sdc", ::makedev(8, 32)}}), "");
}

TEST_F(Sysfs, ADiskHasItsPartitionsAndAPartitionItselfAlone) {
    put("devices/sdb/dev", "8:16\n");
    put("devices/sdb/sdb1/partition", "1\n");
    put("devices/sdb/sdb1/dev", "8:17\n");
    put("devices/sdb/sdb2/partition", "2\n");
    put("devices/sdb/sdb2/dev", "259:3\n");
    std::filesystem::create_directories(path("devices/sdb/queue"));
    std::filesystem::create_directories(path("dev/block"));
    std::filesystem::create_symlink("../../devices/sdb", path("dev/block/8:16"));
    std::filesystem::create_symlink("../../devices/sdb/sdb1", path("dev/block/8:17"));
    const auto disk = images::device_and_partitions(dir_, ::makedev(8, 16));
    ASSERT_EQ(disk.size(), 3u);
    EXPECT_EQ(disk[0].name, "sdb");
    EXPECT_EQ(disk[1].name, "sdb1");
    EXPECT_EQ(disk[1].number, ::makedev(8, 17));
    EXPECT_EQ(disk[2].number, ::makedev(259, 3));
    const auto partition = images::device_and_partitions(dir_, ::makedev(8, 17));
    ASSERT_EQ(partition.size(), 1u);
    EXPECT_EQ(partition[0].name, "sdb1");
    // One sysfs does not know: by its number alone, which a mount names as such.
    const auto unknown = images::device_and_partitions(dir_, ::makedev(8, 99));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(images::mounted_in("50 1 8:99 / /m rw - vfat x rw\n", unknown), "the device 8:99 is mounted on /m");
}

// Who has a card as it is opened, from a fixture sysfs and mount table: its
// mount (of it or a partition) first, a target over it next, the same the
// save's refusal finds, named as a program holding an image is.
TEST_F(Sysfs, WhoHasTheDeviceIsItsMountElseItsHolderElseNoOne) {
    put("devices/sdb/dev", "8:16\n");
    put("devices/sdb/sdb1/partition", "1\n");
    put("devices/sdb/sdb1/dev", "8:17\n");
    std::filesystem::create_directories(path("dev/block"));
    std::filesystem::create_symlink("../../devices/sdb", path("dev/block/8:16"));
    std::filesystem::create_symlink("../../devices/sdb/sdb1", path("dev/block/8:17"));
    std::filesystem::create_directories(path("class/block/sdb/holders/dm-0"));
    put("class/block/dm-0/dm/name", "cfcard\n");
    put("mountinfo", "41 32 8:17 / /media/My\\040CF rw,nosuid - vfat /dev/sdb1 rw\n");
    images::HolderSources from{path("mountinfo"), dir_};
    EXPECT_EQ(images::device_holder(::makedev(8, 16), from), "the mount of /dev/sdb1 on /media/My CF");
    EXPECT_EQ(images::exclusive_holder(::makedev(8, 16), from), "/dev/sdb1 is mounted on /media/My CF");
    // The partition alone is not what the target is over.
    EXPECT_EQ(images::device_holder(::makedev(8, 17), from), "the mount of /dev/sdb1 on /media/My CF");
    put("mountinfo", "40 32 8:1 / /home rw - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(images::device_holder(::makedev(8, 16), from), "cfcard (dm-0)");
    EXPECT_EQ(images::exclusive_holder(::makedev(8, 16), from), "/dev/sdb is held by cfcard (dm-0)");
    EXPECT_EQ(images::device_holder(::makedev(8, 17), from), "");
    // No mount table to read: what sysfs says alone.
    from.mountinfo = path("none");
    EXPECT_EQ(images::device_holder(::makedev(8, 16), from), "cfcard (dm-0)");
}

TEST(Permission, SaysWhoseTheDeviceIsAndWhatToDo) {
    struct stat st {};
    st.st_mode = S_IFBLK | 0660;
    st.st_uid = 0;
    st.st_gid = 6;
    const std::string group = ::getgrgid(6) != nullptr ? ::getgrgid(6)->gr_name : "6";
    EXPECT_EQ(images::permission_reason(st), "permission denied: the device belongs to root, group " + group +
                                                 ", mode 0660; run it with sudo, or join the group " + group);
    // A group that may not write it, or root's own, is no way in.
    st.st_mode = S_IFBLK | 0640;
    EXPECT_EQ(images::permission_reason(st).find("join"), std::string::npos);
    st.st_mode = S_IFBLK | 0660;
    st.st_gid = 0;
    EXPECT_EQ(images::permission_reason(st),
              "permission denied: the device belongs to root, group root, mode 0660; run it with sudo");
}

class Loop : public scratch::Folder {
protected:
    Loop() : Folder("loop") {}
    void SetUp() override {
        if (const std::string why = diskimages::loop_devices_unavailable(); !why.empty()) GTEST_SKIP() << why;
        Folder::SetUp();
    }
};

TEST_F(Loop, TheKernelGivesTheSizeAndTheSectorAndTheStableNameIsALinkThatLeadsThere) {
    ASSERT_EQ(::truncate((std::ofstream(path("d.img")), path("d.img")).c_str(), 1 << 20), 0);
    diskimages::LoopDevice loop(path("d.img"), "-r --sector-size 4096");
    ASSERT_NE(loop.path(), "") << loop.why_not();
    const int fd = ::open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    images::DeviceFacts facts;
    ASSERT_TRUE(images::device_facts(fd, facts));
    EXPECT_EQ(facts.bytes, 1u << 20);
    EXPECT_EQ(facts.sector, 4096u);
    EXPECT_TRUE(facts.read_only);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    std::uint64_t bytes = 0;
    std::uint32_t sector = 0;
    EXPECT_TRUE(images::disk_bytes(fd, st, bytes, sector));
    EXPECT_EQ(bytes, 1u << 20);
    EXPECT_EQ(sector, 4096u);
    ::close(fd);

    // A /dev of our own: by-id first, by-path next, a link elsewhere not at all.
    std::filesystem::create_directories(path("dev/disk/by-id"));
    std::filesystem::create_directories(path("dev/disk/by-path"));
    std::filesystem::create_symlink("/dev/null", path("dev/disk/by-id/aaa-not-it"));
    std::filesystem::create_symlink(loop.path(), path("dev/disk/by-path/pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0"));
    EXPECT_EQ(images::stable_name(path("dev"), "/sys", st.st_rdev, "given"),
              path("dev/disk/by-path/pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0"));
    std::filesystem::create_symlink(loop.path(), path("dev/disk/by-id/usb-Generic_CF_Card-0:0"));
    EXPECT_EQ(images::stable_name(path("dev"), "/sys", st.st_rdev, "given"),
              path("dev/disk/by-id/usb-Generic_CF_Card-0:0"));
    // No link at all: the kernel's name for it, where /dev has it; else the name given.
    EXPECT_EQ(images::stable_name(path("none"), "/sys", st.st_rdev, "given"), "given");
    EXPECT_EQ(images::stable_name("/dev", "/sys", st.st_rdev, "given").rfind("/dev/", 0), 0u);
}

// The reader's reasons on a disk the tools made in a file, read as an image
// and as a device: an image's wording stays as it is, a device's names the device.
class Reasons : public scratch::Folder {
protected:
    Reasons() : Folder("reasons") {}
    // The reason the disk d.img is refused for at `inner`, listed (--ls) or opened.
    std::string reason(const std::string& inner, bool device, bool listed = false) {
        const int fd = ::open(path("d.img").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return "not opened";
        struct stat st {};
        ::fstat(fd, &st);
        const images::DiskKind kind{512, device};
        std::string why = "not refused";
        try {
            if (listed) images::list_folder(fd, static_cast<std::uint64_t>(st.st_size), "d.img", inner, {}, kind);
            else images::open_image(fd, static_cast<std::uint64_t>(st.st_size), "d.img", inner, true, {}, kind);
        } catch (const images::Refused& refused) {
            why = refused.reason;
        }
        ::close(fd);
        return why;
    }
};

TEST_F(Reasons, OnADeviceNameTheDeviceWhereAnImagesNameTheImage) {
    const std::string fat16 = "truncate -s 10M d.img; printf 'label: dos\\n,,6\\n' | sfdisk -q d.img;"
                              " mkfs.fat --offset 2048 d.img 4096";
    struct Case {
        const char* what;
        std::string make;
        const char* inner;
        bool listed;
        const char* image;
        const char* device;
    } const cases[] = {
        {"an empty FAT volume", "mkfs.fat -C d.img 1440", "", false, "no TARN.EXE in this image",
         "no TARN.EXE on this device"},
        {"no FAT partition", "truncate -s 10M d.img; printf 'label: dos\\n,,83\\n' | sfdisk -q d.img", "", false,
         "no FAT partition in this image (partition types 0x83)",
         "no FAT partition on this device (partition types 0x83)"},
        {"several TARN.EXE",
         "mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/OLD; mcopy -i d.img t.exe ::/TARN/TARN.EXE;"
         " mcopy -i d.img t.exe ::/OLD/Tarn.exe",
         "", false, "several TARN.EXE in this image", "several TARN.EXE on this device"},
        {"a damaged volume", "mkfs.fat -C d.img 1440; printf '\\003' | dd of=d.img bs=1 seek=13 conv=notrunc status=none",
         "", false, "the image is damaged: sectors per cluster is 3",
         "the data on the device is damaged: sectors per cluster is 3"},
        {"a damaged partition",
         fat16 + "; printf '\\003' | dd of=d.img bs=1 seek=$((2048 * 512 + 13)) conv=notrunc status=none", "", false,
         "the image is damaged: partition 1: sectors per cluster is 3",
         "the data on the device is damaged: partition 1: sectors per cluster is 3"},
        {"a partition past the end", fat16 + "; truncate -s 5M d.img", "", false,
         "the image is damaged: partition 1 goes past the end of the image (truncated?)",
         "the data on the device is damaged: partition 1 goes past the end of the device"},
        {"a partition not there", "mkfs.fat -C d.img 1440", "3:/TARN.EXE", false, "no FAT partition 3 in this image",
         "no FAT partition 3 on this device"},
        {"a file not there", "mkfs.fat -C d.img 1440", "/TARN/TARN.EXE", false, "no such file in this image",
         "no such file on this device"},
        {"no disk at all", "truncate -s 1M d.img", "/TARN.EXE", false,
         "not a disk image that Huemark reads (FAT, MBR or fixed VHD)",
         "no FAT file system or MBR partition table on this device"},
        {"a folder not there", "mkfs.fat -C d.img 1440", "/NOPE", true, "no such folder in this image",
         "no such folder on this device"},
        {"a damaged volume listed",
         "mkfs.fat -C d.img 1440; printf '\\003' | dd of=d.img bs=1 seek=13 conv=notrunc status=none", "/", true,
         "the image is damaged: sectors per cluster is 3", "the data on the device is damaged: sectors per cluster is 3"},
    };
    ASSERT_TRUE(sampletarn::write_file(path("t.exe"), sampletarn::make(sampletarn::Options{1})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path("d.img").c_str());
        ASSERT_EQ(diskimages::sh(dir_, c.make), "");
        EXPECT_EQ(reason(c.inner, false, c.listed), c.image);
        EXPECT_EQ(reason(c.inner, true, c.listed), c.device);
    }
}

}  // namespace
