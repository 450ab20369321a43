// huemark_themes FOLDER NAME...: writes each built-in theme into FOLDER as
// NAME.theme, for installing beside the program. The names are the ones the
// build installs; they must be the built-in themes, all of them, or nothing
// is written and the build stops.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "themes/builtin.h"

namespace {
constexpr const char* kUsage =
    "usage: huemark_themes FOLDER NAME...\n"
    "Writes each built-in theme into FOLDER as NAME.theme; the names must be every built-in theme.\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0;
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::set<std::string> listed(argv + 2, argv + argc), builtin;
    for (const themes::BuiltinTheme& t : themes::builtin_themes()) builtin.insert(t.name);
    if (listed != builtin) {
        std::string names;
        for (const std::string& n : builtin) names += " " + n;
        std::fprintf(stderr, "huemark_themes: the themes to install are not the built-in ones:%s\n", names.c_str());
        return 1;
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
