// A block device as a disk: a CF or SD card in a reader, a USB stick, a
// disk, a loop device, or one partition of any of them. What the kernel says
// of it (its size, its logical sector, whether it is read-only), what holds
// it (a mount of it or of a partition, a device-mapper target over it), the
// stable name udev gives it, and why a user may not open it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace images {

// What the kernel says of the device open on `fd`; false with errno set
// when it will not say.
struct DeviceFacts {
    std::uint64_t bytes = 0;
    std::uint32_t sector = 512;  // its logical sector: the least it writes
    bool read_only = false;      // the ro flag, or a card's write-protect switch
};
bool device_facts(int fd, DeviceFacts& facts);

// The size of the disk open on `fd`, stat as `st`, and the sector its
// partition table counts in: a regular file's length and 512, a block
// device's what the kernel says. False for anything else.
bool disk_bytes(int fd, const struct stat& st, std::uint64_t& bytes, std::uint32_t& sector);

// A device as sysfs names it: "sdb", "sdb1", "loop0p1", and its number.
struct DeviceName {
    std::string name;
    dev_t number = 0;
};
// The device of number `whole` and its partitions, from the sysfs folder
// `sys` ("/sys" on a running system); the device alone when it has none or
// sysfs does not know it ("" as its name then).
std::vector<DeviceName> device_and_partitions(const std::string& sys, dev_t whole);

// The first of `devices` mounted, as /proc/self/mountinfo's text has it:
// "/dev/sdb1 is mounted on /media/cf" (the mount point unescaped, its
// controls shown as '?' as names are), or "".
std::string mounted_in(const std::string& mountinfo, const std::vector<DeviceName>& devices);
// The first holder of any of `devices` in sysfs (`sys`/class/block/NAME/holders):
// a device-mapper target by its name ("/dev/sdb is held by cfcard (dm-0)"), or "".
std::string held_in(const std::string& sys, const std::vector<DeviceName>& devices);

// Where a device's holders are looked for: the mount table's file and the
// sysfs folder; a test gives fixtures of its own.
struct HolderSources {
    std::string mountinfo = "/proc/self/mountinfo";
    std::string sys = "/sys";
};
// Why the kernel would not let the device `number` be opened exclusively:
// a mount, a holder, else "". Only reads: nothing is opened exclusively.
std::string exclusive_holder(dev_t number, const HolderSources& from = {});
// The same, named as a program that holds an image is, to follow "in use
// by": "the mount of /dev/sdb1 on /media/cf", "cfcard (dm-0)"; "" for none.
std::string device_holder(dev_t number, const HolderSources& from = {});

// A name of the device `number` that stays the same when it moves to
// another port: the first link in /dev/disk/by-id that leads to it, else
// in /dev/disk/by-path, else /dev/NAME as the kernel names it; `given` when
// none leads there. `dev` is "/dev" on a running system, `sys` "/sys".
std::string stable_name(const std::string& dev, const std::string& sys, dev_t number, const std::string& given);

// "permission denied: the device belongs to root, group disk, mode 0660;
// run it with sudo, or join the group disk", of the node `st` is.
std::string permission_reason(const struct stat& st);

}  // namespace images
