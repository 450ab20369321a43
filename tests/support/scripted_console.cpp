#include "tests/support/scripted_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "flow/flow.h"

namespace scripted {
namespace {

const std::vector<KeyEvent>* script = nullptr;
const std::function<void(std::size_t)>* hook = nullptr;
Result* result = nullptr;
std::size_t next_key = 0;

void present(bool) {}

KeyEvent wait_key(int) {
    result->reads.push_back(snapshot_now());
    if (*hook) (*hook)(next_key);
    if (next_key >= script->size()) return brk(129);
    return (*script)[next_key++];
}

const char* open_display() { return nullptr; }
void close_display() {}

const screenkit::Console kConsole = {present, wait_key, open_display, close_display};

}  // namespace

Result run(const std::vector<KeyEvent>& keys, const std::function<void(std::size_t)>& at_read,
           const Program& program) {
    Result r;
    script = &keys;
    hook = &at_read;
    result = &r;
    next_key = 0;

    r.status = run_caught(&kConsole, r.output, program);

    script = nullptr;
    hook = nullptr;
    result = nullptr;
    return r;
}

// Standard output goes to a file for the run, so tests can read what it printed.
int run_caught(const screenkit::Console* console, std::string& output, const Program& program) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    if (capture == nullptr) return -1;
    const int saved_stdout = ::dup(1);
    ::dup2(::fileno(capture), 1);
    const int status = program ? program(console) : flow::huemark_main(console);
    std::fflush(stdout);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    std::rewind(capture);
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) output.append(chunk, n);
    std::fclose(capture);
    return status;
}

std::vector<KeyEvent> downs(int n) { return std::vector<KeyEvent>(static_cast<std::size_t>(n), kDown); }

std::vector<KeyEvent> concat(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Snapshot snapshot_now() {
    Snapshot s;
    std::memcpy(s.cells, screenkit::screen, sizeof s.cells);
    s.cursor_hidden = screenkit::cursor_hidden;
    s.window_depth = screenkit::window_depth;
    return s;
}

std::string text_at(const Snapshot& s, int row, int col, int width) {
    std::string out;
    for (int c = col; c < col + width; ++c)
        screenkit::append_utf8(out, screenkit::cp437_to_unicode(s.cells[row - 1][c - 1].ch));
    return out;
}

std::string text_at_now(int row, int col, int width) { return text_at(snapshot_now(), row, col, width); }

std::vector<std::string> attr_picture(const Snapshot& s, int row, int col, int rows, int cols,
                                      const std::map<char, std::uint8_t>& legend) {
    std::vector<std::string> lines;
    for (int r = row; r < row + rows; ++r) {
        std::string line;
        for (int c = col; c < col + cols; ++c) {
            char letter = '?';
            for (const auto& [l, a] : legend)
                if (a == s.cells[r - 1][c - 1].attr) {
                    letter = l;
                    break;
                }
            line += letter;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> text_picture(const Snapshot& s, int row, int col, int rows, int cols) {
    std::vector<std::string> lines;
    for (int r = row; r < row + rows; ++r) lines.push_back(text_at(s, r, col, cols));
    return lines;
}

}  // namespace scripted
