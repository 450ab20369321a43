// The qemu-nbd child and the libnbd connection to it.
//
// qemu-nbd listens on a socket handed over as systemd's socket activation
// hands one (descriptor 3, LISTEN_PID, LISTEN_FDS), done here by hand so
// that the child gets a process group of its own and its standard error
// comes to us for the message. The socket is unix and abstract: it has no
// file, so none is left behind however the run ends. We connect before the
// child is started, so the one connection qemu-nbd serves is ours.
#include <dlfcn.h>
#include <fcntl.h>
#include <libnbd.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "nbd/nbd_disk.h"

extern char** environ;

namespace nbd {

std::uint64_t bytes_read = 0;
std::uint64_t bytes_written = 0;
const char* library_file = "libnbd.so.0";
const char* server_program = "qemu-nbd";

namespace {

// libnbd's calls, looked up once it is loaded.
struct Library {
    void* handle = nullptr;
    decltype(&::nbd_create) create = nullptr;
    decltype(&::nbd_close) close = nullptr;
    decltype(&::nbd_connect_socket) connect_socket = nullptr;
    decltype(&::nbd_get_size) get_size = nullptr;
    decltype(&::nbd_pread) pread = nullptr;
    decltype(&::nbd_pwrite) pwrite = nullptr;
    decltype(&::nbd_flush) flush = nullptr;
    decltype(&::nbd_shutdown) shutdown = nullptr;
    decltype(&::nbd_get_error) get_error = nullptr;
} lib;

struct Server {
    pid_t pid = -1;
    int error_fd = -1;  // the read end of its standard error
    std::string said;   // what it wrote there
    int status = 0;     // as waitpid gave it, once reaped
    nbd_handle* handle = nullptr;
    std::uint64_t size = 0;
} server;

bool end_registered = false;

template <typename T>
bool look_up(T& to, const char* name) {
    to = reinterpret_cast<T>(::dlsym(lib.handle, name));
    return to != nullptr;
}

std::string loaded_file;  // what library_file named when it was loaded

bool load_library() {
    if (lib.handle != nullptr && loaded_file == library_file) return true;
    if (lib.handle != nullptr) ::dlclose(lib.handle);  // named anew; no handle is open here
    lib = Library{};
    void* handle = ::dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    lib.handle = handle;
    if (look_up(lib.create, "nbd_create") && look_up(lib.close, "nbd_close") &&
        look_up(lib.connect_socket, "nbd_connect_socket") && look_up(lib.get_size, "nbd_get_size") &&
        look_up(lib.pread, "nbd_pread") && look_up(lib.pwrite, "nbd_pwrite") && look_up(lib.flush, "nbd_flush") &&
        look_up(lib.shutdown, "nbd_shutdown") && look_up(lib.get_error, "nbd_get_error")) {
        loaded_file = library_file;
        return true;
    }
    ::dlclose(handle);
    lib = Library{};
    return false;
}

std::string library_error() {
    const char* e = lib.get_error != nullptr ? lib.get_error() : nullptr;
    return e != nullptr && *e != '\0' ? e : std::strerror(errno ? errno : EIO);
}

// The program's full name along PATH; "" when it is not there.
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

// QEMU's options name a file with its commas doubled.
std::string escaped(const std::string& path) {
    std::string out;
    for (char c : path) out += c == ',' ? std::string(",,") : std::string(1, c);
    return out;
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

// Waits up to `ms` for the child to end; true once it is reaped.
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

void forget_server() {
    drain_errors();
    if (server.error_fd >= 0) ::close(server.error_fd);
    server.error_fd = -1;
}

// qemu-nbd's own words, its name and the option string taken off: one line.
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
    if (WIFSIGNALED(server.status)) return "qemu-nbd was ended by signal " + std::to_string(WTERMSIG(server.status));
    if (WIFEXITED(server.status) && WEXITSTATUS(server.status) != 0) {
        const std::string why = qemu_reason();
        return "qemu-nbd ended with status " + std::to_string(WEXITSTATUS(server.status)) +
               (why.empty() ? "" : ": " + why);
    }
    return "";
}

// When a call on the connection failed: the child's end, if that is why, or libnbd's error.
std::string failure() {
    const std::string error = library_error();
    if (server.pid >= 0 && !reap_within(200)) return error;  // a dying one gets a moment to be gone
    const std::string ended = how_it_ended();
    return ended.empty() ? "qemu-nbd ended: " + error : ended;
}

// Moves a descriptor of the child to one clear of 0-3. Safe after fork.
int lift(int fd) { return ::fcntl(fd, F_DUPFD, 10); }

// Decimal digits of n into `to`, for the child's environment. Safe after fork.
void put_number(char* to, long n) {
    char digits[24];
    int k = 0;
    do digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0) *to++ = digits[--k];
    *to = '\0';
}

[[noreturn]] void run_child(pid_t parent, int listener, int error_write, int null_fd, const char* program,
                            char* const* argv, char* const* envp, char* pid_slot) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // also when we end by a crash or out of memory
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    const int l = lift(listener), e = lift(error_write), z = lift(null_fd);
    if (l < 0 || e < 0 || z < 0) ::_exit(127);
    if (::dup2(z, 0) < 0 || ::dup2(z, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(l, 3) < 0) ::_exit(127);
    ::syscall(SYS_close_range, 4u, ~0u, 0u);  // nothing else of ours: the terminal, the image
    put_number(pid_slot, static_cast<long>(::getpid()));
    ::execve(program, argv, envp);
    ::_exit(127);
}

bool start_server(const std::string& program, const std::vector<std::string>& args, int& client, std::string& reason) {
    client = -1;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        reason = std::string("no socket for qemu-nbd: ") + std::strerror(errno);
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = sizeof(sa_family_t);  // an abstract name of the kernel's choosing
    int pipe_fds[2] = {-1, -1};
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    bool ready = ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener, 1) == 0;
    length = sizeof address;
    ready = ready && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (ready) client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ready = ready && client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ready = ready && null_fd >= 0 && ::pipe2(pipe_fds, O_CLOEXEC) == 0;
    const int error = errno;
    auto close_all = [&] {
        for (int fd : {listener, null_fd, pipe_fds[1]})
            if (fd >= 0) ::close(fd);
    };
    if (!ready) {
        close_all();
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        if (client >= 0) ::close(client);
        client = -1;
        reason = std::string("no socket for qemu-nbd: ") + std::strerror(error);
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

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) run_child(parent, listener, pipe_fds[1], null_fd, program.c_str(), argv.data(), envp.data(), pid_slot);
    const int fork_error = errno;
    close_all();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(client);
        client = -1;
        reason = std::string("qemu-nbd could not be started: ") + std::strerror(fork_error);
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

// Whether the server has written to the socket, or closed it, within `ms`.
bool greeting_within(int fd, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0) return true;
        if (r == 0 || (r < 0 && errno != EINTR)) return false;
    }
}

}  // namespace

