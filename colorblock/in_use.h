// Whether another program is using a disk image: has it open for writing
// (as fuser finds it, through /proc) or holds a lock on it (flock, POSIX or
// open-file-description record locks; QEMU takes the latter).
#pragma once

#include <string>

namespace colorblock::image {

// `fd` is our own descriptor of the image, `path` its name; our own
// descriptors do not count.
bool in_use_elsewhere(int fd, const std::string& path);
// The look that start-up and the save make; replaceable, so the image
// fuzzer can spare itself the walk through /proc.
extern bool (*in_use_check)(int fd, const std::string& path);

}  // namespace colorblock::image
