// The program from its command line, in-process: standard error caught,
// standard input fed from a string, the screen (if it comes up) on keys.
#pragma once

#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "tests/support/scripted_console.h"

namespace cli_run {

struct CliRun {
    int status = -1;
    std::string out, err;
    std::vector<scripted::Snapshot> reads;
    int screens = 0;  // how often the program asked for the screen
};

struct Streams {
    std::string input;         // standard input's text
    bool stdout_full = false;  // standard output is /dev/full for the run
    int stdin_fd = -1;         // when set, standard input in place of `input`
    std::string folder;        // searched when no PATH is given; "" the current one
    colorblock::FileOps file_ops = colorblock::real_file_ops;  // TARN.EXE's calls
    int answer_ms = colorblock::OpenOptions{}.answer_ms;       // how long qemu-nbd may take
    std::string mountinfo;     // a block device's mount table and sysfs, "" the system's
    std::string sysfs;
};

CliRun run_cli(const std::vector<std::string>& args, const std::vector<scripted::KeyEvent>& keys,
               const Streams& streams = {});

}  // namespace cli_run
