/*
 * Runs the program's command line inside the test process and gathers what it did. run_cli points
 * descriptors 0 and 2 at other files, lets scripted::run supply a console and calls
 * flow::run_command_line from its callback. The console reaches the program through take_console
 * and file-level variables, so two runs must not overlap.
 */
#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "flow/cli.h"

namespace cli_run {
namespace {

const screenkit::Console* given_console = nullptr;
int screens_taken = 0;
const screenkit::Console* take_console() {
    ++screens_taken;
    return given_console;
}

// Starts from the beginning, because writes through descriptor 2 moved the offset it shares with
// this file.
std::string read_all(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    return text;
}

}  // namespace

CliRun run_cli(const std::vector<std::string>& args, const std::vector<scripted::KeyEvent>& keys,
               const Streams& streams) {
    const bool stdout_full = streams.stdout_full;
    std::vector<std::string> words = {"huemark"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into words, which must not change from here on. The null that ends argv
    // is not counted in argc.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::FILE* err = std::tmpfile();
    std::FILE* in = std::tmpfile();
    std::fputs(streams.input.c_str(), in);
    std::fflush(in);
    std::rewind(in);
    // Duplicated before dup2 replaces 0 and 2, so that both can be put back after the run.
    const int saved_err = ::dup(2), saved_in = ::dup(0);
    ::dup2(::fileno(err), 2);
    ::dup2(streams.stdin_fd >= 0 ? streams.stdin_fd : ::fileno(in), 0);
    screens_taken = 0;
    const scripted::Result r = scripted::run(keys, {}, [&](const screenkit::Console* console) {
        given_console = console;
        int saved_out = -1;
        if (stdout_full) {
            // Text printed earlier has to leave the buffer before descriptor 1 becomes /dev/full,
            // or it would be lost.
            std::fflush(stdout);
            saved_out = ::dup(1);
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            ::dup2(full, 1);
            ::close(full);
        }
        flow::Request base;
        if (!streams.folder.empty()) base.where.path = streams.folder;
        base.open.file_ops = streams.file_ops;
        base.open.answer_ms = streams.answer_ms;
        base.open.mountinfo = streams.mountinfo;
        base.open.sysfs = streams.sysfs;
        const int status = flow::run_command_line(static_cast<int>(words.size()), argv.data(), take_console, base);
        if (stdout_full) {
            std::fflush(stdout);  // whatever stdio still holds goes nowhere
            // A failed flush sets the stream's error flag, which would outlast this run.
            std::clearerr(stdout);
            ::dup2(saved_out, 1);
            ::close(saved_out);
        }
        return status;
    });
    ::dup2(saved_err, 2);
    ::dup2(saved_in, 0);
    ::close(saved_err);
    ::close(saved_in);
    CliRun out;
    out.status = r.status;
    out.out = r.output;
    out.err = read_all(err);
    out.reads = r.reads;
    out.screens = screens_taken;
    std::fclose(err);
    std::fclose(in);
    return out;
}

}  // namespace cli_run
