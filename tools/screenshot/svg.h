// The documentation's pictures are the program's own --picture SVGs, in the
// VGA's colors.
#pragma once

#include <string>

#include "preview/picture.h"

namespace screenshots {

using Screen = preview::Picture;

inline std::string render_svg(const Screen& screen, const std::string& title) {
    return preview::render_svg(screen, title, preview::vga_colors());
}

inline Screen current_screen() { return preview::current_picture(); }

}  // namespace screenshots
