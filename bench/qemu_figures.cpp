// TARN.EXE inside a 2 GiB qcow2 image, reached through qemu-nbd: the first
// frame against the same file on disk, the bytes read and written through
// NBD, libnbd mapped only for such an image, and the peak memory of the
// program and of its qemu-nbd; then the search through 20,500 folders,
// raw and qcow2.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "colorblock/messages.h"
#include "nbd/nbd_disk.h"
#include "tests/support/pty_harness.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/screens.h"

namespace bench {
namespace {

using e2e::PtyRun;

std::optional<double> status_kb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return std::nullopt;
}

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
        if (!std::getline(stat, line) || line.find("(qemu-nbd)") == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 2, "%c %d", &state, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
    return -1;
}

struct Run {
    double ms = 0;
    bool libnbd_mapped = false;
    double hwm_kb = 0;
    double server_hwm_kb = -1;  // qemu-nbd's, when one runs
};

// One run to the first complete main screen, what it maps and holds there, then N.
std::optional<Run> measured_run(const std::string& folder, const std::string& name, const std::string& program) {
    Run r;
    const bool ended = run_to_main_screen(folder, name, program, [&](PtyRun& run, double ms) {
        r.ms = ms;
        r.libnbd_mapped = maps_libnbd(run.pid());
        r.hwm_kb = status_kb(run.pid(), "VmHWM").value_or(0);
        if (const pid_t server = qemu_nbd_of(run.pid()); server > 0)
            r.server_hwm_kb = status_kb(server, "VmHWM").value_or(-1);
    });
    if (!ended) return std::nullopt;
    return r;
}

constexpr int kTopFolders = 205;
constexpr int kFoldersInEach = 99;  // 205 + 205 * 99 = 20,500 folders

// DIR/IMAGE: a 256 MiB FAT32 superfloppy of 512-byte clusters holding
// /TARN/TARN.EXE and, with `tree`, 205 folders of 99 folders each beside it,
// all made by mtools, as a folder at a time would make them.
bool make_folder_tree(const std::string& dir, const std::string& image, bool tree) {
    const std::string made = "truncate -s 256M " + image + " && mkfs.fat -F 32 -s 1 " + image + " && mmd -i " + image +
                             " ::/TARN && mcopy -i " + image + " t.exe ::/TARN/TARN.EXE";
    if (!shell(dir, made)) return false;
    if (!tree) return true;
    std::string top = "mmd -i " + image;
    for (int d = 1; d <= kTopFolders; ++d) top += " ::/D" + std::to_string(d);
    if (!shell(dir, top)) return false;
    for (int d = 1; d <= kTopFolders; ++d) {
        std::string inner = "mmd -i " + image;
        for (int f = 1; f <= kFoldersInEach; ++f) inner += " ::/D" + std::to_string(d) + "/F" + std::to_string(f);
        if (!shell(dir, inner)) return false;
    }
    return true;
}

// Milliseconds the file layer takes to open the image and reach its color block, in-process.
std::optional<double> load_ms(const std::string& image) {
    colorblock::reset();
    colorblock::tarn_file = image;
    colorblock::message_to = stderr;
    const auto from = std::chrono::steady_clock::now();
    const bool loaded = colorblock::load_tarn();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    colorblock::close_tarn();
    colorblock::reset();
    if (!loaded) return std::nullopt;
    return ms;
}

// The search for TARN.EXE through 20,500 folders, in a raw image and in the
// same image as qcow2: each the load of the image less that of one holding
// the file alone, so that qemu-nbd's start is left out.
int folder_search_figures(const Options& options, const std::string& dir) {
    const int folders = kTopFolders * (1 + kFoldersInEach);
    std::printf("-- the search for TARN.EXE through %d folders, raw and qcow2, %d runs each\n", folders, options.runs);
    const bool made = make_folder_tree(dir, "tree.img", true) && make_folder_tree(dir, "one.img", false) &&
                      shell(dir, "qemu-img convert -f raw -O qcow2 tree.img tree.qcow2") &&
                      shell(dir, "qemu-img convert -f raw -O qcow2 one.img one.qcow2");
    if (!made) {
        std::printf("folder search figures: the images could not be made (mkfs.fat, mtools, qemu-img)\nMISSED\n");
        return 1;
    }
    std::vector<double> raw_ms, qcow2_ms, ratio;
    for (int i = 0; i < options.runs; ++i) {
        const auto raw_tree = load_ms(dir + "/tree.img");
        const auto raw_one = load_ms(dir + "/one.img");
        const auto qcow2_tree = load_ms(dir + "/tree.qcow2");
        const auto qcow2_one = load_ms(dir + "/one.qcow2");
        if (!raw_tree || !raw_one || !qcow2_tree || !qcow2_one) continue;
        raw_ms.push_back(*raw_tree - *raw_one);
        qcow2_ms.push_back(*qcow2_tree - *qcow2_one);
    }
    const Summary raw = summarize(raw_ms), qcow2 = summarize(qcow2_ms);
    if (!raw_ms.empty() && raw.median > 0) ratio.push_back(qcow2.median / raw.median);
    print_figure("search of " + std::to_string(folders) + " folders, raw image", raw_ms, "ms", 2, std::nullopt);
    print_figure("search of " + std::to_string(folders) + " folders, qcow2 image", qcow2_ms, "ms", 2, std::nullopt);
    return print_figure("search of " + std::to_string(folders) + " folders, qcow2 over raw (medians)", ratio, "times",
                        1, Target{5, "<= 5 times"})
               ? 0
               : 1;
}

}  // namespace

