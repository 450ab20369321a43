// The parts of the benchmark: whole runs on a pseudo-terminal, the program
// run in-process on a console that only hands in keys, TARN.EXE in a disk
// image, raw or in QEMU's qcow2, and the program beside dialog, whiptail and
// a minimal ncursesw program.
#pragma once

#include <functional>
#include <string>

#include "tests/support/pty_harness.h"

namespace bench {

struct Options {
    int runs = 15;             // runs of each terminal figure
    double idle_seconds = 5;   // how long a menu is left waiting for the CPU figure
    int key_runs = 200;        // in-process runs of the key script
    bool dump = false;         // print the escape streams of one run's moves
    std::string program;       // the program run on the terminal; "" for the one built with the bench
    std::string packaged_program;  // the package's program, compared with it; "" for the one built
};

// Runs COMMAND in DIR, its output dropped; whether it succeeded.
bool shell(const std::string& dir, const std::string& command);
// DIR/disk holding the sample TARN.EXE, and beside it IMAGE: a 2 GiB sparse
// MBR disk with one FAT32 partition at sector 2048 that holds the same file
// as TARN/TARN.EXE. False when the tools (sfdisk, mkfs.fat, mtools) failed.
bool make_sample_disks(const std::string& dir, const std::string& image);
// Runs PROGRAM ("" for the one built with the bench) on NAME in FOLDER to its
// first complete main screen, hands the run and the milliseconds from launch
// to that screen's last byte to AT_SCREEN, then leaves without saving. False
// when the screen did not come or the run did not end.
bool run_to_main_screen(const std::string& folder, const std::string& name, const std::string& program,
                        const std::function<void(e2e::PtyRun& run, double ms)>& at_screen);

// Each returns how many targets were missed.
int pty_figures(const Options& options);
int in_process_figures(const Options& options);
int image_figures(const Options& options);
int qemu_figures(const Options& options);
// The search through 20,500 folders, raw and qcow2, its images made in DIR
// (which holds the sample as t.exe).
int folder_search_figures(const Options& options, const std::string& dir);
int peer_figures(const Options& options);

}  // namespace bench
