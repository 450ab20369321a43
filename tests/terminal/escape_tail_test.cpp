#include <gtest/gtest.h>

#include <string>

#include "terminal/keys.h"

namespace {

using terminal::EscapeTail;

// Feeds the bytes after an ESC, then reports nothing more; tells how much was read.
struct Feed {
    std::string bytes;
    std::size_t read = 0;
    int next() { return read < bytes.size() ? static_cast<unsigned char>(bytes[read++]) : (++read, -1); }
};

EscapeTail drop(Feed& feed) {
    return terminal::drop_escape_tail([&feed] { return feed.next(); }).tail;
}

struct TailCase {
    const char* name;
    std::string tail;        // what followed the ESC
    std::size_t sequence;    // how many of those bytes belong to the sequence
};

const TailCase kTails[] = {
    {"Ctrl-Up", "[1;5A", 5},
    {"Shift-F5", "[15;2~", 6},
    {"paste start", "[200~", 5},
    {"paste end", "[201~", 5},
    {"unknown SS3", "OP", 2},
    {"SS3 keypad", "Ow", 2},
    {"X10 mouse", "[M !!", 5},
    {"X10 mouse with high bytes", "[M\xe0\xa1\xa2", 5},
    {"SGR mouse", "[<0;1;2M", 8},
    {"SGR mouse release", "[<0;12;7m", 9},
    {"focus in", "[I", 2},
    {"mode report, private parameters", "[?2004;2$y", 10},
    {"Linux console F1", "[[A", 3},
    {"OSC with BEL", "]11;rgb:0000/0000/0000\x07", 23},
    {"OSC with ST", "]11;x\x1b\\", 7},
    {"DCS", "P1$r0m\x1b\\", 8},
};

TEST(EscapeTail, SequencesAreDroppedWholeAndNoFurther) {
    for (const TailCase& c : kTails) {
        // Keys typed after the sequence must stay unread for their own turn.
        Feed feed{c.tail + "yn"};
        EXPECT_EQ(drop(feed), EscapeTail::Dropped) << c.name;
        EXPECT_EQ(feed.read, c.sequence) << c.name;
    }
}

TEST(EscapeTail, CutSequencesEndWhereInputEnds) {
    const char* cut[] = {"[", "[1;5", "O", "]11;rgb", "[M!", "[<0;1"};
    for (const char* tail : cut) {
        Feed feed{tail};
        EXPECT_EQ(drop(feed), EscapeTail::Dropped) << tail;
        EXPECT_EQ(feed.read, feed.bytes.size() + 1) << tail;  // read up to "nothing more", not past
    }
}

TEST(EscapeTail, BareEscapeWhenNothingFollows) {
    Feed feed{""};
    EXPECT_EQ(drop(feed), EscapeTail::Bare);
    EXPECT_EQ(feed.read, 1u);
}

TEST(EscapeTail, EndlessJunkStopsTheDrop) {
    int calls = 0;
    const auto result = terminal::drop_escape_tail([&calls] {
        ++calls;
        return calls == 1 ? ']' : 'a';  // an OSC that never ends
    });
    EXPECT_EQ(result.tail, EscapeTail::Dropped);
    EXPECT_LE(calls, 1000);
}

TEST(EscapeTail, WhatDoesNotStartASequenceIsAKeyOfItsOwn) {
    // Esc typed just before another key: the Esc is a key, and so is what
    // followed it, be it a byte, a key ncurses decoded, or another Esc.
    const struct {
        const char* name;
        int after;
    } cases[] = {
        {"x", 'x'}, {"Enter", '\r'}, {"y", 'y'}, {"Esc", 27}, {"Down decoded", 0402}, {"Up decoded", 0403},
        {"space", ' '}, {"Tab", '\t'},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const auto result = terminal::drop_escape_tail([&] { return ++calls == 1 ? c.after : 'n'; });
        EXPECT_EQ(result.tail, EscapeTail::KeyAfter) << c.name;
        EXPECT_EQ(result.key, c.after) << c.name;
        EXPECT_EQ(calls, 1) << c.name;  // nothing past that key is read
    }
}

TEST(MouseReport, RestAfterTheMousePrefixIsDropped) {
    // ncurses has read the terminal's kmous prefix; the report's rest must go, the keys after it stay.
    const struct {
        const char* kmous;
        std::string rest;
        std::size_t report;
    } cases[] = {
        {"\x1b[<", "0;121;89M", 9},
        {"\x1b[<", "64;3;4m", 7},
        {"\x1b[M", " yy", 3},
        {"\x1b[M", "\xe0\xa1\xa2", 3},
    };
    for (const auto& c : cases) {
        Feed feed{c.rest + "yn"};
        terminal::drop_mouse_report(c.kmous, [&feed] { return feed.next(); });
        EXPECT_EQ(feed.read, c.report) << c.rest;
    }
}

TEST(MouseReport, NoPrefixReadsNothing) {
    Feed feed{"yn"};
    terminal::drop_mouse_report("", [&feed] { return feed.next(); });
    EXPECT_EQ(feed.read, 0u);
}

}  // namespace
