// A profiler sees the program's own functions: the layout of its text
// (cmake/cold_code.ld.in) keeps them where valgrind looks for them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screens.h"

namespace e2e {
namespace {

constexpr milliseconds kUnderCallgrind{60000};

// Each function callgrind names, with the file its code is in. Names are
// given once in full, then by number: "fn=(12) main", later "fn=(12)";
// files come in fl= (the function's) and fi=, fe=, cfi=, cfl= lines.
std::set<std::pair<std::string, std::string>> functions_in(const std::string& path) {
    std::set<std::pair<std::string, std::string>> found;
    std::map<std::string, std::string> files, names;
    const std::regex line_form(R"(^(fl|fi|fe|cfi|cfl|fn|cfn)=\((\d+)\)(?: (.*))?$)");
    std::ifstream in(path);
    std::string file;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, line_form)) continue;
        const bool is_function = m[1] == "fn" || m[1] == "cfn";
        std::map<std::string, std::string>& table = is_function ? names : files;
        if (m[3].matched) table[m[2]] = m[3];
        const std::string& name = table[m[2]];
        if (m[1] == "fl") file = name;
        if (m[1] == "fn") found.emplace(name, file);
    }
    return found;
}

// A source file of the library in `folder`: a .cpp file right inside it.
bool of_library(const std::string& file, const std::string& folder) {
    const std::string path = "/" + file;
    const std::string tail = "/" + folder + "/";
    const std::size_t name = path.rfind('/') + 1;
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".cpp") == 0 && name >= tail.size() &&
           path.compare(name - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> library_folders() {
    std::vector<std::string> folders;
    std::istringstream list(HUEMARK_LIBRARY_FOLDERS);
    for (std::string folder; std::getline(list, folder, ',');) folders.push_back(folder);
    return folders;
}

// The program under callgrind on a pseudo-terminal; the profile's path, "" when the run did not get through.
template <typename Script>
std::string profile(PtyRun& run, Script script) {
    run.start();
    if (!script(run)) return "";
    const auto exit = run.wait_exit(kUnderCallgrind);
    return exit && exit->exited && exit->code == 0 ? run.path("callgrind.out") : "";
}

TEST(Profiler, CallgrindNamesMainAndAFunctionOfEveryLibrary) {
    // --print and a screen run that opens a colour list, each named main, and
    // between them a function of every library: --print runs no function of
    // the colour menus (choosers/) and only inlined code of preview/, the
    // screen run none of themes/.
#ifdef HUEMARK_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
    const std::string valgrind = on_path("valgrind");
    if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed (apt-get install valgrind)";
    const auto print = [](PtyRun&) { return true; };
    const auto screen = [](PtyRun& run) {
        const auto shown = [&](int row, int col, const std::string& text, bool wanted) {
            return run.wait_until([&] { return (run.text_at(row, col, text.size()) == text) == wanted; },
                                  kUnderCallgrind);
        };
        if (!run.wait_until([&] { return wait_main_screen(run); }, kUnderCallgrind)) return false;
        run.press(Key::Enter);
        if (!shown(5, 12, " Foreground ", true)) return false;
        run.press(Key::Enter);
        if (!shown(5, 13, " Black       ", true)) return false;
        run.press(Key::Escape);
        if (!shown(5, 13, " Black       ", false)) return false;
        run.press(Key::Escape);
        if (!shown(5, 12, " Foreground ", false)) return false;
        run.press(Key::End);
        run.press(Key::Enter);
        if (!run.wait_until([&] { return shows(run, kSavePrompt); }, kUnderCallgrind)) return false;
        run.send("n");
        return true;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::function<bool(PtyRun&)> script;
    } cases[] = {
        {"--print", {"--print"}, print},
        {"a colour list opened", {}, screen},
    };
    std::set<std::string> named;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.program = valgrind;
        options.args = {"--tool=callgrind", "--callgrind-out-file=callgrind.out", huemark_path()};
        options.args.insert(options.args.end(), c.args.begin(), c.args.end());
        PtyRun run(options);
        const std::string out = profile(run, c.script);
        ASSERT_FALSE(out.empty()) << run.screen_text();
        const auto functions = functions_in(out);
        bool main_named = false;
        for (const auto& [function, file] : functions) main_named = main_named || function == "main";
        EXPECT_TRUE(main_named) << functions.size() << " functions named";
        for (const std::string& folder : library_folders())
            for (const auto& [function, file] : functions)
                if (of_library(file, folder)) named.insert(folder);
    }
    for (const std::string& folder : library_folders()) EXPECT_TRUE(named.count(folder)) << "no function of " << folder << "/";
}

}  // namespace
}  // namespace e2e
