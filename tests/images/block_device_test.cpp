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

#include "tests/support/loop_device.h"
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

}  // namespace
