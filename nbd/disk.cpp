// The libnbd connection to the qemu-nbd child (qemu_nbd.cpp): libnbd loaded
// with dlopen when the first such image is opened, the image's chain
// looked at first (image_chain.cpp), the disk's size, and reads, writes,
// the flush and the disconnect over the socket, each given as long as the
// greeting is; a failed call told in the child's words when its end is why.
#include <dlfcn.h>
#include <libnbd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "nbd/image_chain.h"
#include "nbd/nbd_disk.h"
#include "nbd/qemu_nbd.h"
#include "nbd/messages.h"

namespace nbd {

const char* library_file = "libnbd.so.0";

namespace {

// libnbd's calls, looked up once it is loaded.
struct Library {
    void* handle = nullptr;
    decltype(&::nbd_create) create = nullptr;
    decltype(&::nbd_close) close = nullptr;
    decltype(&::nbd_aio_connect_socket) connect_socket = nullptr;
    decltype(&::nbd_aio_is_connecting) is_connecting = nullptr;
    decltype(&::nbd_aio_is_ready) is_ready = nullptr;
    decltype(&::nbd_aio_is_closed) is_closed = nullptr;
    decltype(&::nbd_aio_is_dead) is_dead = nullptr;
    decltype(&::nbd_poll) poll = nullptr;
    decltype(&::nbd_get_size) get_size = nullptr;
    decltype(&::nbd_aio_pread) pread = nullptr;
    decltype(&::nbd_aio_pwrite) pwrite = nullptr;
    decltype(&::nbd_aio_flush) flush = nullptr;
    decltype(&::nbd_aio_command_completed) completed = nullptr;
    decltype(&::nbd_aio_disconnect) disconnect = nullptr;
    decltype(&::nbd_get_error) get_error = nullptr;
} lib;

// The connection to the child, once made; what went through it is kept
// past its end until the next open.
struct Connection {
    nbd_handle* handle = nullptr;
    std::uint64_t size = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_written = 0;
} connection;

bool end_registered = false;

template <typename T>
bool look_up(T& to, const char* name) {
    to = reinterpret_cast<T>(::dlsym(lib.handle, name));
    return to != nullptr;
}

std::string loaded_file;  // what library_file named when it was loaded

// "" once loaded; else "missing" when there is no such library, or the loader's words.
std::string load_library() {
    if (lib.handle != nullptr && loaded_file == library_file) return "";
    if (lib.handle != nullptr) ::dlclose(lib.handle);  // named anew; no handle is open here
    lib = Library{};
    void* handle = ::dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* said = ::dlerror();
        const std::string words = said != nullptr ? said : "";
        return words.empty() || words.find("No such file or directory") != std::string::npos ? "missing" : words;
    }
    lib.handle = handle;
    if (look_up(lib.create, "nbd_create") && look_up(lib.close, "nbd_close") &&
        look_up(lib.connect_socket, "nbd_aio_connect_socket") && look_up(lib.is_connecting, "nbd_aio_is_connecting") &&
        look_up(lib.is_ready, "nbd_aio_is_ready") && look_up(lib.is_closed, "nbd_aio_is_closed") &&
        look_up(lib.is_dead, "nbd_aio_is_dead") && look_up(lib.poll, "nbd_poll") &&
        look_up(lib.get_size, "nbd_get_size") && look_up(lib.pread, "nbd_aio_pread") &&
        look_up(lib.pwrite, "nbd_aio_pwrite") && look_up(lib.flush, "nbd_aio_flush") &&
        look_up(lib.completed, "nbd_aio_command_completed") && look_up(lib.disconnect, "nbd_aio_disconnect") &&
        look_up(lib.get_error, "nbd_get_error")) {
        loaded_file = library_file;
        return "";
    }
    const char* said = ::dlerror();
    const std::string words = said != nullptr && *said != '\0' ? said : nbd::said(Msg::NotLibnbd, {library_file});
    ::dlclose(handle);
    lib = Library{};
    return words;
}

std::string library_error() {
    const char* e = lib.get_error != nullptr ? lib.get_error() : nullptr;
    return e != nullptr && *e != '\0' ? e : files::system_reason(errno ? errno : EIO);
}

// When a call on the connection failed: the child's end, if that is why, or libnbd's error.
std::string failure() {
    const std::string error = library_error();
    if (server_pid() >= 0 && !child::reap_within(200)) return error;  // a dying one gets a moment to be gone
    const std::string ended = child::how_it_ended();
    return ended.empty() ? said(Msg::Ended, {error}) : ended;
}

constexpr const char* kStopped = message(Msg::Stopped).data();

// What a call waited for: its end, or the lack of an answer.
enum class Wait { Done, Failed, Unanswered };

// Runs libnbd until `state` says the call ended (1 done, -1 failed, 0 not
// yet), for answer_ms at most.
template <typename State>
Wait wait_for(int answer_ms, State state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_ms);
    for (;;) {
        const int now = state();
        if (now != 0) return now > 0 ? Wait::Done : Wait::Failed;
        if (lib.is_dead(connection.handle) == 1) return Wait::Failed;
        child::drain_errors();  // so that what qemu-nbd says never fills the pipe and stops it
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return Wait::Unanswered;
        if (lib.poll(connection.handle, static_cast<int>(left)) < 0 && errno != EINTR) return Wait::Failed;
    }
}

