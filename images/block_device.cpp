// A block device as a disk: the kernel's word on it through ioctls, and
// what holds it through /proc/self/mountinfo and sysfs. Reached only for a
// path that names a device: laid out with the code a run seldom calls.
#include "images/block_device.h"
#include "images/messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/files.h"
#include "base/text.h"

namespace images {
namespace {

// A small file whole (sysfs and mountinfo), "" when it cannot be read; a
// mount table of millions of bytes is cut at 4 MiB.
std::string read_text(const std::string& path) {
    const int fd = files::open_regular(AT_FDCWD, path.c_str(), O_RDONLY).fd;
    // A file that cannot be opened reads as an empty one, so a missing sysfs attribute simply has
    // nothing to say to the callers.
    if (fd < 0) return "";
    std::string text;
    files::read_up_to(fd, 1u << 22, text);
    ::close(fd);
    return text;
}

// Without a newline, find gives npos and substr takes the whole text; an empty text gives an empty
// line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The names in a folder, sorted because readdir promises no order and callers take the first that
// fits. Skipping names that begin with a dot drops "." and ".." too; a folder that cannot be
// opened counts as empty.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// "8:17" as sysfs and mountinfo write a device's number.
bool parse_number(const std::string& text, dev_t& number) {
    unsigned major_number = 0, minor_number = 0;
    char rest = 0;
    // The %c catches what follows the minor number: "8:17" converts two values and leaves `rest`
    // at 0, "8:17\n" leaves a newline, and "8:17x" is turned down by the next test. `number` is
    // set only on success.
    if (std::sscanf(text.c_str(), "%u:%u%c", &major_number, &minor_number, &rest) < 2) return false;
    if (rest != 0 && rest != '\n') return false;
    number = ::makedev(major_number, minor_number);
    return true;
}

std::string number_text(dev_t number) {
    return std::to_string(::major(number)) + ":" + std::to_string(::minor(number));
}

// The kernel's escapes of a mount point: \040 a space, \011 a tab, \012 a
// newline, \134 a backslash.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // In "/media/my\040card" the digits "040" are octal for 32, a space; i then skips them and
        // the loop goes on at the 'c'. A backslash without three octal digits after it is copied
        // as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            const auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (std::all_of(digits.begin(), digits.end(), octal)) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The name is empty when sysfs did not know the device; its number is then all there is to show.
std::string shown_device(const DeviceName& device) {
    return device.name.empty() ? said(Msg::DeviceNumbered, {number_text(device.number)}) : "/dev/" + text::shown(device.name);
}

}  // namespace

bool device_facts(int fd, DeviceFacts& facts) {
    std::uint64_t bytes = 0;
    // The kernel fills a 64-bit count for the size but plain ints for the sector and the flag, so
    // these types must stay as they are.
    int sector = 0, read_only = 0;
    // The answers go into locals first: when one ioctl fails, the rest are not tried, `facts`
    // keeps what it had, and errno is that of the failure.
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd, BLKSSZGET, &sector) != 0 ||
        ::ioctl(fd, BLKROGET, &read_only) != 0)
        return false;
    facts.bytes = bytes;
    facts.sector = sector >= 512 ? static_cast<std::uint32_t>(sector) : 512;
    facts.read_only = read_only != 0;
    return true;
}

bool disk_bytes(int fd, const struct stat& st, std::uint64_t& bytes, std::uint32_t& sector) {
    if (S_ISREG(st.st_mode)) {
        bytes = static_cast<std::uint64_t>(st.st_size);
        sector = 512;
        return true;
    }
    DeviceFacts facts;
    // The type is tested before the ioctls, so they are sent to block devices only. On false,
    // `bytes` and `sector` are left untouched.
    if (!S_ISBLK(st.st_mode) || !device_facts(fd, facts)) return false;
    bytes = facts.bytes;
    sector = facts.sector;
    return true;
}

std::vector<DeviceName> device_and_partitions(const std::string& sys, dev_t whole) {
    const std::string folder = sys + "/dev/block/" + number_text(whole);
    // The entry dev/block/8:16 is a link; resolved, its path ends in the kernel's name, such as
    // sdb, and the partitions are folders inside it.
    char* real = ::realpath(folder.c_str(), nullptr);
    std::vector<DeviceName> found;
    // Nameless, the device can still be matched by number in mount_of, while holder_of has to skip
    // it.
    if (real == nullptr) return {DeviceName{"", whole}};
    const std::string path = real;
    std::free(real);
    found.push_back({path.substr(path.rfind('/') + 1), whole});
    // A partition has none of its own.
    if (::access((path + "/partition").c_str(), F_OK) == 0) return found;
    // Only a subfolder with a `partition` file is a partition; the disk has others, such as
    // `queue`. The whole disk stays first in the list, its partitions follow by name.
    for (const std::string& name : entries(path)) {
        dev_t number = 0;
        if (::access((path + "/" + name + "/partition").c_str(), F_OK) == 0 &&
            parse_number(first_line(read_text(path + "/" + name + "/dev")), number))
            found.push_back({name, number});
    }
    return found;
}

