// Messages for standard output. While the screen is up they are held and
// printed once the terminal is back, so no line lands on the screen.
#pragma once

#include <cstdio>

namespace colorblock {

extern std::FILE* message_to;  // where say() prints; nullptr: standard output

// Prints a line, or keeps it while messages are held.
void say(const char* line);
// Holds every line said from now on: the screen is coming up.
void hold_messages();
// Prints what was held and stops holding.
void release_messages();
// Prints again what was printed before hold_messages, once: for a terminal
// that has wiped it.
void repeat_earlier_messages();

// Forgets every held and earlier line; prints to standard output again.
void reset_messages();

}  // namespace colorblock