// A command sent: waited for, its outcome said in `reason`.
bool finished(std::int64_t cookie, std::string& reason, int answer_ms) {
    if (cookie < 0) {
        reason = failure();
        return false;
    }
    const Wait wait = wait_for(answer_ms, [&] {
        const int r = lib.completed(connection.handle, static_cast<std::uint64_t>(cookie));
        return r == 1 ? 1 : r < 0 ? -1 : 0;
    });
    if (wait == Wait::Done) return true;
    if (wait == Wait::Failed) {
        reason = failure();
        return false;
    }
    // Killed before it answers: nothing it holds queued is served after this.
    lib.close(connection.handle);
    connection.handle = nullptr;
    child::kill_now();
    child::forget();
    reason = kStopped;
    return false;
}

bool is_open(std::string& reason) {
    if (connection.handle != nullptr) return true;
    reason = said(Msg::NotOpen);
    return false;
}

}  // namespace

Outcome open_disk(int fd, const std::string& path, const Format& format, Access access, std::string& reason,
                  std::vector<ChainFile>* files, int answer_ms) {
    end_disk();
    connection.bytes_read = connection.bytes_written = 0;
    if (files != nullptr) files->clear();
    const std::string program = child::find_program(server_program);
    const std::string broken = program.empty() ? "" : load_library();
    if (program.empty() || broken == "missing") {
        reason = said(Msg::Missing, {format.title});
        return Outcome::Missing;
    }
    if (!broken.empty()) {
        reason = said(Msg::CannotLoad, {broken});
        return Outcome::Refused;
    }
    chain::Chain chain;
    chain::inspect(fd, path, format, chain);
    if (!chain.refusal.empty()) {
        reason = chain.refusal;
        return Outcome::Refused;
    }
    if (!end_registered) end_registered = std::atexit(end_disk) == 0;
    std::string room;
    std::optional<child::EndingHeld> held(std::in_place);
    if (!child::make_room(chain::link_names(chain, child::kFirstFile), room, reason)) return Outcome::Refused;
    std::vector<std::string> args;
    if (access != Access::Write) args.emplace_back("--read-only");
    args.push_back(chain::json_of(chain, child::kFirstFile, room, access == Access::SharedRead));
    std::vector<int> fds;
    for (const chain::File& f : chain.files) fds.push_back(f.fd >= 0 ? f.fd : fd);
    int client = -1;
    if (!child::start(program, args, fds, client, reason)) {
        child::clear_room();
        return Outcome::Refused;
    }
    // qemu-nbd greets first, once the image is open; one that never does is not waited for forever.
    const child::Greeting greeting = child::greeting_within(client, answer_ms, *held);
    if (greeting != child::Greeting::Came) {
        ::close(client);
        if (greeting == child::Greeting::Ending) child::kill_now();
        end_disk();
        reason = said(Msg::NoAnswer, {std::to_string(answer_ms / 1000.0).substr(0, 4)});
        return Outcome::Refused;  // a signal held then ends the run, as it would have
    }
    child::clear_room();  // its files are open
    held.reset();
    connection.handle = lib.create();
    // The handle owns the socket from here on, connected or not.
    const bool started = connection.handle != nullptr && lib.connect_socket(connection.handle, client) == 0;
    if (connection.handle == nullptr) ::close(client);
    const Wait wait = !started ? Wait::Failed : wait_for(answer_ms, [] {
        if (lib.is_connecting(connection.handle) == 1) return 0;
        return lib.is_ready(connection.handle) == 1 ? 1 : -1;
    });
    const std::int64_t size = wait == Wait::Done ? lib.get_size(connection.handle) : -1;
    if (size >= 0) {
        connection.size = static_cast<std::uint64_t>(size);
        if (files != nullptr)
            for (const chain::File& f : chain.files) files->push_back(f.identity);
        return Outcome::Open;
    }
    const std::string error = library_error();
    if (connection.handle != nullptr) lib.close(connection.handle);
    connection.handle = nullptr;
    if (wait == Wait::Unanswered) {
        child::kill_now();
        child::forget();
        reason = kStopped;
        return Outcome::Refused;
    }
    child::reap_for_sure(5000);
    child::forget();
    const std::string said = child::qemu_reason();
    if (said.find("Failed to get") != std::string::npos && said.find("lock") != std::string::npos) {
        reason = nbd::said(Msg::InUseByQemu);
        return Outcome::Locked;
    }
    if (!said.empty()) reason = nbd::said(Msg::QemuCannotOpen, {said});
    else if (const std::string ended = child::how_it_ended(); !ended.empty()) reason = ended;
    else reason = nbd::said(Msg::NotServed, {error});
    return Outcome::Refused;
}

