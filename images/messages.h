// The reasons disk images are refused for, as their table (base/messages.h):
// the code gives them from here alone. The file layer puts "huemark: IMAGE: "
// or "TARN.EXE not saved: " before them; those that say the image is damaged
// follow "the image is damaged: ".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace images {

enum class Msg {
    // What the image is not.
    NotAnImage,
    DynamicVhd,
    DifferencingVhd,
    VhdOfType,
    Gpt,
    Iso,
    ExFat,
    Ntfs,
    TooManyLogical,
    WithoutFatVhd,
    WithoutFatQemu,
    NoFatHere,
    NoFatPartition,
    NoFatPartitionTypes,
    NoFatPartitionN,
    NoSuchFormat,
    // Where TARN.EXE is not, or is more than once.
    NoTarn,
    NoTarnInFolder,
    NoSuchFile,
    SeveralTarn,
    SeveralFiles,
    WentAway,
    NotAFolder,
    NoSuchFolder,
    SeveralPartitions,
    TooManyFolders,
    NotRead,
    NotReadFor,
    // Damaged.
    Damaged,
    DamagedPartition,
    PartitionEmpty,
    PartitionPastEnd,
    LogicalLoop,
    EbrUnsigned,
    LogicalOutside,
    EndsBeforeData,
    BytesPerSector,
    SectorsPerCluster,
    NoReserved,
    FatNoSectors,
    NoSectors,
    LargerThanRoom,
    FatsFillIt,
    NoDataClusters,
    TooManyClusters,
    Fat32WithFat16Root,
    RootOutside,
    NoRoot,
    FatTooSmall,
    ChainShort,
    ChainBad,
    ChainLeaves,
    ChainLoops,
    LongerThanFat,
    FolderWithoutClusters,
    TooManyDirectories,
    NestedTooDeep,
    DirectoryLoop,
    ADirectory,
    // The same, on a block device.
    NotADiskOnDevice,
    NoFatPartitionOnDevice,
    NoFatPartitionTypesOnDevice,
    NoFatPartitionNOnDevice,
    NoTarnOnDevice,
    NoTarnInFolderOnDevice,
    NoSuchFileOnDevice,
    SeveralTarnOnDevice,
    SeveralFilesOnDevice,
    NoSuchFolderOnDevice,
    DamagedOnDevice,
    PartitionPastEndOfDevice,
    // A block device.
    DeviceNumbered,
    MountedOn,
    HeldBy,
    MountOf,
    PermissionDenied,
    JoinTheGroup,
    // Who holds an image.
    Unnamed,
    Holder,
    AProgram,
    Qemu,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::NotAnImage, "not a disk image that Huemark reads (FAT, MBR or fixed VHD)"},
    {Msg::DynamicVhd, "a dynamic VHD"},
    {Msg::DifferencingVhd, "a differencing VHD"},
    {Msg::VhdOfType, "a VHD of disk type {N}, which Huemark does not read"},
    {Msg::Gpt, "a GPT disk, which Huemark does not read"},
    {Msg::Iso, "an ISO 9660 (CD) image, which Huemark does not read"},
    {Msg::ExFat, "an exFAT file system, which Huemark does not read"},
    {Msg::Ntfs, "an NTFS file system, which Huemark does not read"},
    {Msg::TooManyLogical, "more than {N} logical partitions, which Huemark does not read"},
    {Msg::WithoutFatVhd, "a fixed VHD without a FAT file system or partition table"},
    {Msg::WithoutFatQemu, "a {FORMAT} without a FAT file system or partition table"},
    {Msg::NoFatHere, "no FAT file system where one should begin"},
    {Msg::NoFatPartition, "no FAT partition in this image"},
    {Msg::NoFatPartitionTypes, "no FAT partition in this image (partition types {TYPES})"},
    {Msg::NoFatPartitionN, "no FAT partition {N} in this image"},
    {Msg::NoSuchFormat, "no format of QEMU's is named {FORMAT}"},

    {Msg::NoTarn, "no TARN.EXE in this image"},
    {Msg::NoTarnInFolder, "no TARN.EXE in that folder of the image"},
    {Msg::NoSuchFile, "no such file in this image"},
    {Msg::SeveralTarn, "several TARN.EXE in this image"},
    {Msg::SeveralFiles, "several files {PATH} in this image"},
    {Msg::WentAway, "TARN.EXE went away while it was read"},
    {Msg::NotAFolder, "a file, not a folder"},
    {Msg::NoSuchFolder, "no such folder in this image"},
    {Msg::SeveralPartitions, "several partitions hold {DIR}"},
    {Msg::TooManyFolders, "too many folders to search for TARN.EXE"},
    {Msg::NotRead, "it could not be read"},
    {Msg::NotReadFor, "it could not be read: {reason}"},

    {Msg::Damaged, "the image is damaged: {reason}"},
    {Msg::DamagedPartition, "the image is damaged: partition {N}: {reason}"},
    {Msg::PartitionEmpty, "partition {N} is empty"},
    {Msg::PartitionPastEnd, "partition {N} goes past the end of the image (truncated?)"},
    {Msg::LogicalLoop, "its chain of logical partitions loops"},
    {Msg::EbrUnsigned, "an extended boot record without its signature"},
    {Msg::LogicalOutside, "a logical partition outside its extended partition"},
    {Msg::EndsBeforeData, "it ends before the data it points to (truncated?)"},
    {Msg::BytesPerSector, "bytes per sector is {N}"},
    {Msg::SectorsPerCluster, "sectors per cluster is {N}"},
    {Msg::NoReserved, "no reserved sectors"},
    {Msg::FatNoSectors, "the FAT has no sectors"},
    {Msg::NoSectors, "the file system has no sectors"},
    {Msg::LargerThanRoom, "the file system is larger than the room it has (truncated?)"},
    {Msg::FatsFillIt, "its FATs and root directory fill it"},
    {Msg::NoDataClusters, "it has no data clusters"},
    {Msg::TooManyClusters, "more clusters than FAT32 can number"},
    {Msg::Fat32WithFat16Root, "a FAT32 file system with a FAT16 root directory"},
    {Msg::RootOutside, "its root directory is outside it"},
    {Msg::NoRoot, "a FAT{N} file system without a root directory"},
    {Msg::FatTooSmall, "the FAT is too small for its clusters"},
    {Msg::ChainShort, "the cluster chain of {WHAT} is shorter than its size"},
    {Msg::ChainBad, "the cluster chain of {WHAT} meets a cluster marked bad ({MARK})"},
    {Msg::ChainLeaves, "the cluster chain of {WHAT} leaves the file system (cluster {N})"},
    {Msg::ChainLoops, "the cluster chain of {WHAT} loops"},
    {Msg::LongerThanFat, "{WHAT} longer than FAT allows"},
    {Msg::FolderWithoutClusters, "a folder without clusters at {PATH}"},
    {Msg::TooManyDirectories, "it has too many directories to search"},
    {Msg::NestedTooDeep, "folders nested too deep"},
    {Msg::DirectoryLoop, "a directory loop at {PATH}"},
    // WHAT in a chain's reason when it is a folder's (a file's is its name).
    {Msg::ADirectory, "a directory"},
    // The reasons above that name the image, as a block device is named in them.
    {Msg::NotADiskOnDevice, "no FAT file system or MBR partition table on this device"},
    {Msg::NoFatPartitionOnDevice, "no FAT partition on this device"},
    {Msg::NoFatPartitionTypesOnDevice, "no FAT partition on this device (partition types {TYPES})"},
    {Msg::NoFatPartitionNOnDevice, "no FAT partition {N} on this device"},
    {Msg::NoTarnOnDevice, "no TARN.EXE on this device"},
    {Msg::NoTarnInFolderOnDevice, "no TARN.EXE in that folder of the device"},
    {Msg::NoSuchFileOnDevice, "no such file on this device"},
    {Msg::SeveralTarnOnDevice, "several TARN.EXE on this device"},
    {Msg::SeveralFilesOnDevice, "several files {PATH} on this device"},
    {Msg::NoSuchFolderOnDevice, "no such folder on this device"},
    // ("partition N: " and the reason after it where a partition is damaged.)
    {Msg::DamagedOnDevice, "the data on the device is damaged: {reason}"},
    {Msg::PartitionPastEndOfDevice, "partition {N} goes past the end of the device"},
    // A device by its number where it has no name in /dev, and what holds it.
    {Msg::DeviceNumbered, "the device {N}"},
    {Msg::MountedOn, "{DEVICE} is mounted on {DIR}"},
    {Msg::HeldBy, "{DEVICE} is held by {NAME}"},
    // What holds a device, named as a program that holds an image is.
    {Msg::MountOf, "the mount of {DEVICE} on {DIR}"},
    {Msg::PermissionDenied, "permission denied: the device belongs to {OWNER}, group {GROUP}, mode {MODE}; run it with sudo"},
    {Msg::JoinTheGroup, "{reason}, or join the group {GROUP}"},
    // Who holds an image: a process by its name and pid (printf's form, as the
    // look through /proc allocates nothing), one without a name, QEMU by its lock.
    {Msg::Unnamed, "another program"},
    {Msg::Holder, "%s (pid %ld)"},
    {Msg::AProgram, "a program"},
    {Msg::Qemu, "QEMU"},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }

// A reason that names the disk it is about, as an image's (`image`) or, on a
// block device, as the device's counterpart of that row.
constexpr Msg naming(Msg image, bool on_device) {
    if (!on_device) return image;
    constexpr struct {
        Msg image, device;
    } kOnDevice[] = {
        {Msg::NotAnImage, Msg::NotADiskOnDevice},
        {Msg::NoFatPartition, Msg::NoFatPartitionOnDevice},
        {Msg::NoFatPartitionTypes, Msg::NoFatPartitionTypesOnDevice},
        {Msg::NoFatPartitionN, Msg::NoFatPartitionNOnDevice},
        {Msg::NoTarn, Msg::NoTarnOnDevice},
        {Msg::NoTarnInFolder, Msg::NoTarnInFolderOnDevice},
        {Msg::NoSuchFile, Msg::NoSuchFileOnDevice},
        {Msg::SeveralTarn, Msg::SeveralTarnOnDevice},
        {Msg::SeveralFiles, Msg::SeveralFilesOnDevice},
        {Msg::NoSuchFolder, Msg::NoSuchFolderOnDevice},
        {Msg::Damaged, Msg::DamagedOnDevice},
        {Msg::PartitionPastEnd, Msg::PartitionPastEndOfDevice},
    };
    for (const auto& row : kOnDevice)
        if (row.image == image) return row.device;
    return image;
}
// A row with its parts put in.
inline std::string said(Msg id, std::initializer_list<std::string_view> parts = {}) {
    return messages::filled(message(id), parts);
}

}  // namespace images
