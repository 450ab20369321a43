#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "screenkit/screenkit.h"
#include "tests/support/scratch.h"

extern char** environ;

namespace e2e {
namespace {

// Adds the text of errno, so call it before anything else can change errno.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string make_temp_dir() {
    const std::string dir = scratch::make_folder("e2e");
    if (dir.empty()) fail("mkdtemp");
    return dir;
}

// The parent's environment with the terminal and locale of the run, and
// the folders of the user's themes and of the history inside the run's
// folder (a bare environment: only these, and HOME there too); options.env
// has the last word. The parent's COLORTERM tells of the parent's terminal,
// not of libvterm: dropped.
std::vector<std::string> child_environment(const std::string& dir, const RunOptions& options) {
    std::vector<std::string> env;
    if (options.bare_environment) env.push_back("HOME=" + dir);
    for (char** entry = options.bare_environment ? nullptr : environ; entry && *entry; ++entry) {
        const std::string_view item = *entry;
        const std::string_view name = item.substr(0, item.find('='));
        // LC_ variables would override the LANG set below, and LINES and COLUMNS could override
        // the size of the terminal. Names set again below are dropped here so that none appears
        // twice.
        if (name == "TERM" || name == "LANG" || name.substr(0, 3) == "LC_" || name == "LINES" ||
            name == "COLUMNS" || name == "TERMINFO" || name == "ESCDELAY" || name == "COLORTERM" ||
            name == "XDG_STATE_HOME" || name == "XDG_DATA_HOME")
            continue;
        env.emplace_back(item);
    }
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    env.push_back("LANG=" + options.lang);
    env.push_back("XDG_STATE_HOME=" + dir + "/.state");
    env.push_back("XDG_DATA_HOME=" + dir + "/.data");
    for (const std::string& item : options.env) {
        // The name keeps its =, so TERM= does not also remove TERMINFO=. Each item needs an =:
        // without one the name would be empty and match every entry.
        const std::string name = item.substr(0, item.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(item);
    }
    return env;
}

// In the child: never returns.
[[noreturn]] void exec_program(const std::string& dir, const RunOptions& options) {
    // Status 126 tells that a step of the setup failed, 127 at the end that execve did.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!options.stdout_file.empty()) {
        const int out = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
        close(out);
    }
    std::vector<std::string> env = child_environment(dir, options);
    // These pointers lead into the strings of env, as those of argv do into program and args. The
    // strings must not be moved or changed before execve.
    std::vector<char*> envp;
    for (std::string& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    // Both ends are closed once standard output is a copy of the write end, so the pipe has no
    // reader and a write raises SIGPIPE or fails with EPIPE. Coming after stdout_file, this wins
    // when both are set.
    if (options.stdout_closed_pipe) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
        close(ends[0]);
        close(ends[1]);
    }
    if (options.file_size_limit >= 0) {
        // Soft and hard limit are set alike, so an unprivileged program cannot raise it again.
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    std::string program = options.program;
    std::vector<std::string> args = options.args;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // An ignored signal stays ignored across execve, so a test runner that ignores SIGPIPE would
    // otherwise change how the program meets a closed pipe.
    signal(SIGPIPE, SIG_DFL);
    for (int fd : options.closed_fds) close(fd);
    rlimit core{0, 0};  // a run ended by a crash signal leaves no core file behind
    // With core_allowed the soft limit goes up to whatever hard limit was inherited; if it cannot
    // be read, both stay 0.
    if (options.core_allowed && getrlimit(RLIMIT_CORE, &core) == 0) core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    if (options.open_files_limit >= 0) {
        // Only 0-2 open, whatever the test runner left open, so the limit counts the same everywhere.
        close_range(3, ~0U, 0);
        const rlimit limit{static_cast<rlim_t>(options.open_files_limit),
                           static_cast<rlim_t>(options.open_files_limit)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    // Last, so that nothing of this process runs under them: they are the program's.
    for (const auto& [resource, bytes] : {std::pair{RLIMIT_AS, options.address_space_limit},
                                          std::pair{RLIMIT_STACK, options.stack_limit}}) {
        // A negative value leaves the inherited limit as it is.
        if (bytes < 0) continue;
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// In the child that leads the terminal's session: a shell's job control in
// short. Never returns; it ends as the job ends, with its status.
[[noreturn]] void run_stand_in_shell(const std::string& dir, const RunOptions& options, int control, int report) {
    // Its own signals aside, so it outlives a hangup to tell how the job ended.
    for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) signal(sig, SIG_IGN);
    const bool foreground = options.job == RunOptions::Job::Foreground;
    const pid_t job = fork();
    if (job < 0) _exit(125);
    if (job == 0) {
        setpgid(0, 0);
        // Done while SIGTTOU is still ignored: a background group that sets the foreground group
        // would be stopped by it. The default actions come back after this.
        if (foreground && tcsetpgrp(STDIN_FILENO, getpgrp()) != 0) _exit(125);
        for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) signal(sig, SIG_DFL);
        // After the defaults, so the test's choice wins. Ignored and blocked signals both carry
        // over into the program through execve.
        for (const int sig : options.ignored_signals) signal(sig, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int sig : options.blocked_signals) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        // Close-on-exec is not enough here: with job_of_two the process in the middle never calls
        // execve and would keep both pipe ends open.
        close(control);
        close(report);
        // Both processes stay in the job's group, so a signal to the group, such as one from the
        // terminal's keys, reaches the two of them.
        if (options.job_of_two) {
            const pid_t program = fork();
            if (program < 0) _exit(125);
            if (program > 0) {
                // As sh -c does: wait for the program and end as it ended.
                int status = 0;
                while (waitpid(program, &status, 0) < 0)
                    if (errno != EINTR) _exit(125);
                if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
                // Dies of the same signal, so the shell that waits for it sees a signal and not an
                // exit code. The 125 below is reached if the signal did not end it.
                signal(WTERMSIG(status), SIG_DFL);
                kill(getpid(), WTERMSIG(status));
                _exit(125);
            }
        }
        exec_program(dir, options);
    }
    setpgid(job, job);  // as the job does itself: whichever comes first
    if (foreground) tcsetpgrp(STDIN_FILENO, job);
    // The first thing on the report pipe is the raw pid, which start reads; after it come single
    // bytes, one for each stop.
    if (write(report, &job, sizeof job) != sizeof job) _exit(125);
    for (;;) {
        int status = 0;
        // Does not block, because the loop also has to serve commands; the poll of 10 ms below
        // paces it.
        if (waitpid(job, &status, WUNTRACED | WNOHANG) == job) {
            if (WIFSTOPPED(status)) {
                // The shell takes the terminal back from the stopped job, as a shell does before
                // its prompt. It may do so from the background since it ignores SIGTTOU.
                tcsetpgrp(STDIN_FILENO, getpgrp());
                const char stopped = 'S';
                if (write(report, &stopped, 1) != 1) _exit(125);
            } else if (WIFEXITED(status)) {
                _exit(WEXITSTATUS(status));
            } else if (WIFSIGNALED(status)) {
                // The shell is about to die of the job's signal itself, and the limit is there so
                // that this second death writes no core file.
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                signal(WTERMSIG(status), SIG_DFL);
                kill(getpid(), WTERMSIG(status));
                _exit(125);
            }
        }
        pollfd command{control, POLLIN, 0};
        if (poll(&command, 1, 10) <= 0) continue;
        char c = 0;
        if (read(control, &c, 1) != 1) _exit(125);  // the test has gone
        if (c == 'f') {
            // The terminal is handed over before SIGCONT, or the job could wake in the background
            // and be stopped again at its first read. The negative pid reaches the whole group.
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
        }
    }
}

// Turns a wait status into separate fields: a program that exited with 3 gives code 3 and signal
// 0, one ended by SIGKILL gives code -1 and signal 9.
Exit exit_of(int status) {
    Exit exit;
    exit.exited = WIFEXITED(status);
    exit.code = exit.exited ? WEXITSTATUS(status) : -1;
    exit.signaled = WIFSIGNALED(status);
    exit.signal = exit.signaled ? WTERMSIG(status) : 0;
    exit.core_dumped = exit.signaled && WCOREDUMP(status);
    return exit;
}

// libvterm 0.1.4 reads the ITU form of a direct color, 38:2::R:G:B (an
// empty color-space field, as xterm-direct's setaf sends it), as 38:2:R:G:B
// with the empty field for red. The field is dropped on the way in; a
// sequence cut between two reads is held until the rest comes.
constexpr std::string_view kColonRgb = "8:2::";

}  // namespace

// Returns the text to feed to libvterm and leaves an unfinished start of the pattern in carry for
// the next call, so use one carry for each stream. 38:2::255:0:0 becomes 38:2:255:0:0; since the
// pattern begins at the 8, backgrounds with 48 are covered too.
std::string colon_rgb_for_libvterm(std::string& carry, const char* data, std::size_t length) {
    std::string text = carry + std::string(data, length);
    carry.clear();
    for (std::size_t at = text.find(kColonRgb); at != std::string::npos; at = text.find(kColonRgb, at))
        text.erase(at + kColonRgb.size() - 1, 1);
    // Looks for the longest end of the text that could begin the pattern, from four characters
    // down to one. A read that ends in 38:2: has 8:2: held back, and if the next one starts with a
    // colon the pattern is whole and gets shortened.
    for (std::size_t keep = kColonRgb.size() - 1; keep > 0; --keep) {
        if (text.size() >= keep && text.compare(text.size() - keep, keep, kColonRgb.substr(0, keep)) == 0) {
            carry = text.substr(text.size() - keep);
            text.resize(text.size() - keep);
            break;
        }
    }
    return text;
}

namespace {

// A default color has its index or its red, green and blue filled in as well, so look at
// is_default first.
Color color_of(const VTermColor& color) {
    Color out;
    out.is_default = VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color);
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        out.indexed = true;
        out.index = color.indexed.idx;
    } else {
        out.red = color.rgb.red;
        out.green = color.rgb.green;
        out.blue = color.rgb.blue;
    }
    return out;
}

// These callbacks get the PtyRun as their user pointer, and the 1 they return tells libvterm that
// the event was handled.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_ALTSCREEN)
        static_cast<PtyRun*>(user)->note_prop(prop, value->boolean != 0);
    return 1;
}

int on_movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    static_cast<PtyRun*>(user)->note_cursor(pos.row, pos.col, visible != 0);
    return 1;
}

