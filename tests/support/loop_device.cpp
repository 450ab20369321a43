/*
 * Makes and detaches loop devices by running losetup through the shell, each time under flock on
 * one lock file. LosetupHeldOff takes the same lock directly, which keeps those shell lines
 * waiting while it lives. A LoopDevice first asks the cached probe whether devices can be made,
 * and ends with either a path or a reason.
 */
#include "tests/support/loop_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/disk_images.h"
#include "tests/support/processes.h"

namespace diskimages {

namespace {

// The lock every test's losetup takes, and LosetupHeldOff holds; in /tmp,
// so that test processes of every build share it.
const char* const kLosetupLock = "/tmp/huemark-losetup.lock";

// `losetup ARGS` once no LosetupHeldOff lives.
std::string losetup(const std::string& args) {
    // flock gives up with a failing status after 120 seconds, and losetup is then not run.
    return std::string("flock -w 120 ") + kLosetupLock + " losetup " + args;
}

// One loop device made and detached again: a container may have
// /dev/loop-control and still give none.
std::string probe() {
    if (::geteuid() != 0) return "loop devices need root";
    if (::access("/dev/loop-control", W_OK) != 0) return "no writable /dev/loop-control";
    if (processes::run_shell("command -v losetup").status != 0) return "losetup is not installed";
    char folder[] = "/tmp/huemark-loop-probe-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return "no scratch folder for the probe";
    const std::string image = std::string(folder) + "/probe.img";
    const processes::Ran made = processes::run_shell(
        "truncate -s 64K " + diskimages::quoted(image) + " && device=$(" + losetup("--find --show " +
        diskimages::quoted(image)) + " 2>&1) && " + losetup("-d \"$device\"") + " 2>&1 || { echo \"$device\"; exit 1; }");
    ::unlink(image.c_str());
    ::rmdir(folder);
    return made.status == 0 ? "" : "no loop device can be made here: " + made.output;
}

}  // namespace

std::string loop_devices_unavailable() {
    // A static local, so the probe runs once in a process and later calls get the same answer.
    static const std::string why = probe();
    return why;
}

LoopDevice::LoopDevice(const std::string& image, const std::string& options) {
    why_not_ = loop_devices_unavailable();
    if (!why_not_.empty()) return;
    const processes::Ran ran =
        processes::run_shell(losetup("--find --show " + options + " " + diskimages::quoted(image)) + " 2>&1");
    std::string out = ran.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // Error output is mixed in, so what was printed counts as a path when it is a single line
    // under /dev/.
    if (ran.status == 0 && out.rfind("/dev/", 0) == 0 && out.find('\n') == std::string::npos) path_ = out;
    else why_not_ = "losetup could not make a loop device: " + out;
}

LoopDevice::~LoopDevice() { detach(); }

std::string LoopDevice::detach() {
    if (path_.empty()) return "";
    const std::string said = processes::shell_failure(losetup("-d " + diskimages::quoted(path_)));
    // Forgotten even when losetup failed, so the destructor does not try again on a device that
    // may by then be another program's.
    path_.clear();
    return said;
}

LosetupHeldOff::LosetupHeldOff() {
    // Close-on-exec, as a program started meanwhile would otherwise inherit the descriptor and
    // keep the lock after the close.
    fd_ = ::open(kLosetupLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

LosetupHeldOff::~LosetupHeldOff() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace diskimages
