// What the command line's whole-run tests share: the fixture that runs the
// program from its command line in-process, standard error caught and the
// screen, when it comes up, reading a script of keys; and the sample file's
// items.
#pragma once

#include "flow/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "themes/builtin.h"
#include "themes/history.h"
#include "themes/theme.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/version.h"
#include "tests/support/cli_run.h"
#include "tests/support/whole_run.h"


namespace {

using namespace whole_run;
using flow::CommandLine;

using cli_run::CliRun;
using scratch::read_text;

// How often the last run asked for the screen.
int screens_taken = 0;

// Blocked text's foreground to Blue, then save.
const std::vector<KeyEvent> kBlueAndSave = concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kExitYes});

// The sample file's items, by colorblock::color_items index.
const themes::ItemAttrs kSampleAttrs = {kBlocked, kError, kText,     kStatus,   kCursor,
                                          kBox,     kPopup, kMenuItem, kSelected, kEof};

const char* const kUnknownBuildRefusal = "TARN.EXE not saved: the build of Tarn was not recognized\n";

class Cli : public WholeRun {
protected:
    // The program from its command line, with standard error caught and
    // standard input fed from `input`; the screen, if it comes up, reads keys.
    CliRun cli(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = kExitNo,
               const std::string& input = "") {
        cli_run::Streams streams;
        streams.input = input;
        streams.stdout_full = stdout_full_;
        streams.stdin_fd = stdin_fd;
        streams.folder = dir_;
        streams.file_ops = file_ops_;
        streams.answer_ms = answer_ms_;
        const CliRun r = cli_run::run_cli(args, keys, streams);
        screens_taken = r.screens;
        return r;
    }
    // The next run in the same folder, the program's globals afresh.
    CliRun next(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = kExitNo) {
        flow::reset_all();
        return cli(args, keys);
    }
    int stdin_fd = -1;  // when set, standard input for cli() in place of `input`
    bool stdout_full_ = false;  // standard output is /dev/full for the run

    std::string write_text(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string canonical(const std::string& name) const {
        return std::filesystem::canonical(path(name)).string();
    }
    // The original bytes with the given attributes at the ten items.
    std::vector<std::uint8_t> with_items(std::vector<std::uint8_t> bytes, const themes::ItemAttrs& attrs,
                                         int build) {
        for (int i = 0; i < 10; ++i) bytes[sampletarn::color_offset(build, colorblock::color_items[i].element)] = attrs[i];
        return bytes;
    }
};

}  // namespace
