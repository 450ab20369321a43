#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "terminal/keys.h"
#include "terminal/terminal_type.h"
#include "tests/support/processes.h"

namespace {

using terminal::TerminalType;
namespace Scan = screenkit::Scan;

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

TEST(TerminalType, NoFreeDescriptorIsNotAnUnknownType) {
    // With no descriptor left to open the description with, the type is known
    // but cannot be read: said as such, in a child whose limit is lowered.
    const processes::Ran child = processes::run_in_child([] {
        const int fd = ::open("/dev/null", O_RDWR);
        const int next = ::open("/dev/null", O_RDWR);  // the lowest free descriptor, taken
        const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
        // Every descriptor below the limit is in use, so no file can be opened.
        if (fd < 0 || next < 0 || ::close(next) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
        return terminal::check_terminal_type("xterm-256color", fd) == TerminalType::TooManyOpenFiles ? 0 : 1;
    });
    ASSERT_NE(child.status, -1) << "ended by a signal";
    EXPECT_EQ(child.status, 0);
}

// The DOS scan code a sequence decodes to on the current screen; -1 when none.
int scan_of(const char* sequence) {
    const int code = key_defined(sequence);
    if (code <= 0) return -1;
    const auto key = terminal::map_ncurses_key(code);
    return key && key->kind == screenkit::KeyEvent::Extended ? key->code : -1;
}

// Runs body with a screen of that type current, its keypad on and the key
// forms taught, as the program reads keys.
void on_screen_of(const char* term, const std::function<void()>& body) {
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = out && in ? newterm(term, out, in) : nullptr;
    if (screen == nullptr) {
        ADD_FAILURE() << "no screen of " << term;
    } else {
        SCREEN* before = set_term(screen);
        keypad(stdscr, TRUE);
        terminal::teach_key_forms();
        body();
        endwin();
        set_term(before);
        delscreen(screen);
    }
    if (out) std::fclose(out);
    if (in) std::fclose(in);
}

TEST(KeyForms, EveryFormDecodesWhateverTheDescriptionLists) {
    const struct {
        const char* sequence;
        int scan;
    } forms[] = {
        {"\x1b[A", Scan::Up},      {"\x1bOA", Scan::Up},      {"\x1b[B", Scan::Down},    {"\x1bOB", Scan::Down},
        {"\x1b[C", Scan::Right},   {"\x1bOC", Scan::Right},   {"\x1b[D", Scan::Left},    {"\x1bOD", Scan::Left},
        {"\x1b[H", Scan::Home},    {"\x1bOH", Scan::Home},    {"\x1b[1~", Scan::Home},   {"\x1b[7~", Scan::Home},
        {"\x1b[F", Scan::End},     {"\x1bOF", Scan::End},     {"\x1b[4~", Scan::End},    {"\x1b[8~", Scan::End},
        {"\x1b[5~", Scan::PgUp},   {"\x1b[6~", Scan::PgDn},   {"\x1b[2~", Scan::Ins},    {"\x1b[3~", Scan::Del},
        {"\x1bOP", Scan::F1},      {"\x1bOQ", Scan::F2},      {"\x1bOR", Scan::F3},      {"\x1bOS", Scan::F4},
        {"\x1b[11~", Scan::F1},    {"\x1b[12~", Scan::F2},    {"\x1b[13~", Scan::F3},    {"\x1b[14~", Scan::F4},
        {"\x1b[[A", Scan::F1},     {"\x1b[[B", Scan::F2},     {"\x1b[[C", Scan::F3},     {"\x1b[[D", Scan::F4},
        {"\x1b[[E", Scan::F5},     {"\x1b[15~", Scan::F5},    {"\x1b[17~", Scan::F6},    {"\x1b[18~", Scan::F7},
        {"\x1b[19~", Scan::F8},    {"\x1b[20~", Scan::F9},    {"\x1b[21~", Scan::F10},   {"\x1b[23~", Scan::F11},
        {"\x1b[24~", Scan::F12},
    };
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode", "vt100",
                             "vt220", "ansi", "xterm-r6"}) {
        on_screen_of(term, [&] {
            for (const auto& form : forms)
                EXPECT_EQ(scan_of(form.sequence), form.scan) << term << " ESC" << form.sequence + 1;
            // What the description binds keeps its meaning: Ctrl-Up stays a key of its own.
            if (std::string(term) == "xterm-256color") {
                EXPECT_GT(key_defined("\x1b[1;5A"), KEY_MAX);
            }
        });
    }
}

// The keys a terminal's description binds beyond the arrows and the F-keys,
// as the description has them: the keypad's 7, 9, 1 and 3 (Home, PgUp, End,
// PgDn), its Enter, Find and Select (VT220: Home and End), and Backspace.
TEST(KeyForms, TheKeysEachDescriptionBindsDecodeToTheirDosKeys) {
    using screenkit::KeyEvent;
    namespace Key = screenkit::Key;
    const struct {
        const char* capability;
        KeyEvent::Kind kind;
        int code;
    } keys[] = {
        {"ka1", KeyEvent::Extended, Scan::Home}, {"ka3", KeyEvent::Extended, Scan::PgUp},
        {"kc1", KeyEvent::Extended, Scan::End},  {"kc3", KeyEvent::Extended, Scan::PgDn},
        {"kfnd", KeyEvent::Extended, Scan::Home}, {"kslt", KeyEvent::Extended, Scan::End},
        {"kent", KeyEvent::Byte, Key::Enter},    {"kbs", KeyEvent::Byte, Key::Backspace},
    };
    std::set<std::string> checked;
    for (const char* term : {"xterm-256color", "vt100", "vt220", "linux", "rxvt-unicode"}) {
        on_screen_of(term, [&] {
            for (const auto& key : keys) {
                const char* sequence = tigetstr(key.capability);
                if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
                checked.insert(key.capability);
                const int code = key_defined(sequence);
                const auto event = terminal::map_ncurses_key(code > 0 ? code : static_cast<unsigned char>(sequence[0]));
                ASSERT_TRUE(event.has_value()) << term << " " << key.capability;
                EXPECT_EQ(event->kind, key.kind) << term << " " << key.capability;
                EXPECT_EQ(event->code, key.code) << term << " " << key.capability;
            }
        });
    }
    EXPECT_EQ(checked.size(), std::size(keys)) << "a key no description here binds";
}

}  // namespace