// Called from inside vterm_keyboard_key and vterm_input_write, with key codes and with replies to
// what the program asked of its terminal.
void on_output(const char* bytes, std::size_t length, void* user) {
    static_cast<PtyRun*>(user)->answer(bytes, length);
}

// Filled by position, so the order has to be that of VTermScreenCallbacks: the third entry is the
// cursor, the fourth the terminal properties.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, on_movecursor, on_settermprop, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

const char* huemark_path() { return HUEMARK_PROGRAM; }

// Makes the folder and the screen but starts nothing; that is left to start. A folder given in the
// options belongs to the caller: TARN.EXE is not written there, and the destructor does not remove
// it.
PtyRun::PtyRun(RunOptions options)
    : options_(std::move(options)),
      dir_(options_.folder.empty() ? make_temp_dir() : options_.folder),
      own_dir_(options_.folder.empty()),
      rows_(options_.rows),
      cols_(options_.cols) {
    if (options_.write_tarn && own_dir_ && !sampletarn::write_file(path("TARN.EXE"), sampletarn::make(options_.tarn)))
        fail("writing TARN.EXE");
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Set before the reset, so the cursor and property changes that the reset reports are noted
    // too.
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // Goes straight to the screen, as if printed before the program began; it does not count in
    // output_bytes_.
    if (!options_.before.empty()) vterm_input_write(vt_, options_.before.data(), options_.before.size());
}

