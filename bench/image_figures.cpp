// TARN.EXE inside a 2 GiB sparse hard-disk image: the first frame against
// the same file on disk, --print's run against it (the image's run looks
// for a holder through /proc), the bytes read to get there, and the bytes
// one save writes into the image, beside mtools' copy-out, copy-in round trip.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/figures.h"
#include "colorblock/colorblock.h"
#include "tests/support/pty_harness.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/screens.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::PtyRun;

constexpr std::uint64_t kPartitionOffset = 2048ull * 512;

// Milliseconds from launch to the last byte of the first complete main screen.
std::optional<double> first_frame_ms(const std::string& folder, const std::string& name, const std::string& program) {
    // Set by the callback before run_to_main_screen returns, and dropped if the run then fails to
    // end properly.
    double taken = 0;
    if (!run_to_main_screen(folder, name, program, [&](PtyRun&, double ms) { taken = ms; })) return std::nullopt;
    return taken;
}

// Milliseconds from the fork to the end of `program --print name` run in
// `folder`, its output dropped; nothing when it fails.
std::optional<double> print_ms(const std::string& folder, const std::string& name, const std::string& program) {
    // An absolute path is expected here if one is given, because the child changes folder before
    // it runs the program.
    const std::string path = program.empty() ? e2e::huemark_path() : program;
    std::fflush(stdout);  // the child would print what is buffered again
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr))
            ::_exit(127);
        ::execl(path.c_str(), path.c_str(), "--print", name.c_str(), nullptr);
        ::_exit(127);
    }
    if (pid < 0) return std::nullopt;
    int status = 0;
    // A child killed by a signal, or one that left with 127 because it could not start the
    // program, gives no sample rather than a short time.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs of the same sample on disk (TARN.EXE in `on_disk`) and in the image
// (d.img in `dir`), in pairs, timed by `time`; the pairs' differences beside them.
struct Pairs {
    // The same index in each is the same pair, so the three always have equal lengths.
    std::vector<double> file, image, extra;
};
// Disk and image take turns, so a machine that slows down midway weighs on both. The differences
// are kept pair by pair: 12.0 ms and 15.5 ms give 3.5, and the target is held against the median
// of those, not against the difference of two medians.
template <class Time>
Pairs timed_pairs(int runs, Time time, const std::string& on_disk, const std::string& dir) {
    Pairs pairs;
    for (int i = 0; i < runs; ++i) {
        const auto plain = time(on_disk, "TARN.EXE");
        const auto inside = time(dir, "d.img");
        // One failed run drops its whole pair, so fewer samples than `runs` may come back.
        if (!plain || !inside) continue;
        pairs.file.push_back(*plain);
        pairs.image.push_back(*inside);
        pairs.extra.push_back(*inside - *plain);
    }
    return pairs;
}

// Shared by counting_write, which adds to it, and image_figures, which sets it to zero just before
// the save.
std::size_t written = 0;
ssize_t counting_write(int fd, const void* from, std::size_t bytes) {
    // The real write still happens, and what it returns is counted rather than what was asked: a
    // short write adds only its part, a failed one nothing.
    const ssize_t n = colorblock::real_file_ops.write(fd, from, bytes);
    if (n > 0) written += static_cast<std::size_t>(n);
    return n;
}

// What mcopy wrote, all of it into the image: its own count of bytes written.
std::optional<double> mcopy_in_bytes(const std::string& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        // The "@@" and the offset tell mtools where in the image the FAT partition begins.
        const std::string image = "d.img@@" + std::to_string(kPartitionOffset);
        ::execlp("mcopy", "mcopy", "-o", "-i", image.c_str(), "changed.exe", "::/TARN/TARN.EXE", nullptr);
        ::_exit(127);
    }
    if (pid < 0) return std::nullopt;
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so its /proc entry, with the final counts, can
    // still be read. A plain wait here would remove it.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return std::nullopt;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    // -1 stands for a count not found, as when /proc/PID/io cannot be read; no figure is given
    // then.
    double value = 0, wchar = -1;
    while (io >> key >> value)
        if (key == "wchar:") wchar = value;
    // This second wait reaps the child and gives the status: a copy that failed partway must not
    // pass for a cheap one.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || wchar < 0) return std::nullopt;
    return wchar;
}

