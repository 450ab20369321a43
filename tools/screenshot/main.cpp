// Renders the pictures of the documentation from whole runs of the program.
//   huemark_screenshots [--out DIR]    (DIR defaults to docs)
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "tools/screenshot/scenes.h"

// Renders the scenes in their listed order, writing each picture into the output folder under its
// own file name and printing its path and size. The first failure, a thrown error or a file that
// cannot be written, ends the run with status 1 and leaves the pictures written before it; bad
// arguments give 2.
int main(int argc, char** argv) {
    std::string out = "docs";
    constexpr const char* kUsage =
        "usage: huemark_screenshots [--out DIR]\n"
        "Renders the pictures of the documentation into DIR (docs by default) from whole runs of the program.\n";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0;
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    try {
        for (const screenshots::Scene& scene : screenshots::scenes()) {
            const std::string svg = screenshots::render_scene(scene);
            const std::string path = out + "/" + scene.file;
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
            file.close();
            // The close above flushes what the stream still buffers, so this test catches a late
            // write error as well as a failed open, such as a missing folder.
            if (!file) {
                std::fprintf(stderr, "huemark_screenshots: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", path.c_str(), svg.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "huemark_screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
