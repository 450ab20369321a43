// The qemu-nbd child, started, heard and reaped. It listens on a socket
// handed over as systemd's socket activation hands one (descriptor 3,
// LISTEN_PID, LISTEN_FDS), done here by hand so that the child gets a
// process group of its own and its standard error comes to us for the
// message. The socket's name is in a folder of the run's own, mode 0700, so
// that no other user can reach it, and is gone once we are connected, before
// the child is started: the one connection qemu-nbd serves is ours. The
// files of the image's chain are the child's from descriptor 4 on.
#include "nbd/qemu_nbd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/files.h"
#include "base/signals.h"
#include "nbd/nbd_disk.h"
#include "nbd/messages.h"

extern char** environ;

namespace nbd {

const char* server_program = "qemu-nbd";

namespace {

struct Server {
    pid_t pid = -1;
    int error_fd = -1;  // the read end of its standard error
    std::string said;   // what it wrote there
    int status = 0;     // as waitpid gave it, once reaped
    std::string room;   // the run's folder for the socket and links; "" when there is none
    std::vector<std::string> in_room;  // what was made in it, the folders first
} server;

// Decimal digits of n into `to`, for the child's environment. Safe after fork.
void put_number(char* to, long n) {
    char digits[24];
    int k = 0;
    do digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0) *to++ = digits[--k];
    *to = '\0';
}

[[noreturn]] void run_child(pid_t parent, int listener, int error_write, int null_fd, const int* files, int* lifted,
                            int file_count, const char* program, char* const* argv, char* const* envp,
                            char* pid_slot) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // also when we end by a crash or out of memory
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    // Every descriptor is first moved clear of where they all go.
    const int clear = child::kFirstFile + file_count;
    const int l = ::fcntl(listener, F_DUPFD, clear), e = ::fcntl(error_write, F_DUPFD, clear);
    const int z = ::fcntl(null_fd, F_DUPFD, clear);
    if (l < 0 || e < 0 || z < 0) ::_exit(127);
    for (int i = 0; i < file_count; ++i)
        if ((lifted[i] = ::fcntl(files[i], F_DUPFD, clear)) < 0) ::_exit(127);
    if (::dup2(z, 0) < 0 || ::dup2(z, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(l, 3) < 0) ::_exit(127);
    for (int i = 0; i < file_count; ++i)
        if (::dup2(lifted[i], child::kFirstFile + i) < 0) ::_exit(127);
    // Nothing else of ours: the terminal, the image's other descriptors.
    ::syscall(SYS_close_range, static_cast<unsigned>(clear), ~0u, 0u);
    put_number(pid_slot, static_cast<long>(::getpid()));
    ::execve(program, argv, envp);
    ::_exit(127);
}

// Where the run's folder goes: $TMPDIR when a socket's name fits below it, else /tmp.
std::string room_parent() {
    const char* tmp = std::getenv("TMPDIR");
    const std::size_t room = sizeof(sockaddr_un{}.sun_path) - sizeof "/huemark-XXXXXX/socket";
    if (tmp != nullptr && tmp[0] == '/' && std::strlen(tmp) < room) return tmp;
    return "/tmp";
}

}  // namespace

