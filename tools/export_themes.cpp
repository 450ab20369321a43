// huemark_themes FOLDER: writes each built-in theme into FOLDER as
// NAME.theme, for installing beside the program. The themes are the
// program's own table's, all of them: the build names none.
#include <cstdio>
#include <fstream>
#include <string>

#include "themes/builtin.h"

namespace {
constexpr const char* kUsage =
    "usage: huemark_themes FOLDER\n"
    "Writes each built-in theme into FOLDER as NAME.theme.\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0;
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) {
        const std::string path = std::string(argv[1]) + "/" + t.name + ".theme";
        std::ofstream out(path, std::ios::binary);
        out << themes::builtin_text(t);
        if (!out.flush()) {
            std::fprintf(stderr, "huemark_themes: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