bool disk_open() { return connection.handle != nullptr; }
std::uint64_t disk_size() { return connection.handle != nullptr ? connection.size : 0; }
bool library_loaded() { return lib.handle != nullptr; }
std::uint64_t disk_bytes_read() { return connection.bytes_read; }
std::uint64_t disk_bytes_written() { return connection.bytes_written; }

bool read_at(std::uint64_t at, void* to, std::size_t n, std::string& reason, int answer_ms) {
    if (!is_open(reason)) return false;
    if (!finished(lib.pread(connection.handle, to, n, at, nbd_completion_callback{}, 0), reason, answer_ms))
        return false;
    connection.bytes_read += n;
    return true;
}

bool write_at(std::uint64_t at, const void* from, std::size_t n, std::string& reason, int answer_ms) {
    if (!is_open(reason)) return false;
    if (!finished(lib.pwrite(connection.handle, from, n, at, nbd_completion_callback{}, 0), reason, answer_ms))
        return false;
    connection.bytes_written += n;
    return true;
}

bool flush(std::string& reason, int answer_ms) {
    return is_open(reason) && finished(lib.flush(connection.handle, nbd_completion_callback{}, 0), reason, answer_ms);
}

bool close_disk(std::string& reason, int answer_ms) {
    if (connection.handle == nullptr && server_pid() < 0) return true;
    bool clean = true;
    if (connection.handle != nullptr) {
        const bool sent = lib.disconnect(connection.handle, 0) == 0;
        const Wait wait = !sent ? Wait::Failed : wait_for(answer_ms, [] {
            return lib.is_closed(connection.handle) == 1 || lib.is_dead(connection.handle) == 1 ? 1 : 0;
        });
        if (wait != Wait::Done) {
            reason = wait == Wait::Unanswered ? kStopped : failure();
            clean = false;
        }
        lib.close(connection.handle);
        connection.handle = nullptr;
        if (wait == Wait::Unanswered) child::kill_now();
    }
    // Its client gone, qemu-nbd ends by itself; one that does not is not waited for longer than for an answer.
    const bool by_itself = child::reap_within(answer_ms);
    if (!by_itself) child::kill_now();
    child::forget();
    if (clean && !by_itself) {
        reason = kStopped;
        clean = false;
    }
    if (clean) {
        if (const std::string ended = child::how_it_ended(); !ended.empty()) {
            reason = ended;
            clean = false;
        }
    }
    return clean;
}

void end_disk() {
    if (connection.handle != nullptr) lib.close(connection.handle);
    connection.handle = nullptr;
    child::stop();
    child::forget();
}

}  // namespace nbd
