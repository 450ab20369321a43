// Runs the real program on a pseudo-terminal and reads its screen back
// through libvterm, as a person at a terminal would see it.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/sample_tarn.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{5000};

const char* huemark_path();

struct RunOptions {
    std::string program = huemark_path();
    std::vector<std::string> args;    // after the program's name
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    int rows = 25;
    int cols = 80;
    // When set, the size the terminal reports, if not the size of the screen
    // it emulates: a huge one, of which the screen shows the top left corner.
    int reported_rows = 0;
    int reported_cols = 0;
    bool write_tarn = true;           // put a sample TARN.EXE in the run's folder
    sampletarn::Options tarn;
    std::string before;               // shown on the terminal before the program starts
    std::string stdout_file;          // when set, the program's stdout goes to this file in the folder
    std::vector<std::string> env;     // more NAME=value for the program
    // Nothing of the parent's environment: only TERM, LANG, HOME and the XDG
    // folders (all in the run's folder) and env, for output that must not
    // vary with the machine (TERMINFO_DIRS, NCURSES_*, TABSIZE...).
    bool bare_environment = false;
    std::string folder;               // when set, run there (and leave it) instead of in a fresh folder
    std::vector<int> closed_fds;      // descriptors the program starts with closed
    long long file_size_limit = -1;   // the program's RLIMIT_FSIZE in bytes, when not negative
    int open_files_limit = -1;        // the program's RLIMIT_NOFILE, when not negative (and only 0-2 open)
    long long address_space_limit = -1;  // its RLIMIT_AS in bytes, when not negative
    long long stack_limit = -1;       // its RLIMIT_STACK in bytes, when not negative
    bool core_allowed = false;        // RLIMIT_CORE as high as it goes, to see whether a core is dumped
    bool stdout_closed_pipe = false;  // stdout a pipe that no one reads
    // How the program holds the terminal. Leader: it leads the terminal's
    // session. Foreground, Background: a stand-in shell leads the session and
    // runs the program as a job, a process group of its own, in the foreground
    // or not; like a shell, it takes the terminal back when the job stops.
    enum class Job { Leader, Foreground, Background };
    Job job = Job::Leader;
    // Under a stand-in shell: the job is two processes, as `sh -c 'huemark'`
    // makes it, a parent that waits (the job's leader, whose stop the shell
    // sees) and the program. pid() is then the parent's.
    bool job_of_two = false;
    std::vector<int> ignored_signals;  // ignored by the program from its start
    std::vector<int> blocked_signals;  // blocked in the program from its start
};

struct Color {
    bool is_default = false;  // the terminal's own foreground or background
    bool indexed = false;
    int index = -1;           // palette index when indexed
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct Cell {
    std::string text;  // UTF-8; a blank cell is " "
    Color fg, bg;
    bool bold = false, blink = false, reverse = false, underline = false;
};

// Keys sent as the emulated terminal sends them in its current modes
// (application cursor keys once the program asks for them). These are the
// terminal's keys; the DOS codes they become are screenkit::Key and Scan.
enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Enter, Escape, Tab, Backspace, F1 };

struct Exit {
    bool exited = false;  // WIFEXITED
    int code = -1;        // WEXITSTATUS
    bool signaled = false;
    int signal = 0;
    bool core_dumped = false;  // WCOREDUMP
};

class PtyRun {
public:
    // Makes the run's temporary folder (with TARN.EXE unless told not to);
    // start() then starts the program there.
    explicit PtyRun(RunOptions options = {});
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const;
    void start();

    void send(std::string_view bytes);  // raw bytes, as typed or as junk
    void press(Key key, int times = 1);
    // What the emulated terminal sends for a key in its current modes, not sent:
    // ESC [ A for Up in the normal cursor-key mode, ESC O A in the application mode.
    std::string key_bytes(Key key);
    // Waits until the program has read everything sent so far.
    bool wait_input_read(milliseconds deadline = kDeadline);
    void send_signal(int sig);  // to the program
    // Under a stand-in shell: waits until the job has stopped and the shell has
    // taken the terminal back, as after Ctrl-Z.
    bool wait_stopped(milliseconds deadline = kDeadline);
    // Under a stand-in shell: fg, the terminal given to the job and SIGCONT sent to it.
    void bring_to_foreground();
    void resize(int rows, int cols);
    // Makes the terminal report rows x cols, the emulated screen left as it is.
    void report_size(int rows, int cols);
    void hang_up();  // closes the terminal's master side
    // Writes straight onto the emulated screen, as another program would.
    void scribble(std::string_view bytes);

