// The search for TARN.EXE through 20,500 folders, in a raw image and in the
// same image as qcow2. A library of its own, linked after the program's:
// the code of the figures before it keeps its place in the bench, whose
// key figure moves by some per cent with the alignment of the program's
// code.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/figures.h"
#include "colorblock/colorblock.h"

namespace bench {
namespace {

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
    colorblock::OpenOptions options;
    options.say = colorblock::kToStandardError;
    const auto from = std::chrono::steady_clock::now();
    const bool loaded = colorblock::open_tarn({colorblock::Where::File, image, ""}, options).tarn != nullptr;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    colorblock::close_tarn();
    colorblock::reset();
    if (!loaded) return std::nullopt;
    return ms;
}

}  // namespace

// Each search is the load of the image less that of one holding the file
// alone, so that qemu-nbd's start is left out.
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

}  // namespace bench