// The same image as a loop device: --print on each, in pairs. Skipped where
// loop devices cannot be made (not root, no /dev/loop-control).
int device_figures(const Options& options, const std::string& dir) {
    std::printf("-- the same image as a block device (a loop device over it), --print, %d runs each\n", options.runs);
    std::string device;
    // Checked first, so that losetup is not even tried where it could not work.
    if (::geteuid() == 0 && ::access("/dev/loop-control", W_OK) == 0) {
        const std::string line = "losetup --find --show '" + dir + "/d.img' 2>/dev/null";
        if (FILE* out = ::popen(line.c_str(), "r")) {
            char text[64] = {};
            if (std::fgets(text, sizeof text, out) != nullptr) device = text;
            ::pclose(out);
            while (!device.empty() && device.back() == '\n') device.pop_back();
        }
    }
    // What losetup printed must be a device's path; nothing printed, or anything else, means a
    // skip, which returns 0 and so does not count as a missed target.
    if (device.rfind("/dev/", 0) != 0) {
        std::printf("device figures: skipped, no loop device could be made here\n");
        return 0;
    }
    std::vector<double> image_ms, device_ms, extra_ms;
    for (int i = 0; i < options.runs; ++i) {
        const auto on_image = print_ms(dir, "d.img", options.program);
        // The device's path is absolute, so print_ms's change of folder does not matter to it.
        const auto on_device = print_ms(dir, device, options.program);
        if (!on_image || !on_device) continue;
        image_ms.push_back(*on_image);
        device_ms.push_back(*on_device);
        extra_ms.push_back(*on_device - *on_image);
    }
    // Detached before image_figures removes the folder: a loop device still attached would keep
    // the deleted image's blocks in use.
    shell(dir, "losetup -d " + device);
    print_figure("--print on the raw image", image_ms, "ms", 1, std::nullopt);
    print_figure("--print on the loop device over it", device_ms, "ms", 1, std::nullopt);
    // print_figure returns true for a target met, so it is turned round into a count of misses.
    return print_figure("--print, device minus image (pairs of runs)", extra_ms, "ms", 1, Target{10, "<= 10 ms more"})
               ? 0
               : 1;
}

}  // namespace