    // Reads output until done() holds or the deadline passes.
    bool wait_until(const std::function<bool()>& done, milliseconds deadline = kDeadline);
    // 0-based row and column, as libvterm counts.
    bool wait_for_text(int row, int col, std::string_view text, milliseconds deadline = kDeadline);
    std::optional<Exit> wait_exit(milliseconds deadline = kDeadline);

    std::string row_text(int row) const;
    std::string text_at(int row, int col, std::size_t length) const;
    std::string screen_text() const;  // all rows, each ended by '\n'
    Cell cell(int row, int col) const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    bool ever_alt_screen() const { return ever_alt_screen_; }
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }

    // For measurements: the program's process, the bytes it has written to
    // the terminal so far (as read from it), and when the last of them came.
    pid_t pid() const { return program_pid_; }
    std::size_t output_bytes() const { return output_bytes_; }
    std::chrono::steady_clock::time_point last_output_at() const { return last_output_at_; }
    // When set, every byte read from the program is also appended there.
    void tap_output(std::string* sink) { output_tap_ = sink; }

    termios modes_at_start() const { return modes_at_start_; }
    termios modes_now() const;

    // Called from libvterm's callbacks.
    void note_prop(int prop, bool value);
    void note_cursor(int row, int col, bool visible);
    void answer(const char* bytes, std::size_t length);

private:
    void pump(milliseconds wait);

    RunOptions options_;
    std::string dir_;
    bool own_dir_ = true;
    int rows_, cols_;
    int master_ = -1;
    int slave_ = -1;  // kept open to see how much input is still unread
    bool closed_ = false;
    pid_t pid_ = -1;          // the program, or the stand-in shell that runs it
    pid_t program_pid_ = -1;
    int shell_control_ = -1;  // commands to the stand-in shell
    int shell_report_ = -1;   // what it reports: the job's pid, then a byte at each stop
    std::optional<Exit> exit_;
    termios modes_at_start_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    bool ever_alt_screen_ = false;
    int cursor_row_ = 0, cursor_col_ = 0;
    std::size_t output_bytes_ = 0;
    std::string sgr_carry_;  // the start of a color sequence cut between two reads
    std::chrono::steady_clock::time_point last_output_at_{};
    std::string* output_tap_ = nullptr;
    std::string* answer_sink_ = nullptr;
};

// The terminal settings a program must leave as it found them.
bool same_modes(const termios& a, const termios& b);

// Plays bytes the program wrote on a fresh rows x cols terminal and gives the
// background of the first cell they paint in other than the default one.
std::optional<Color> first_painted_background(std::string_view output, int rows, int cols);

// A program found on PATH, as a path; "" when there is none.
std::string on_path(const std::string& name);

// The write(2) calls (writev and the like among them) a running process has
// made so far, as its /proc/PID/io counts them; empty where they are not
// counted. A frame that reaches the terminal in one write counts one.
std::optional<long long> write_calls(pid_t pid);

// A 64-bit FNV-1a digest of a file's bytes, in hex; "" when it cannot be read.
std::string file_digest(const std::string& path);

struct PlainRun {
    std::string output;  // stdout and stderr together
    Exit exit;
};

// The program's output as libvterm can read it: a direct color's empty
// color-space field (38:2::R:G:B) dropped; carry holds a cut sequence's start.
std::string colon_rgb_for_libvterm(std::string& carry, const char* data, std::size_t length);

// Runs the program in dir in a session of its own with no controlling
// terminal, stdin from /dev/null and its output caught.
PlainRun run_without_terminal(const std::string& dir, const RunOptions& options = {});

}  // namespace e2e