namespace {

// What holds one of `devices`: the device as shown and the mount point or holder's name.
struct Hold {
    // One made by default, with `device` empty, means that nothing was found.
    std::string device, by;
    explicit operator bool() const { return !device.empty(); }
};

// Goes by the order of the mount table, not of `devices`: the first line whose number matches one
// of them wins.
Hold mount_of(const std::string& mountinfo, const std::vector<DeviceName>& devices) {
    // Split by hand: the streams would link the C++ runtime's locale machinery
    // into the program, some 800 KiB, for a few fields.
    const std::string_view all = mountinfo;
    for (std::size_t start = 0; start < all.size();) {
        // The min turns npos into the end of the text, so a last line without a newline is read
        // too and the loop then ends.
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS ...
        std::string_view fields[5];
        std::size_t count = 0;
        // From "36 35 8:17 / /media/cf rw" this takes "8:17" as fields[2] and "/media/cf" as
        // fields[4]; the rest of the line is not needed. Runs of blanks count as one separator.
        for (std::size_t at = 0; count < 5;) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string_view::npos) break;
            const std::size_t stop = std::min(line.find_first_of(" \t", at), line.size());
            fields[count++] = line.substr(at, stop - at);
            at = stop;
        }
        if (count < 5) continue;
        dev_t number = 0;
        if (!parse_number(std::string(fields[2]), number)) continue;
        // The mount point is unescaped before text::shown sees it, so a newline written as \012 is
        // a real control character by then and is shown as one.
        for (const DeviceName& device : devices)
            if (device.number == number) return {shown_device(device), text::shown(unescaped(std::string(fields[4])))};
    }
    return {};
}

Hold holder_of(const std::string& sys, const std::vector<DeviceName>& devices) {
    for (const DeviceName& device : devices) {
        if (device.name.empty()) continue;
        // Returns on its first pass: the answer is the holder first by name of the first device
        // that has one.
        for (const std::string& holder : entries(sys + "/class/block/" + device.name + "/holders")) {
            // Only a device-mapper holder has dm/name: dm-0 mapped as cfcard becomes "cfcard
            // (dm-0)", while another kind, such as md0, keeps its kernel name.
            const std::string mapped = first_line(read_text(sys + "/class/block/" + holder + "/dm/name"));
            return {shown_device(device), text::shown(mapped.empty() ? holder : mapped + " (" + holder + ")")};
        }
    }
    return {};
}

}  // namespace

std::string mounted_in(const std::string& mountinfo, const std::vector<DeviceName>& devices) {
    const Hold mount = mount_of(mountinfo, devices);
    return mount ? said(Msg::MountedOn, {mount.device, mount.by}) : "";
}

std::string held_in(const std::string& sys, const std::vector<DeviceName>& devices) {
    const Hold holder = holder_of(sys, devices);
    return holder ? said(Msg::HeldBy, {holder.device, holder.by}) : "";
}

std::string exclusive_holder(dev_t number, const HolderSources& from) {
    const std::vector<DeviceName> devices = device_and_partitions(from.sys, number);
    const std::string mount = mounted_in(read_text(from.mountinfo), devices);
    // Holders are looked for only when neither the disk nor a partition of it is mounted.
    return mount.empty() ? held_in(from.sys, devices) : mount;
}

std::string device_holder(dev_t number, const HolderSources& from) {
    const std::vector<DeviceName> devices = device_and_partitions(from.sys, number);
    if (const Hold mount = mount_of(read_text(from.mountinfo), devices)) return said(Msg::MountOf, {mount.device, mount.by});
    // With no holder, `by` is empty, which is the "" promised for none.
    return holder_of(from.sys, devices).by;
}

std::string stable_name(const std::string& dev, const std::string& sys, dev_t number, const std::string& given) {
    // stat follows the link, and the number of the node it reaches is compared, so a link left
    // dangling or leading to another device is passed over.
    const auto leads_there = [&](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == number;
    };
    // by-id is gone through completely before by-path, each in sorted order, so the same links
    // give the same name on every run.
    for (const char* folder : {"/disk/by-id", "/disk/by-path"})
        for (const std::string& name : entries(dev + folder))
            if (leads_there(dev + folder + "/" + name)) return dev + folder + "/" + name;
    // The kernel's own name, which udev and devtmpfs give the node.
    const std::string uevent = read_text(sys + "/dev/block/" + number_text(number) + "/uevent");
    const std::size_t at = uevent.find("DEVNAME=");
    if (at != std::string::npos) {
        // The 8 is the length of "DEVNAME=": from a line "DEVNAME=sdb1" this makes "/dev/sdb1"
        // when `dev` is "/dev". The node is checked like the links before it is believed.
        const std::string node = dev + "/" + first_line(uevent.substr(at + 8));
        if (leads_there(node)) return node;
    }
    return given;
}

std::string permission_reason(const struct stat& st) {
    const passwd* owner = ::getpwuid(st.st_uid);
    const group* members = ::getgrgid(st.st_gid);
    // An owner or group without an entry in the user database is shown by its number.
    const std::string owner_name = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
    const std::string group_name = members != nullptr ? members->gr_name : std::to_string(st.st_gid);
    char mode[8];
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
    // device node of mode 060660 is shown as "0660".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::string reason = said(Msg::PermissionDenied, {owner_name, group_name, mode});
    // Joining a group helps only where the group may read and write it.
    if ((st.st_mode & 0060) == 0060 && st.st_gid != 0) reason = said(Msg::JoinTheGroup, {reason, group_name});
    return reason;
}

}  // namespace images
