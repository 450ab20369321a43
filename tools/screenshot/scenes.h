// Whole runs of the program on a generated sample TARN.EXE, driven through a
// console of our own that hands in a list of keys, and the moments of those
// runs that the documentation shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "screenkit/screenkit.h"
#include "tests/support/scripted_console.h"
#include "tools/screenshot/svg.h"

namespace screenshots {

// The keys are the scripted console's (scripted::kDown, scripted::byte('n')...).
using Keys = std::vector<screenkit::KeyEvent>;

// Runs the whole program in a scratch folder holding a sample TARN.EXE of
// the given build (1-5) and returns the screen as it was when the program
// asked for key number `at` (from 0). The keys must end the run normally;
// throws std::runtime_error when the run cannot be made or goes otherwise.
Screen capture(const Keys& keys, std::size_t at, int build = 1);

struct Scene {
    const char* file;   // under docs/
    const char* title;  // the picture's title
    Keys keys;
    std::size_t at;     // the key read whose screen is shown
};

// The pictures of the documentation, in a fixed order.
const std::vector<Scene>& scenes();

// A row of a screen as ASCII ('?' for what is not), columns col .. col + width - 1.
std::string row_text(const Screen& s, int row, int col, int width);

// The SVG of one scene.
std::string render_scene(const Scene& scene);

}  // namespace screenshots