PtyRun::~PtyRun() {
    // Once exit_ is set the process has been reaped and its pid may belong to another, so nothing
    // is killed then. Otherwise it is killed and reaped here, leaving no zombie.
    if (pid_ > 0 && !exit_) {
        if (program_pid_ != pid_) kill(-program_pid_, SIGKILL);  // a job, its group, outlives its shell
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (shell_control_ >= 0) close(shell_control_);
    if (shell_report_ >= 0) close(shell_report_);
    vterm_free(vt_);
    if (own_dir_) scratch::remove_folder(dir_);
}

std::string PtyRun::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

void PtyRun::start() {
    winsize size{};
    // The size told to the program can differ from that of the screen kept here; 0 means they
    // agree.
    size.ws_row = static_cast<unsigned short>(options_.reported_rows ? options_.reported_rows : rows_);
    size.ws_col = static_cast<unsigned short>(options_.reported_cols ? options_.reported_cols : cols_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
    if (tcgetattr(slave_, &modes_at_start_) != 0) fail("tcgetattr");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    const bool under_shell = options_.job != RunOptions::Job::Leader;
    int control[2] = {-1, -1};
    int report[2] = {-1, -1};
    if (under_shell && (pipe2(control, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)) fail("pipe");
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        close(master_);
        // Starts a new session with the slave as its controlling terminal and as descriptors 0 to
        // 2.
        if (login_tty(slave_) != 0) _exit(125);
        if (!under_shell) exec_program(dir_, options_);
        close(control[1]);
        close(report[0]);
        run_stand_in_shell(dir_, options_, control[0], report[1]);
    }
    // pump reads until EAGAIN, which needs a master that does not block.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    program_pid_ = pid_;
    if (!under_shell) return;
    // Each side keeps one end of each pipe. With this copy gone, the read below ends if the shell
    // dies without reporting, and the shell's read ends once the test has closed its control end.
    close(control[0]);
    close(report[1]);
    shell_control_ = control[1];
    shell_report_ = report[0];
    pollfd first{shell_report_, POLLIN, 0};
    pid_t job = -1;
    if (poll(&first, 1, static_cast<int>(kDeadline.count())) <= 0 ||
        read(shell_report_, &job, sizeof job) != sizeof job)
        fail("the stand-in shell did not start the job");
    program_pid_ = job;
    // Left blocking until the pid is in; from here on wait_stopped looks for a byte without
    // waiting.
    fcntl(shell_report_, F_SETFL, O_NONBLOCK);
}

bool PtyRun::wait_stopped(milliseconds deadline) {
    return wait_until([&] {
        char stopped = 0;
        return read(shell_report_, &stopped, 1) == 1 && stopped == 'S';
    }, deadline);
}

void PtyRun::bring_to_foreground() {
    const char fg = 'f';
    if (write(shell_control_, &fg, 1) != 1) fail("telling the stand-in shell fg");
}

// Writes in as many pieces as the terminal accepts. One deadline covers the whole call, and
// running past it is an error.
void PtyRun::send(std::string_view bytes) {
    if (master_ < 0) return;  // hung up: nobody reads it
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < end) {
            pump(milliseconds(10));  // the program is busy: let its output through meanwhile
            continue;
        }
        if (n <= 0) fail("writing to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyRun::press(Key key, int times) {
    // Indexed by the value of Key, so the entries must keep the order of that enum.
    static const VTermKey kKeys[] = {
        VTERM_KEY_UP,       VTERM_KEY_DOWN,      VTERM_KEY_LEFT,  VTERM_KEY_RIGHT,  VTERM_KEY_HOME,
        VTERM_KEY_END,      VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN, VTERM_KEY_ENTER, VTERM_KEY_ESCAPE,
        VTERM_KEY_TAB,      VTERM_KEY_BACKSPACE, static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)),
    };
    for (int i = 0; i < times; ++i)
        vterm_keyboard_key(vt_, kKeys[static_cast<int>(key)], VTERM_MOD_NONE);  // answered through answer()
}

