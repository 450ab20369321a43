// The message hold: lines said while the screen is up wait for the terminal.
#include "colorblock/messages.h"

#include <algorithm>
#include <cstring>

namespace colorblock {

std::FILE* message_to = nullptr;

namespace {

bool holding = false;
char held[2048];
std::size_t held_length = 0;
// What was printed before the screen came up, for a terminal that loses it.
bool screen_came_up = false;
char earlier[2048];
std::size_t earlier_length = 0;

void keep(char* store, std::size_t size, std::size_t& length, const char* line) {
    const std::size_t n = std::min(std::strlen(line), size - 1 - length);
    std::memcpy(store + length, line, n);
    length += n;
    store[length] = '\0';
}

}  // namespace

void say(const char* line) {
    if (!holding) {
        std::FILE* to = message_to != nullptr ? message_to : stdout;
        std::fputs(line, to);
        std::fflush(to);
        if (!screen_came_up) keep(earlier, sizeof earlier, earlier_length, line);
        return;
    }
    keep(held, sizeof held, held_length, line);
}

void hold_messages() {
    holding = true;
    screen_came_up = true;
}

void repeat_earlier_messages() {
    if (earlier_length > 0) {
        std::fputs(earlier, stdout);
        std::fflush(stdout);
    }
    earlier_length = 0;
    earlier[0] = '\0';
}

void release_messages() {
    holding = false;
    if (held_length > 0) say(held);
    held_length = 0;
    held[0] = '\0';
}

void reset_messages() {
    message_to = nullptr;
    holding = false;
    held_length = 0;
    held[0] = '\0';
    screen_came_up = false;
    earlier_length = 0;
    earlier[0] = '\0';
}

}  // namespace colorblock