int qemu_figures(const Options& options) {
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
    auto count = [&](bool met) { missed += met ? 0 : 1; };

    std::vector<double> file_ms, qcow2_ms, extra_ms, hwm_file, hwm_qcow2, hwm_server;
    int file_maps = 0, raw_maps = 0, qcow2_maps = 0, runs = 0;
    for (int i = 0; i < options.runs; ++i) {
        const auto plain = measured_run(on_disk, "TARN.EXE", options.program);
        const auto raw = measured_run(dir, "raw.img", options.program);
        const auto inside = measured_run(dir, "d.qcow2", options.program);
        if (!plain || !raw || !inside) continue;
        ++runs;
        file_ms.push_back(plain->ms);
        qcow2_ms.push_back(inside->ms);
        extra_ms.push_back(inside->ms - plain->ms);
        hwm_file.push_back(plain->hwm_kb / 1024);
        hwm_qcow2.push_back(inside->hwm_kb / 1024);
        if (inside->server_hwm_kb >= 0) hwm_server.push_back(inside->server_hwm_kb / 1024);
        file_maps += plain->libnbd_mapped;
        raw_maps += raw->libnbd_mapped;
        qcow2_maps += inside->libnbd_mapped;
    }
    print_figure("first complete main screen, TARN.EXE on disk", file_ms, "ms", 1, std::nullopt);
    print_figure("first complete main screen, TARN.EXE in the qcow2 image", qcow2_ms, "ms", 1, std::nullopt);
    count(print_figure("first main screen, qcow2 image minus disk (pairs of runs)", extra_ms, "ms", 1,
                       Target{60, "<= 60 ms more"}));
    std::vector<double> mapped_plain{static_cast<double>(file_maps + raw_maps)};
    count(print_figure("runs on a plain file or a raw image that mapped libnbd", mapped_plain, "runs", 0,
                       Target{0, "= 0"}, "(" + std::to_string(2 * runs) + " runs; the qcow2 runs mapped it " +
                                             std::to_string(qcow2_maps) + " times)"));
    print_figure("peak resident memory (VmHWM), TARN.EXE on disk", hwm_file, "MB", 2, std::nullopt);
    print_figure("peak resident memory (VmHWM), Huemark on the qcow2 image", hwm_qcow2, "MB", 2, std::nullopt);
    print_figure("peak resident memory (VmHWM), its qemu-nbd", hwm_server, "MB", 2, std::nullopt);

    // In-process: the bytes that went through NBD to reach the block, and for one save.
    colorblock::reset();
    colorblock::tarn_file = dir + "/d.qcow2";
    colorblock::message_to = stderr;
    std::vector<double> read_bytes, save_bytes;
    const std::uint64_t read_before = nbd::bytes_read;
    if (colorblock::load_tarn()) {
        read_bytes.push_back(static_cast<double>(nbd::bytes_read - read_before));
        const std::uint64_t written_before = nbd::bytes_written;
        blkf_attr = static_cast<std::uint8_t>(blkf_attr ^ 0x01);
        Save_Colors();
        colorblock::close_tarn();
        if (colorblock::saved) save_bytes.push_back(static_cast<double>(nbd::bytes_written - written_before));
    }
    colorblock::reset();
    count(print_figure("bytes read through NBD to reach the color block", read_bytes, "bytes", 0,
                       Target{256 * 1024, "<= 256 KiB"}));
    count(print_figure("bytes written through NBD by one save", save_bytes, "bytes", 0, Target{512, "<= 512 bytes"}));
    missed += folder_search_figures(options, dir);
    std::filesystem::remove_all(dir);
    return missed;
}

}  // namespace bench