// Has libvterm encode the key without sending it: while answer_sink_ is set, answer collects the
// bytes there. The result follows the keyboard modes the program has switched on so far.
std::string PtyRun::key_bytes(Key key) {
    std::string bytes;
    answer_sink_ = &bytes;
    press(key);
    answer_sink_ = nullptr;
    return bytes;
}

bool PtyRun::wait_input_read(milliseconds deadline) {
    // Bytes reach the program's input queue a moment after the write, so an
    // empty queue counts only once it stays empty for a few looks.
    int empty_looks = 0;
    // wait_until pumps for up to 10 ms between looks, so with a silent program five looks take
    // about 40 ms. One look that finds bytes starts the count again.
    return wait_until([&] {
        int unread = 0;
        const bool empty = ioctl(slave_, FIONREAD, &unread) == 0 && unread == 0;
        empty_looks = empty ? empty_looks + 1 : 0;
        return empty_looks >= 5;
    }, deadline);
}

// Goes to one process, not to its group. Under the shell that is the job, which with job_of_two is
// the process that waits for the program.
void PtyRun::send_signal(int sig) {
    if (kill(program_pid_, sig) != 0) fail("kill");
}

// The screen kept here changes first, so that what the program redraws after SIGWINCH lands on the
// new size. report_size alone tells the program and leaves this screen as it was.
void PtyRun::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    report_size(rows, cols);
}

