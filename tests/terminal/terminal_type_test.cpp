#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "terminal/keys.h"
#include "terminal/terminal_type.h"

namespace {

using terminal::TerminalType;

TEST(TerminalType, EachTypeIsJudgedByItsDescription) {
    const int fd = ::open("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    const struct {
        const char* term;
        TerminalType type;
    } cases[] = {
        {"xterm-256color", TerminalType::Usable}, {"tmux-256color", TerminalType::Usable},
        {"linux", TerminalType::Usable},          {"vt100", TerminalType::Usable},
        {"dumb", TerminalType::CannotMoveCursor}, {"no-such-terminal", TerminalType::Unknown},
        {"../../etc/passwd", TerminalType::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal::check_terminal_type(c.term, fd), c.type) << c.term;
    ::close(fd);
}

// The DOS scan code a sequence decodes to on the current screen; -1 when none.
int scan_of(const char* sequence) {
    const int code = key_defined(sequence);
    if (code <= 0) return -1;
    const auto key = terminal::map_ncurses_key(code);
    return key && key->kind == screenkit::KeyEvent::Extended ? key->code : -1;
}

TEST(KeyForms, EveryFormDecodesWhateverTheDescriptionLists) {
    const struct {
        const char* sequence;
        int scan;
    } forms[] = {
        {"\x1b[A", 72},  {"\x1bOA", 72},  {"\x1b[B", 80},  {"\x1bOB", 80},  {"\x1b[C", 77},  {"\x1bOC", 77},
        {"\x1b[D", 75},  {"\x1bOD", 75},  {"\x1b[H", 71},  {"\x1bOH", 71},  {"\x1b[1~", 71}, {"\x1b[7~", 71},
        {"\x1b[F", 79},  {"\x1bOF", 79},  {"\x1b[4~", 79}, {"\x1b[8~", 79}, {"\x1b[5~", 73}, {"\x1b[6~", 81},
        {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1bOP", 59},  {"\x1bOQ", 60},  {"\x1bOR", 61},  {"\x1bOS", 62},
        {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62}, {"\x1b[[A", 59},
        {"\x1b[[B", 60}, {"\x1b[[C", 61}, {"\x1b[[D", 62}, {"\x1b[[E", 63}, {"\x1b[15~", 63},
        {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66}, {"\x1b[20~", 67}, {"\x1b[21~", 68},
        {"\x1b[23~", 133}, {"\x1b[24~", 134},
    };
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode", "vt100",
                             "vt220", "ansi", "xterm-r6"}) {
        std::FILE* out = std::fopen("/dev/null", "w");
        std::FILE* in = std::fopen("/dev/null", "r");
        ASSERT_TRUE(out && in);
        SCREEN* screen = newterm(term, out, in);
        ASSERT_NE(screen, nullptr) << term;
        SCREEN* before = set_term(screen);
        keypad(stdscr, TRUE);
        terminal::teach_key_forms();
        for (const auto& form : forms)
            EXPECT_EQ(scan_of(form.sequence), form.scan) << term << " ESC" << form.sequence + 1;
        // What the description binds keeps its meaning: Ctrl-Up stays a key of its own.
        if (std::string(term) == "xterm-256color") {
            EXPECT_GT(key_defined("\x1b[1;5A"), KEY_MAX);
        }
        endwin();
        set_term(before);
        delscreen(screen);
        std::fclose(out);
        std::fclose(in);
    }
}

}  // namespace
