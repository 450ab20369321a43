// A loop device over an image file, made for one test and detached again
// whatever becomes of it. Other programs use loop devices at the same time:
// losetup --find --show takes a free one and says which, and only that one
// is ever detached.
#pragma once

#include <string>

namespace diskimages {

class LoopDevice {
public:
    // `options` go to losetup before the image: "-r", "-P", "--sector-size 4096".
    explicit LoopDevice(const std::string& image, const std::string& options = "");
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    // "/dev/loopN", or "" when none could be made (see why_not()).
    const std::string& path() const { return path_; }
    const std::string& why_not() const { return why_not_; }
    // Detaches it now; "" or what losetup said.
    std::string detach();

private:
    std::string path_;
    std::string why_not_;
};

// While one lives, no test's losetup runs, here or in another test process:
// losetup opens every loop device for a moment as it looks for a free one,
// and a look for the program that holds a device would name it. Every
// losetup of LoopDevice waits for it; let it go before a detach.
class LosetupHeldOff {
public:
    LosetupHeldOff();
    ~LosetupHeldOff();
    LosetupHeldOff(const LosetupHeldOff&) = delete;
    LosetupHeldOff& operator=(const LosetupHeldOff&) = delete;

private:
    int fd_ = -1;
};

// Why this machine cannot make loop devices for a test ("not root", "no
// /dev/loop-control"), or "" when it can.
std::string loop_devices_unavailable();

}  // namespace diskimages