void PtyRun::report_size(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");  // the kernel sends SIGWINCH
}

// Closing the master side hangs up the terminal. The -1 makes send drop its bytes and pump merely
// sleep; resize, report_size and modes_now need the master and fail from here on.
void PtyRun::hang_up() {
    close(master_);
    master_ = -1;
}

void PtyRun::scribble(std::string_view bytes) {
    // Takes in output that is already waiting, so the scribble lands on top of it and not beneath.
    pump(milliseconds(0));
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtyRun::pump(milliseconds wait) {
    if (master_ < 0 || closed_) {
        // Still takes the time asked for, so that loops built on pump do not spin.
        usleep(static_cast<useconds_t>(wait.count() * 1000));
        return;
    }
    // Waits at most that long for the first output, then reads what is there without waiting
    // further.
    pollfd pty{master_, POLLIN, 0};
    if (poll(&pty, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) return;  // read all there is for now
        if (n <= 0) {
            closed_ = true;  // every program-side descriptor is closed
            return;
        }
        output_bytes_ += static_cast<std::size_t>(n);
        last_output_at_ = std::chrono::steady_clock::now();
        // The tap gets the bytes as the program wrote them, before the color sequences are changed
        // for libvterm.
        if (output_tap_) output_tap_->append(buffer, static_cast<std::size_t>(n));
        const std::string fed = colon_rgb_for_libvterm(sgr_carry_, buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, fed.data(), fed.size());
    }
}

// Pumps before it looks, and looks before it checks the time, so even a deadline of 0 gives one
// look at an up-to-date screen.
bool PtyRun::wait_until(const std::function<bool()>& done, milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        pump(milliseconds(0));
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(milliseconds(10));
    }
}

bool PtyRun::wait_for_text(int row, int col, std::string_view text, milliseconds deadline) {
    // Its size in bytes is used as the number of cells to read, so the text has to be one byte to
    // a cell, as ASCII is.
    const std::string wanted(text);
    return wait_until([&] { return text_at(row, col, wanted.size()) == wanted; }, deadline);
}

std::optional<Exit> PtyRun::wait_exit(milliseconds deadline) {
    // A process can be reaped once, so later calls return the stored result.
    if (exit_) return exit_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Reading goes on during the wait, or a program with much to print would block on a full
        // terminal and not end.
        pump(milliseconds(10));
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_ = exit_of(status);
            pump(milliseconds(50));  // whatever it wrote last
            return exit_;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    }
}

Cell PtyRun::cell(int row, int col) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &raw);
    Cell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
        if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;  // right half of a wide character
        screenkit::append_utf8(out.text, raw.chars[i]);
    }
    // An unwritten cell reads as a space, which keeps columns in place in text_at. The right half
    // of a wide character gives a space too.
    if (out.text.empty()) out.text = " ";
    out.fg = color_of(raw.fg);
    out.bg = color_of(raw.bg);
    out.bold = raw.attrs.bold;
    out.blink = raw.attrs.blink;
    out.reverse = raw.attrs.reverse;
    out.underline = raw.attrs.underline != 0;
    return out;
}

// Counts cells, not bytes, and stops at the right edge, so the result can be shorter than asked.
std::string PtyRun::text_at(int row, int col, std::size_t length) const {
    std::string out;
    for (int c = col; c < cols_ && static_cast<std::size_t>(c - col) < length; ++c) out += cell(row, c).text;
    return out;
}

std::string PtyRun::row_text(int row) const { return text_at(row, 0, static_cast<std::size_t>(cols_)); }

