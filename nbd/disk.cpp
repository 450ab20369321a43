// The libnbd connection to the qemu-nbd child (qemu_nbd.cpp): libnbd loaded
// with dlopen when the first such image is opened, the disk's size, and
// reads, writes and the flush over the socket; a failed call told in the
// child's words when its end is why.
#include <dlfcn.h>
#include <libnbd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nbd/nbd_disk.h"
#include "nbd/qemu_nbd.h"

namespace nbd {

std::uint64_t bytes_read = 0;
std::uint64_t bytes_written = 0;
const char* library_file = "libnbd.so.0";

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

// The connection to the child, once made.
struct Connection {
    nbd_handle* handle = nullptr;
    std::uint64_t size = 0;
} connection;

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

// QEMU's options name a file with its commas doubled.
std::string escaped(const std::string& path) {
    std::string out;
    for (char c : path) out += c == ',' ? std::string(",,") : std::string(1, c);
    return out;
}

// When a call on the connection failed: the child's end, if that is why, or libnbd's error.
std::string failure() {
    const std::string error = library_error();
    if (server_pid() >= 0 && !child::reap_within(200)) return error;  // a dying one gets a moment to be gone
    const std::string ended = child::how_it_ended();
    return ended.empty() ? "qemu-nbd ended: " + error : ended;
}

}  // namespace

int answer_ms = 10000;

Outcome open_disk(const std::string& path, const Format& format, Access access, std::string& reason) {
    end_disk();
    const std::string program = child::find_program(server_program);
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
    if (!child::start(program, args, client, reason)) return Outcome::Refused;
    // qemu-nbd greets first, once the image is open; one that never does is not waited for forever.
    if (!child::greeting_within(client, answer_ms)) {
        ::close(client);
        end_disk();
        reason = "qemu-nbd did not answer within " + std::to_string(answer_ms / 1000.0).substr(0, 4) + " s";
        return Outcome::Refused;
    }
    connection.handle = lib.create();
    // The handle owns the socket from here on, connected or not.
    const bool connected = connection.handle != nullptr && lib.connect_socket(connection.handle, client) == 0;
    if (connection.handle == nullptr) ::close(client);
    const std::int64_t size = connected ? lib.get_size(connection.handle) : -1;
    if (size >= 0) {
        connection.size = static_cast<std::uint64_t>(size);
        return Outcome::Open;
    }
    const std::string error = library_error();
    if (connection.handle != nullptr) lib.close(connection.handle);
    connection.handle = nullptr;
    child::reap_for_sure(5000);
    child::forget();
    const std::string said = child::qemu_reason();
    if (said.find("Failed to get") != std::string::npos && said.find("lock") != std::string::npos) {
        reason = "the image is in use by QEMU";
        return Outcome::Locked;
    }
    if (!said.empty()) reason = "QEMU cannot open it: " + said;
    else if (const std::string ended = child::how_it_ended(); !ended.empty()) reason = ended;
    else reason = "qemu-nbd did not serve it: " + error;
    return Outcome::Refused;
}

bool disk_open() { return connection.handle != nullptr; }
std::uint64_t disk_size() { return connection.handle != nullptr ? connection.size : 0; }
bool library_loaded() { return lib.handle != nullptr; }

bool read_at(std::uint64_t at, void* to, std::size_t n, std::string& reason) {
    if (connection.handle == nullptr) {
        reason = "the image is not open";
        return false;
    }
    child::drain_errors();  // so that what qemu-nbd says never fills the pipe and stops it
    if (lib.pread(connection.handle, to, n, at, 0) != 0) {
        reason = failure();
        return false;
    }
    bytes_read += n;
    return true;
}

bool write_at(std::uint64_t at, const void* from, std::size_t n, std::string& reason) {
    if (connection.handle == nullptr) {
        reason = "the image is not open";
        return false;
    }
    child::drain_errors();
    if (lib.pwrite(connection.handle, from, n, at, 0) != 0) {
        reason = failure();
        return false;
    }
    bytes_written += n;
    return true;
}

bool flush(std::string& reason) {
    if (connection.handle == nullptr || lib.flush(connection.handle, 0) != 0) {
        reason = connection.handle == nullptr ? "the image is not open" : failure();
        return false;
    }
    return true;
}

bool close_disk(std::string& reason) {
    if (connection.handle == nullptr && server_pid() < 0) return true;
    bool clean = true;
    if (connection.handle != nullptr) {
        if (lib.shutdown(connection.handle, 0) != 0) {
            reason = failure();
            clean = false;
        }
        lib.close(connection.handle);
        connection.handle = nullptr;
    }
    // Its client gone, qemu-nbd ends by itself.
    const bool by_itself = child::reap_within(5000);
    if (!by_itself) child::reap_for_sure(0);
    child::forget();
    if (clean && !by_itself) {
        reason = "qemu-nbd did not end after the disconnect";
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