int answer_ms = 10000;

Outcome open_disk(const std::string& path, const Format& format, Access access, std::string& reason) {
    end_disk();
    const std::string program = find_program(server_program);
    if (program.empty() || !load_library()) {
        reason = std::string("a ") + format.title + "; install qemu-utils and libnbd0 to reach inside it";
        return Outcome::Missing;
    }
    if (!end_registered) end_registered = std::atexit(end_disk) == 0;
    std::string options = std::string("driver=") + format.driver + ",file.driver=file,file.filename=" + escaped(path);
    if (access == Access::SharedRead) options += ",force-share=on";
    std::vector<std::string> args;
    if (access != Access::Write) args.emplace_back("--read-only");
    args.insert(args.end(), {"--image-opts", options});
    int client = -1;
    if (!start_server(program, args, client, reason)) return Outcome::Refused;
    // qemu-nbd greets first, once the image is open; one that never does is not waited for forever.
    if (!greeting_within(client, answer_ms)) {
        ::close(client);
        end_disk();
        reason = "qemu-nbd did not answer within " + std::to_string(answer_ms / 1000.0).substr(0, 4) + " s";
        return Outcome::Refused;
    }
    server.handle = lib.create();
    // The handle owns the socket from here on, connected or not.
    const bool connected = server.handle != nullptr && lib.connect_socket(server.handle, client) == 0;
    if (server.handle == nullptr) ::close(client);
    const std::int64_t size = connected ? lib.get_size(server.handle) : -1;
    if (size >= 0) {
        server.size = static_cast<std::uint64_t>(size);
        return Outcome::Open;
    }
    const std::string error = library_error();
    if (server.handle != nullptr) lib.close(server.handle);
    server.handle = nullptr;
    reap_for_sure(5000);
    forget_server();
    const std::string said = qemu_reason();
    if (said.find("Failed to get") != std::string::npos && said.find("lock") != std::string::npos) {
        reason = "the image is in use by QEMU";
        return Outcome::Locked;
    }
    if (!said.empty()) reason = "QEMU cannot open it: " + said;
    else if (const std::string ended = how_it_ended(); !ended.empty()) reason = ended;
    else reason = "qemu-nbd did not serve it: " + error;
    return Outcome::Refused;
}

