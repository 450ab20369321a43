// QEMU's image formats, told apart by what their files start with.
#include <cstring>

#include "nbd/nbd_disk.h"

namespace nbd {
namespace {

const Format kQcow2{"qcow2", "qcow2 image"};
const Format kVpc{"vpc", "dynamic VHD"};
const Format kVmdk{"vmdk", "VMDK image"};
const Format kVdi{"vdi", "VDI image"};
const Format kVhdx{"vhdx", "VHDX image"};
const Format kQed{"qed", "QED image"};
const Format kParallels{"parallels", "Parallels image"};

const Format* const kAll[] = {&kQcow2, &kVpc, &kVmdk, &kVdi, &kVhdx, &kQed, &kParallels};

}  // namespace

const Format* format_named(const char* driver) {
    for (const Format* f : kAll)
        if (std::strcmp(f->driver, driver) == 0) return f;
    return nullptr;
}

const Format* format_of(const std::uint8_t* head, std::size_t n) {
    auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(head, magic, len) == 0; };
    if (starts("QFI\xfb", 4)) return &kQcow2;
    // A fixed VHD keeps its footer at the end alone; a dynamic or differencing one copies it to the start.
    if (starts("conectix", 8)) return &kVpc;
    if (starts("KDMV", 4) || starts("# Disk DescriptorFile", 21)) return &kVmdk;
    if (starts("vhdxfile", 8)) return &kVhdx;
    if (starts("QED\0", 4)) return &kQed;
    if (starts("WithoutFreeSpace", 16) || starts("WithouFreSpacExt", 16)) return &kParallels;
    if (n >= 0x44 && head[0x40] == 0x7F && head[0x41] == 0x10 && head[0x42] == 0xDA && head[0x43] == 0xBE) return &kVdi;
    return nullptr;
}

}  // namespace nbd