std::string PtyRun::screen_text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
    return out;
}

termios PtyRun::modes_now() const {
    termios modes{};
    // On Linux a query on the master side answers with the modes that the program set on its own
    // side.
    if (tcgetattr(master_, &modes) != 0) fail("tcgetattr");
    return modes;
}

void PtyRun::note_prop(int prop, bool value) {
    if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value;
    if (prop == VTERM_PROP_ALTSCREEN) alt_screen_ = value;
    // Stays true once set, so a test can tell after the program has left the alternate screen that
    // it was there.
    ever_alt_screen_ = ever_alt_screen_ || alt_screen_;
}

void PtyRun::note_cursor(int row, int col, bool visible) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_visible_ = visible;
}

void PtyRun::answer(const char* bytes, std::size_t length) {
    if (answer_sink_) {
        answer_sink_->append(bytes, length);
        return;
    }
    send(std::string_view(bytes, length));
}

// Compares by field: a memcmp of the whole struct would also take in padding and the line speeds.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

namespace {

struct Painting {
    VTermScreen* screen;
    std::optional<Color> first;
};

// The ends of rect are exclusive. The search stops at the first cell with a background other than
// the default, and once one is found later calls change nothing.
int on_damage(VTermRect rect, void* user) {
    auto* painting = static_cast<Painting*>(user);
    for (int row = rect.start_row; row < rect.end_row && !painting->first; ++row)
        for (int col = rect.start_col; col < rect.end_col && !painting->first; ++col) {
            VTermScreenCell raw{};
            vterm_screen_get_cell(painting->screen, VTermPos{row, col}, &raw);
            if (!VTERM_COLOR_IS_DEFAULT_BG(&raw.bg)) painting->first = color_of(raw.bg);
        }
    return 1;
}

}  // namespace

std::optional<Color> first_painted_background(std::string_view output, int rows, int cols) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    Painting painting{screen, std::nullopt};
    VTermScreenCallbacks callbacks{};
    callbacks.damage = on_damage;
    vterm_screen_set_callbacks(screen, &callbacks, &painting);
    // Damage is reported cell by cell and not gathered into larger areas, which would blur the
    // order of painting.
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_CELL);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    // A byte at a time, so each cell is looked at as it is painted.
    for (std::size_t i = 0; i < output.size() && !painting.first; ++i) {
        vterm_input_write(vt, output.data() + i, 1);
        vterm_screen_flush_damage(screen);
    }
    vterm_free(vt);
    return painting.first;
}

// Takes the first executable match in the order of PATH, or "" when there is none. Empty entries,
// which a shell reads as the current folder, are skipped.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

// Reads the kernel's count of write system calls: from "syscw: 42" the part after the colon is "
// 42", and stoll skips the space. None when the file cannot be read; compare two readings to count
// the writes between them.
std::optional<long long> write_calls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("syscw:", 0) == 0) return std::stoll(line.substr(6));
    return std::nullopt;
}

// Folds the bytes in one by one, so their order counts, and the multiplication is meant to wrap at
// 64 bits. An empty file gives the 16 digits of the starting value, while one that cannot be
// opened gives "".
std::string file_digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        hash ^= static_cast<unsigned char>(*it);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

PlainRun run_without_terminal(const std::string& dir, const RunOptions& options) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // Descriptors 0 to 2 are replaced below as well, so the program finds no terminal there or
        // through /dev/tty.
        setsid();  // a new session has no controlling terminal
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        RunOptions plain = options;
        // Otherwise exec_program would send standard output to that file and the pipe would carry
        // standard error alone.
        plain.stdout_file.clear();
        exec_program(dir, plain);
    }
    // While the parent held a write end, read would not report the end of the output.
    close(pipe_fds[1]);
    PlainRun run;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    char buffer[4096];
    for (;;) {
        pollfd out{pipe_fds[0], POLLIN, 0};
        if (poll(&out, 1, 10) > 0) {
            const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() >= end) {
            // A run past the deadline is killed, and its exit then shows SIGKILL beside the output
            // read so far.
            kill(pid, SIGKILL);
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit = exit_of(status);
    return run;
}

}  // namespace e2e
