// What the themes library's file code shares.
#pragma once

#include <string>

namespace themes {

// Writes all of text at fd's position; false with errno set.
bool write_all(int fd, const std::string& text);
// "WHAT: " and the text of errno.
std::string reason(const std::string& what);

}  // namespace themes