namespace child {

std::string find_program(const char* name) {
    if (std::strchr(name, '/') != nullptr) return ::access(name, X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (path == nullptr) path = "/usr/local/bin:/usr/bin:/bin";
    for (const char* from = path;;) {
        const char* end = std::strchr(from, ':');
        const std::string dir(from, end != nullptr ? static_cast<std::size_t>(end - from) : std::strlen(from));
        if (!dir.empty()) {
            const std::string full = dir + "/" + name;
            if (::access(full.c_str(), X_OK) == 0) return full;
        }
        if (end == nullptr) return "";
        from = end + 1;
    }
}

void drain_errors() {
    if (server.error_fd < 0) return;
    char bytes[512];
    for (;;) {
        const ssize_t n = ::read(server.error_fd, bytes, sizeof bytes);
        if (n > 0 && server.said.size() < 8192) server.said.append(bytes, static_cast<std::size_t>(n));
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

bool reap_within(int ms) {
    for (int waited = 0;; waited += 5) {
        int status = 0;
        const pid_t r = ::waitpid(server.pid, &status, WNOHANG);
        if (r == server.pid || (r < 0 && errno == ECHILD)) {
            server.status = r == server.pid ? status : 0;
            server.pid = -1;
            return true;
        }
        drain_errors();  // it may be blocked on a full pipe
        if (waited >= ms) return false;
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

void reap_for_sure(int grace_ms) {
    if (server.pid < 0) return;
    if (reap_within(grace_ms)) return;
    ::kill(-server.pid, SIGTERM);
    ::kill(-server.pid, SIGCONT);  // a stopped one could not end
    if (reap_within(2000)) return;
    ::kill(-server.pid, SIGKILL);
    int status = 0;
    while (::waitpid(server.pid, &status, 0) < 0 && errno == EINTR) {
    }
    server.status = status;
    server.pid = -1;
}

void stop() {
    if (server.pid < 0) return;
    ::kill(-server.pid, SIGTERM);
    ::kill(-server.pid, SIGCONT);
    reap_for_sure(2000);
}

void kill_now() {
    if (server.pid < 0) return;
    ::kill(-server.pid, SIGKILL);  // a stopped one dies too, and serves nothing queued
    reap_for_sure(0);
}

void forget() {
    drain_errors();
    if (server.error_fd >= 0) ::close(server.error_fd);
    server.error_fd = -1;
    clear_room();
}

std::string qemu_reason() {
    std::string s = server.said;
    const std::string lead = "qemu-nbd: ";
    if (s.rfind(lead, 0) == 0) s.erase(0, lead.size());
    const std::string open_lead = "Failed to blk_new_open '";
    if (s.rfind(open_lead, 0) == 0) {
        const std::size_t end = s.find("': ");
        if (end != std::string::npos) s.erase(0, end + 3);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

std::string how_it_ended() {
    if (WIFSIGNALED(server.status)) return said(Msg::EndedBySignal, {std::to_string(WTERMSIG(server.status))});
    if (WIFEXITED(server.status) && WEXITSTATUS(server.status) != 0) {
        const std::string why = qemu_reason();
        const std::string status = std::to_string(WEXITSTATUS(server.status));
        return why.empty() ? said(Msg::EndedWithStatus, {status}) : said(Msg::EndedWithStatusFor, {status, why});
    }
    return "";
}

bool make_room(const std::vector<std::pair<std::string, std::string>>& links, std::string& room,
               std::string& reason) {
    clear_room();
    std::string name = room_parent() + "/huemark-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        reason = said(Msg::NoSocketFolderFor, {files::system_reason(errno)});
        return false;
    }
    server.room = name;
    for (const auto& [at, target] : links) {
        const std::string path = name + "/" + at;
        const bool made = target.empty() ? ::mkdir(path.c_str(), 0700) == 0 : ::symlink(target.c_str(), path.c_str()) == 0;
        if (!made) {
            reason = said(Msg::NoLink, {name, files::system_reason(errno)});
            clear_room();
            return false;
        }
        server.in_room.push_back(at);
    }
    room = name;
    return true;
}

void clear_room() {
    if (server.room.empty()) return;
    for (auto name = server.in_room.rbegin(); name != server.in_room.rend(); ++name) {
        const std::string path = server.room + "/" + *name;
        if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    }
    ::unlink((server.room + "/socket").c_str());
    ::rmdir(server.room.c_str());
    server.room.clear();
    server.in_room.clear();
}

bool start(const std::string& program, const std::vector<std::string>& args, const std::vector<int>& files,
           int& client, std::string& reason) {
    client = -1;
    if (server.room.empty()) {
        reason = said(Msg::NoSocketFolder);
        return false;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        reason = said(Msg::NoSocket, {files::system_reason(errno)});
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = server.room + "/socket";
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_path.size() + 1);
    int pipe_fds[2] = {-1, -1};
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = ENAMETOOLONG;
    bool ready = socket_path.size() < sizeof address.sun_path;
    auto step = [&](bool done) {
        if (ready && !done) error = errno;
        ready = ready && done;
    };
    step(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
    step(::listen(listener, 1) == 0);
    if (ready) client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    step(client >= 0);
    step(::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0);
    ::unlink(socket_path.c_str());  // connected: no one else is to find it
    step(null_fd >= 0);
    step(::pipe2(pipe_fds, O_CLOEXEC) == 0);
    auto close_all = [&] {
        for (int fd : {listener, null_fd, pipe_fds[1]})
            if (fd >= 0) ::close(fd);
    };
    if (!ready) {
        close_all();
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        if (client >= 0) ::close(client);
        client = -1;
        reason = said(Msg::NoSocket, {files::system_reason(error)});
        return false;
    }

    // Everything the child needs is made before it exists: after fork it may not allocate.
    std::vector<std::string> env_strings;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "LISTEN_", 7) != 0) env_strings.emplace_back(*e);
    env_strings.emplace_back("LISTEN_FDS=1");
    env_strings.emplace_back("LISTEN_PID=" + std::string(24, '\0'));
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* const pid_slot = env_strings.back().data() + std::strlen("LISTEN_PID=");
    std::vector<std::string> arg_strings{server_program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<int> lifted(files.size() + 1);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        run_child(parent, listener, pipe_fds[1], null_fd, files.data(), lifted.data(), static_cast<int>(files.size()),
                  program.c_str(), argv.data(), envp.data(), pid_slot);
    const int fork_error = errno;
    close_all();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(client);
        client = -1;
        reason = said(Msg::NotStarted, {files::system_reason(fork_error)});
        return false;
    }
    ::setpgid(pid, pid);  // as the child does, whichever comes first
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    server.pid = pid;
    server.error_fd = pipe_fds[0];
    server.said.clear();
    server.status = 0;
    return true;
}

EndingHeld::EndingHeld() {
    sigemptyset(&held_);
    for (const int sig : signals::kEndingSignals) sigaddset(&held_, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held_, sig);
    if (::pthread_sigmask(SIG_BLOCK, &held_, &before_) != 0) return;
    fd_ = ::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

EndingHeld::~EndingHeld() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool EndingHeld::ending() {
    if (fd_ < 0) return false;
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    bool handled = false;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&held_, sig) != 1 || sigismember(&pending, sig) != 1 || sigismember(&before_, sig) == 1) continue;
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0) continue;
        if (now.sa_handler == SIG_DFL) return true;
        handled = true;
    }
    // Let the handlers have theirs (a blocked or ignored one stays as it was).
    if (handled) {
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        ::pthread_sigmask(SIG_BLOCK, &held_, nullptr);
    }
    return false;
}

Greeting greeting_within(int fd, int ms, EndingHeld& held) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p[2] = {{fd, POLLIN, 0}, {held.fd(), POLLIN, 0}};
        const int r = ::poll(p, held.fd() < 0 ? 1 : 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0 && p[1].revents != 0 && held.ending()) return Greeting::Ending;
        if (r > 0 && p[0].revents != 0) return Greeting::Came;
        if (r == 0 || (r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return Greeting::None;
    }
}

}  // namespace child

pid_t server_pid() { return server.pid; }

void hold_server(bool stop) {
    if (server.pid >= 0) ::kill(-server.pid, stop ? SIGSTOP : SIGCONT);
}

}  // namespace nbd
