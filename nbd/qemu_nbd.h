// The qemu-nbd child that serves the one open disk: started with the socket
// its client is already connected to, heard on its standard error, and
// reaped however the run ends. What speaks NBD to it is disk.cpp's.
#pragma once

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace nbd::child {

// The program's full name along PATH; "" when it is not there.
std::string find_program(const char* name);
// The child's first descriptor of the image's files: they follow one another from here.
constexpr int kFirstFile = 4;

// Makes the run's folder, mode 0700, and in it the folders ("NAME/", with
// no target) and the links ("NAME" to a target) of `links`; its path in
// `room`. False with `reason` said, and nothing left, when it cannot.
bool make_room(const std::vector<std::pair<std::string, std::string>>& links, std::string& room,
               std::string& reason);
// Removes the run's folder and what is in it, once qemu-nbd has opened its files.
void clear_room();
// Starts `program` (found by find_program) with `args` after its name and
// `files` as its descriptors from kFirstFile on, listening in the run's
// folder, and gives the client end of its socket in `client`; false, with
// no process left and `reason` said, when it cannot.
bool start(const std::string& program, const std::vector<std::string>& args, const std::vector<int>& files,
           int& client, std::string& reason);
// While the run's folder holds what qemu-nbd is yet to open, the signals that
// end a run wait in this thread, so that one whose default would end us
// (no handler of ours is set before the screen) does not leave the folder
// behind: the open clears it first. As it goes, such a signal acts.
class EndingHeld {
public:
    EndingHeld();
    ~EndingHeld();
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;
    // Readable while one of them is pending; -1 when none could be made (then nothing is held).
    int fd() const { return fd_; }
    // Whether one pending would end the run by its default. One with a
    // handler is let through to it first, and the hold goes on.
    bool ending();

private:
    sigset_t held_{};
    sigset_t before_{};
    int fd_ = -1;
};

enum class Greeting { Came, None, Ending };
// Whether the server has written to the socket, or closed it, within `ms`,
// or a signal held by `held` is to end the run first.
Greeting greeting_within(int fd, int ms, EndingHeld& held);

// Gathers what the child wrote to its standard error, without waiting.
void drain_errors();
// Waits up to `ms` for the child to end; true once it is reaped.
bool reap_within(int ms);
// Reaps it, waiting up to `grace_ms` before ending it: SIGTERM, then SIGKILL.
void reap_for_sure(int grace_ms);
// Ends it at once and reaps it, whatever it was doing.
void stop();
// Kills it, stopped or not, before it serves anything more, and reaps it.
void kill_now();
// Closes its standard error, once what it wrote there is gathered, and clears the run's folder.
void forget();

// qemu-nbd's own words, its name and the option string taken off: one line.
std::string qemu_reason();
// How a reaped child ended when that was not well: by a signal, or with a
// status and its words; "" when it ended well.
std::string how_it_ended();

}  // namespace nbd::child
