// record_session: plays the whole session of session_script.cpp and prints
// its recording, for tests/e2e/whole_session.txt; the program built with
// the tests, or another build's (before a change, to record what it wrote):
//   build/tests/e2e/record_session [PROGRAM] > tests/e2e/whole_session.txt
#include <cstdio>

#include "tests/e2e/session_script.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: record_session [PROGRAM]\n");
        return 2;
    }
    std::string failure;
    const auto steps = e2e::session::play(nullptr, failure, argc == 2 ? argv[1] : "");
    if (!steps) {
        std::fprintf(stderr, "record_session: %s\n", failure.c_str());
        return 1;
    }
    const std::string text = e2e::session::to_text({e2e::session::current_setting(), *steps});
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
