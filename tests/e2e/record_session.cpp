// record_session: plays the whole session of session_script.cpp and prints
// its recording, for tests/e2e/whole_session.txt:
//   build/tests/e2e/record_session > tests/e2e/whole_session.txt
#include <cstdio>

#include "tests/e2e/session_script.h"

int main() {
    std::string failure;
    const auto steps = e2e::session::play(nullptr, failure);
    if (!steps) {
        std::fprintf(stderr, "record_session: %s\n", failure.c_str());
        return 1;
    }
    const std::string text = e2e::session::to_text({e2e::session::current_setting(), *steps});
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
