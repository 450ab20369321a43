// Running out of memory, anywhere in the process, ends the run the same way:
// the terminal put back, "huemark: out of memory", status 1.
//
// Where an allocation fails is mostly not ours to handle: ncurses prints its
// own message and exits, or goes on with a null pointer and crashes, and the
// C++ runtime may have no memory left for the exception that would report
// it, and aborts. So every allocation of the process, ours and the
// libraries', comes through these three, and the first one that fails ends
// the run on the spot. Nothing is left half done in TARN.EXE: the save
// allocates nothing between its first write and its last.
//
// Linked into the program alone: the sanitizers bring allocators of their own.
#include "program/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>

#include "terminal/terminal.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
}

namespace {

[[noreturn]] void out_of_memory() {
    static volatile bool ending = false;
    if (!ending) {
        ending = true;
        terminal::put_terminal_back_at_once();
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDERR_FILENO, program::kOutOfMemoryLine, sizeof program::kOutOfMemoryLine - 1);
    }
    ::_exit(1);
}

bool fail_next = false;

// Whether this allocation is to fail; once.
bool failure_asked() {
    if (!fail_next) return false;
    fail_next = false;
    return true;
}

}  // namespace

void program::fail_next_allocation() { fail_next = true; }

extern "C" {

void* malloc(std::size_t size) noexcept {
    void* block = failure_asked() ? nullptr : __libc_malloc(size);
    if (block == nullptr && size > 0) out_of_memory();
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = failure_asked() ? nullptr : __libc_calloc(count, size);
    if (block == nullptr && count > 0 && size > 0) out_of_memory();
    return block;
}

// realloc(old, 0) frees and may give back a null pointer: that is no failure.
void* realloc(void* old, std::size_t size) noexcept {
    void* block = failure_asked() ? nullptr : __libc_realloc(old, size);
    if (block == nullptr && size > 0) out_of_memory();
    return block;
}

}  // extern "C"
