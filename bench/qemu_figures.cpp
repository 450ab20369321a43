// TARN.EXE inside a 2 GiB qcow2 image, reached through qemu-nbd: the first
// frame against the same file on disk, the bytes read and written through
// NBD, libnbd mapped only for such an image, and the peak memory of the
// program and of its qemu-nbd; then the search through 20,500 folders
// (search_figures.cpp).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

using e2e::PtyRun;

// The number is parsed from just past the colon: stod skips the tab and blanks and stops at the
// unit, so "VmHWM:   5120 kB" gives 5120. A process that has gone leaves a stream with no lines,
// which ends in nullopt just as a missing field does.
std::optional<double> status_kb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return std::nullopt;
}

// Looks for the library's name anywhere in a line of the process's map list, whatever its folder
// or version suffix. A map list that can't be read gives false, the same answer as a library that
// isn't mapped.
bool maps_libnbd(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libnbd") != std::string::npos) return true;
    return false;
}

// The first qemu-nbd whose parent is `parent`; -1 when none.
pid_t qemu_nbd_of(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that aren't processes, and processes that end during the scan, yield no
        // line and are passed over. The command name stands in parentheses in the stat line, so
        // the match includes them.
        if (!std::getline(stat, line) || line.find("(qemu-nbd)") == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        // The fields are taken from after the last parenthesis, because a command name may itself
        // hold blanks or parentheses. For "812 (qemu-nbd) S 790 1", skipping two characters leaves
        // "S 790 1", so the state is S and the parent is 790.
        if (std::sscanf(line.c_str() + line.rfind(')') + 2, "%c %d", &state, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
    return -1;
}

struct Run {
    double ms = 0;
    bool libnbd_mapped = false;
    double hwm_kb = 0;
    // Stays -1 when no child qemu-nbd was found or its peak couldn't be read. The caller tests for
    // that and leaves the value out of the series, so it never counts as a size.
    double server_hwm_kb = -1;  // qemu-nbd's, when one runs
};

// One run to the first complete main screen, what it maps and holds there, then N.
std::optional<Run> measured_run(const std::string& folder, const std::string& name, const std::string& program) {
    Run r;
    // Everything read from /proc is gathered inside the callback, while the program and its
    // qemu-nbd still have entries there. If the run then doesn't end as expected, the readings are
    // dropped with it.
    const bool ended = run_to_main_screen(folder, name, program, [&](PtyRun& run, double ms) {
        r.ms = ms;
        r.libnbd_mapped = maps_libnbd(run.pid());
        // VmHWM is the kernel's high-water mark, so one reading here covers the whole start up to
        // this screen, not just the present size.
        r.hwm_kb = status_kb(run.pid(), "VmHWM").value_or(0);
        if (const pid_t server = qemu_nbd_of(run.pid()); server > 0)
            r.server_hwm_kb = status_kb(server, "VmHWM").value_or(-1);
    });
    if (!ended) return std::nullopt;
    return r;
}

}  // namespace

int qemu_figures(const Options& options) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/huemark-bench-qemu-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    const std::string on_disk = dir + "/disk";
    const bool made = make_sample_disks(dir, "raw.img") && shell(dir, "qemu-img convert -f raw -O qcow2 raw.img d.qcow2");
    std::printf("-- TARN.EXE in a 2 GiB qcow2 image (MBR, FAT32) through qemu-nbd, %d runs each\n", options.runs);
    if (!made) {
        std::printf("qcow2 figures: the image could not be made (mkfs.fat, sfdisk, mtools, qemu-img)\nMISSED\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    int missed = 0;
    // Adds one for each target not met; the sum is this function's result, so 0 means that every
    // target was met.
    auto count = [&](bool met) { missed += met ? 0 : 1; };

    std::vector<double> file_ms, qcow2_ms, extra_ms, hwm_file, hwm_qcow2, hwm_server;
    int file_maps = 0, raw_maps = 0, qcow2_maps = 0, runs = 0;
    for (int i = 0; i < options.runs; ++i) {
        const auto plain = measured_run(on_disk, "TARN.EXE", options.program);
        const auto raw = measured_run(dir, "raw.img", options.program);
        const auto inside = measured_run(dir, "d.qcow2", options.program);
        // One failed run drops the whole pass. This keeps the times paired, since each extra_ms
        // value subtracts the disk run of its own pass, and makes `runs` the number of passes
        // kept.
        if (!plain || !raw || !inside) continue;
        ++runs;
        file_ms.push_back(plain->ms);
        qcow2_ms.push_back(inside->ms);
        extra_ms.push_back(inside->ms - plain->ms);
        hwm_file.push_back(plain->hwm_kb / 1024);
        hwm_qcow2.push_back(inside->hwm_kb / 1024);
        if (inside->server_hwm_kb >= 0) hwm_server.push_back(inside->server_hwm_kb / 1024);
        // A bool adds as 0 or 1, so these three become counts of the runs that had the library
        // mapped.
        file_maps += plain->libnbd_mapped;
        raw_maps += raw->libnbd_mapped;
        qcow2_maps += inside->libnbd_mapped;
    }
    print_figure("first complete main screen, TARN.EXE on disk", file_ms, "ms", 1, std::nullopt);
    print_figure("first complete main screen, TARN.EXE in the qcow2 image", qcow2_ms, "ms", 1, std::nullopt);
    count(print_figure("first main screen, qcow2 image minus disk (pairs of runs)", extra_ms, "ms", 1,
                       Target{60, "<= 60 ms more"}));
    // Disk and raw runs share one figure, as neither should need the library. Each kept pass adds
    // one of each, hence 2 * runs in the note: 10 passes make 20 runs.
    std::vector<double> mapped_plain{static_cast<double>(file_maps + raw_maps)};
    count(print_figure("runs on a plain file or a raw image that mapped libnbd", mapped_plain, "runs", 0,
                       Target{0, "= 0"}, "(" + std::to_string(2 * runs) + " runs; the qcow2 runs mapped it " +
                                             std::to_string(qcow2_maps) + " times)"));
    print_figure("peak resident memory (VmHWM), TARN.EXE on disk", hwm_file, "MB", 2, std::nullopt);
    print_figure("peak resident memory (VmHWM), Huemark on the qcow2 image", hwm_qcow2, "MB", 2, std::nullopt);
    print_figure("peak resident memory (VmHWM), its qemu-nbd", hwm_server, "MB", 2, std::nullopt);

    // In-process: the bytes that went through NBD to reach the block, and for one save.
    colorblock::reset();
    colorblock::OpenOptions quiet;
    quiet.say = colorblock::kToStandardError;
    std::vector<double> read_bytes, save_bytes;
    if (colorblock::Tarn* const tarn = colorblock::open_tarn({colorblock::Where::File, dir + "/d.qcow2", ""}, quiet).tarn) {
        read_bytes.push_back(static_cast<double>(tarn->disk.served_bytes().read));
        // The counter runs on from the opening, so the save's share is the difference between its
        // values before and after.
        const std::uint64_t written_before = tarn->disk.served_bytes().written;
        // Flipping the lowest bit gives a different value whatever the attribute was, for example
        // 0x1E becomes 0x1F, so the save has a change to write.
        blkf_attr = static_cast<std::uint8_t>(blkf_attr ^ 0x01);
        Save_Colors();
        // The result and the counter are both read through `tarn`, so they are copied out before
        // close_tarn.
        const bool saved = tarn->written;
        const std::uint64_t written = tarn->disk.served_bytes().written - written_before;
        colorblock::close_tarn();
        if (saved) save_bytes.push_back(static_cast<double>(written));
    }
    colorblock::reset();
    count(print_figure("bytes read through NBD to reach the color block", read_bytes, "bytes", 0,
                       Target{256 * 1024, "<= 256 KiB"}));
    count(print_figure("bytes written through NBD by one save", save_bytes, "bytes", 0, Target{512, "<= 512 bytes"}));
    // The search builds its own images in the same folder, so the folder can be removed only after
    // it returns. It adds 0 or 1 to the misses.
    missed += folder_search_figures(options, dir);
    std::filesystem::remove_all(dir);
    return missed;
}

}  // namespace bench
