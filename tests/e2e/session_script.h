// A whole session on the terminal, played a step at a time, and the bytes
// the program wrote for each step: launch, every item's attribute menu and
// both its colour lists, the rows that do nothing, Restore defaults, a
// resize there and back, Ctrl-Z and fg, the save prompt and N. Kept as a
// fixture, it holds the output of the screen's path to what it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e::session {

struct Step {
    std::string name;   // what was done, e.g. "row 5: Enter"
    std::string bytes;  // what the program wrote for it
};

struct Recording {
    std::string setting;  // the terminal description and ncurses the bytes came from
    std::vector<Step> steps;
};

// The terminal description and the ncurses the program draws through; a
// recording made with others cannot be compared byte for byte.
std::string current_setting();

// Plays the session. Recording (expected null), each step lasts until the
// program has read the input and written nothing for a while. Compared
// (expected given), a step lasts until the program has written as many
// bytes as the recording holds for it, then a while more for any extra.
// Empty when the run did not get through; failure says where. program: the
// binary played, "" for the one built with the tests.
std::optional<std::vector<Step>> play(const std::vector<Step>* expected, std::string& failure,
                                      const std::string& program = "");

// The fixture's text: a line per step name, then its bytes a line per
// some 80 characters, controls written as \e \r \n \xHH and each line
// between bars, so that blanks at its end are kept.
std::string to_text(const Recording& recording);
std::optional<Recording> from_text(const std::string& text);
// Bytes as one fixture line shows them, bars aside.
std::string escaped(const std::string& bytes);

}  // namespace e2e::session
