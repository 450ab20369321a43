// Whole runs of the program on a console, standard output caught, and the
// fixture that resets the whole program around them.
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "flow/flow.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_console.h"

namespace fixtures {

void TarnDir::reset_globals() { flow::reset_all(); }

// Passes run_on as the program, so the run uses this fixture's folder and options and leaves its
// result in written_.
scripted::Result TarnDir::run(const std::vector<scripted::KeyEvent>& keys,
                              const std::function<void(std::size_t)>& at_read) {
    return scripted::run(keys, at_read, [this](const screenkit::Console* console) { return run_on(console); });
}

int TarnDir::run_caught(const screenkit::Console* console, std::string& output) {
    return scripted::run_caught(console, output, [this](const screenkit::Console* given) { return run_on(given); });
}

int TarnDir::run_on(const screenkit::Console* console) {
    flow::Request request;
    request.where = tarn_where_;
    request.open = options();
    flow::RunReport report;
    const int status = flow::huemark_main(console, request, &report);
    // Each run overwrites this, so it tells of the latest run alone.
    written_ = report.written;
    return status;
}

scripted::Result TarnDir::run(const scripted::Script& script) {
    scripted::Result r = run(script.keys());
    r.marks = script.marks();
    return r;
}

}  // namespace fixtures

namespace scripted {

Result run(const std::vector<KeyEvent>& keys, const std::function<void(std::size_t)>& at_read,
           const Program& program) {
    Result r;
    Console console(keys);
    console.keep_reads = true;
    console.at_read = at_read;
    r.status = run_caught(console.kit(), r.output, program);
    // The screens are moved out because the console ends with this call.
    r.reads = std::move(console.reads);
    return r;
}

Result run(const Script& script) {
    Result r = run(script.keys());
    r.marks = script.marks();
    return r;
}

// Standard output goes to a file for the run, so tests can read what it printed.
int run_caught(const screenkit::Console* console, std::string& output, const Program& program) {
    // Text still buffered from before the run must leave now, or it would land in the capture.
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    // The program has not run here, and output is left as it was.
    if (capture == nullptr) return -1;
    const int saved_stdout = ::dup(1);
    ::dup2(::fileno(capture), 1);
    const int status = program ? program(console) : flow::huemark_main(console, flow::Request{});
    // Flushed while descriptor 1 still points at the capture; later, the run's last buffered text
    // would go to the real standard output.
    std::fflush(stdout);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    // Duplicated descriptors share one file offset, which the run's writes left at the end, so
    // reading has to start over from 0.
    std::rewind(capture);
    char chunk[512];
    // Appends to what output already holds; 1300 captured bytes arrive as 512, 512 and 276.
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) output.append(chunk, n);
    std::fclose(capture);
    return status;
}

}  // namespace scripted