bool disk_open() { return server.handle != nullptr; }
std::uint64_t disk_size() { return server.handle != nullptr ? server.size : 0; }
pid_t server_pid() { return server.pid; }
bool library_loaded() { return lib.handle != nullptr; }

bool read_at(std::uint64_t at, void* to, std::size_t n, std::string& reason) {
    if (server.handle == nullptr) {
        reason = "the image is not open";
        return false;
    }
    drain_errors();  // so that what qemu-nbd says never fills the pipe and stops it
    if (lib.pread(server.handle, to, n, at, 0) != 0) {
        reason = failure();
        return false;
    }
    bytes_read += n;
    return true;
}

bool write_at(std::uint64_t at, const void* from, std::size_t n, std::string& reason) {
    if (server.handle == nullptr) {
        reason = "the image is not open";
        return false;
    }
    drain_errors();
    if (lib.pwrite(server.handle, from, n, at, 0) != 0) {
        reason = failure();
        return false;
    }
    bytes_written += n;
    return true;
}

bool flush(std::string& reason) {
    if (server.handle == nullptr || lib.flush(server.handle, 0) != 0) {
        reason = server.handle == nullptr ? "the image is not open" : failure();
        return false;
    }
    return true;
}

bool close_disk(std::string& reason) {
    if (server.handle == nullptr && server.pid < 0) return true;
    bool clean = true;
    if (server.handle != nullptr) {
        if (lib.shutdown(server.handle, 0) != 0) {
            reason = failure();
            clean = false;
        }
        lib.close(server.handle);
        server.handle = nullptr;
    }
    // Its client gone, qemu-nbd ends by itself.
    const bool by_itself = reap_within(5000);
    if (!by_itself) reap_for_sure(0);
    forget_server();
    if (clean && !by_itself) {
        reason = "qemu-nbd did not end after the disconnect";
        clean = false;
    }
    if (clean) {
        if (const std::string ended = how_it_ended(); !ended.empty()) {
            reason = ended;
            clean = false;
        }
    }
    return clean;
}

void end_disk() {
    if (server.handle != nullptr) lib.close(server.handle);
    server.handle = nullptr;
    if (server.pid >= 0) {
        ::kill(-server.pid, SIGTERM);
        ::kill(-server.pid, SIGCONT);
        reap_for_sure(2000);
    }
    forget_server();
}

void hold_server(bool stop) {
    if (server.pid >= 0) ::kill(-server.pid, stop ? SIGSTOP : SIGCONT);
}

}  // namespace nbd
