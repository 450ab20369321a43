// What the themes library's file code shares.
#pragma once

#include <string>

namespace themes {

// "WHAT: " and the text of errno.
std::string reason(const std::string& what);

}  // namespace themes