int image_figures(const Options& options) {
    char pattern[] = "/tmp/huemark-bench-image-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so `pattern` must be an array that can be
    // changed.
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    const std::string on_disk = dir + "/disk";
    // The image's name must be "d.img": timed_pairs, mcopy_in_bytes and device_figures all look
    // for it under that name.
    const bool made = make_sample_disks(dir, "d.img");
    std::printf("-- TARN.EXE in a 2 GiB sparse hard-disk image (MBR, FAT32), %d runs each\n", options.runs);
    // An image that could not be made counts as one miss, so that a lack of tools does not read as
    // a pass.
    if (!made) {
        std::printf("image figures: the image could not be made (mkfs.fat, sfdisk, mtools)\nMISSED\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    int missed = 0;

    // Only the last of the three figures has a target: the times themselves depend on the machine,
    // their difference mostly on the image.
    const Pairs frames = timed_pairs(options.runs, [&](const std::string& folder, const std::string& name) {
        return first_frame_ms(folder, name, options.program);
    }, on_disk, dir);
    print_figure("first complete main screen, TARN.EXE on disk", frames.file, "ms", 1, std::nullopt);
    print_figure("first complete main screen, TARN.EXE in the image", frames.image, "ms", 1, std::nullopt);
    missed += print_figure("first main screen, image minus disk (pairs of runs)", frames.extra, "ms", 1,
                           Target{10, "<= 10 ms more"})
                  ? 0
                  : 1;

    const Pairs prints = timed_pairs(options.runs, [&](const std::string& folder, const std::string& name) {
        return print_ms(folder, name, options.program);
    }, on_disk, dir);
    print_figure("--print, TARN.EXE on disk", prints.file, "ms", 2, std::nullopt);
    print_figure("--print, TARN.EXE in the image", prints.image, "ms", 2, std::nullopt);
    print_figure("--print, image minus disk (pairs of runs)", prints.extra, "ms", 2, std::nullopt,
                 "(the search, and the look through /proc for a program that holds the image)");

    // In-process: what start-up reads of the image, and what one save writes.
    colorblock::reset();
    colorblock::OpenOptions counted;
    // Only the write is replaced; the other operations stay as OpenOptions sets them.
    counted.file_ops.write = counting_write;
    counted.say = colorblock::kToStandardError;
    std::vector<double> read_bytes, save_bytes;
    if (colorblock::Tarn* const tarn = colorblock::open_tarn({colorblock::Where::File, dir + "/d.img", ""}, counted).tarn) {
        // Read before the save, so that what the save itself reads is not counted as start-up's.
        read_bytes.push_back(static_cast<double>(tarn->disk.image_bytes_read()));
        // Zeroed after the open, so that only the save and the close are counted.
        written = 0;
        // Flips the lowest bit, 0x1E to 0x1F for example, so that the value saved is not the one
        // held before.
        blkf_attr = static_cast<std::uint8_t>(blkf_attr ^ 0x01);
        Save_Colors();
        const bool saved = tarn->written;
        colorblock::close_tarn();
        // Counted only if the save was made, and after close_tarn, so that anything written at the
        // close is included.
        if (saved) save_bytes.push_back(static_cast<double>(written));
    }
    colorblock::reset();
    missed += print_figure("bytes of the image read to reach the color block", read_bytes, "bytes", 0,
                           Target{256 * 1024, "<= 256 KiB"})
                  ? 0
                  : 1;
    print_figure("bytes written into the image by one save, Huemark", save_bytes, "bytes", 0, std::nullopt);

    // mtools' round trip of the same change: the file out, one byte changed, the file back in.
    std::vector<double> mtools_bytes;
    // Made with the same options as the sample in the image, so the file copied back differs from
    // it in one byte.
    const auto tarn = sampletarn::make(sampletarn::Options{1});
    auto changed = tarn;
    changed[sampletarn::color_offset(1, 0)] ^= 0x01;
    // Only the copy in is run and counted: a copy out reads the image and writes nothing into it.
    if (sampletarn::write_file(dir + "/changed.exe", changed))
        if (const auto bytes = mcopy_in_bytes(dir)) mtools_bytes.push_back(*bytes);
    print_figure("bytes written into the image by the same change through mtools (mcopy out and in)", mtools_bytes,
                 "bytes", 0, std::nullopt,
                 "(the file is " + std::to_string(tarn.size()) + " bytes; the rest is its FAT and folder sectors)");
    // Must come before remove_all, since the loop device is laid over the same d.img.
    missed += device_figures(options, dir);
    std::filesystem::remove_all(dir);
    return missed;
}

bool shell(const std::string& dir, const std::string& command) {
    // The braces make the redirection cover the whole of COMMAND, not just its last part, and &&
    // stops it from running in the wrong folder. DIR stands in single quotes, so it must hold none
    // itself.
    const std::string line = "cd '" + dir + "' && { " + command + "; } >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

bool make_sample_disks(const std::string& dir, const std::string& image) {
    const std::string on_disk = dir + "/disk";
    std::filesystem::create_directory(on_disk);
    const auto tarn = sampletarn::make(sampletarn::Options{1});
    // mtools takes bytes, so this is 1048576, while sfdisk's start and mkfs.fat's --offset below
    // are in sectors.
    const std::string at = std::to_string(kPartitionOffset);
    // Each step needs the one before, and && stops at the first failure. The size given to
    // mkfs.fat is in KiB and leaves out the space before the partition: (2147483648 - 1048576) /
    // 1024 = 2096128. Without that, the file system would run past the image's end.
    return sampletarn::write_file(on_disk + "/TARN.EXE", tarn) && sampletarn::write_file(dir + "/t.exe", tarn) &&
           shell(dir, "truncate -s 2G " + image + " && printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q " + image +
                          " && mkfs.fat -F 32 --offset 2048 " + image + " $(( (2*1024*1024*1024 - 2048*512) / 1024 ))" +
                          " && mmd -i " + image + "@@" + at + " ::/TARN && mcopy -i " + image + "@@" + at +
                          " t.exe ::/TARN/TARN.EXE");
}

bool run_to_main_screen(const std::string& folder, const std::string& name, const std::string& program,
                        const std::function<void(PtyRun& run, double ms)>& at_screen) {
    e2e::RunOptions options;
    // The folder given already holds the file to open, so the harness is told not to write one.
    options.write_tarn = false;
    options.folder = folder;
    options.args = {name};
    if (!program.empty()) options.program = program;
    PtyRun run(options);
    // Taken before start(), so that starting the process is part of the figure.
    const Clock::time_point launched = Clock::now();
    run.start();
    if (!e2e::wait_main_screen(run)) return false;
    // Measured to the time of the last output, not to now, so that the time spent recognizing the
    // screen is not counted.
    at_screen(run, std::chrono::duration<double, std::milli>(run.last_output_at() - launched).count());
    // AT_SCREEN has already been called by this point, so a caller must drop what it noted there
    // when this returns false, as first_frame_ms does.
    return e2e::answer_save_prompt(run, "n").has_value();
}

}  // namespace bench
