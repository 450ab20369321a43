// The text module: names shown safely, text quoted inside a message, and
// words quoted for the shell.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "base/text.h"

namespace {

TEST(ShownName, TerminalControlsAndBytesThatAreNotUtf8ShowAsQuestionMarks) {
    struct Case {
        const char* what;
        // These are std::string because the C0 case has a NUL in its middle. A plain C string
        // would end there, and the "?z" that closes the expected text would go untested.
        std::string name, shown;
    } cases[] = {
        {"plain", "games/TARN.EXE", "games/TARN.EXE"},
        {"C0 controls", std::string("a\x01\t\n\x1B[?1049h\x1F") + '\0' + "z", "a????[?1049h??z"},
        {"space, the first that is not a control", " ~", " ~"},
        {"DEL", "a\x7F", "a?"},
        {"U+0080, the first C1 control", "\xC2\x80", "?"},
        {"U+009B, the one-character CSI", "x\xC2\x9B?25l", "x??25l"},
        {"U+009F, the last C1 control", "\xC2\x9F", "?"},
        {"U+00A0, just past them", "\xC2\xA0", "\xC2\xA0"},
        {"raw C1 bytes", "\x80\x9B\x9F", "???"},
        {"other bytes that begin no character", "\xA0\xC0\xC1\xF5\xFF", "?????"},
        {"UTF-8 letters, some with 0x80-0x9F inside", "jos\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80",
         "jos\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
        {"U+009B written overlong", "\xC1\x9B|\xE0\x82\x9B|\xF0\x80\x82\x9B", "??|???|????"},
        {"U+07FF written in three bytes, the last overlong", "\xE0\x9F\xBF", "???"},
        {"U+0800, the first of three bytes", "\xE0\xA0\x80", "\xE0\xA0\x80"},
        {"U+FFFF written in four bytes, the last overlong", "\xF0\x8F\xBF\xBF", "????"},
        {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"a character cut short", "\xE2\x82", "??"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"U+DC00, a lone low surrogate", "\xED\xB0\x80", "???"},
        {"U+DFFF, the last surrogate", "\xED\xBF\xBF", "???"},
        {"U+E000, just past them", "\xEE\x80\x80", "\xEE\x80\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::shown(c.name), c.shown) << c.what;
}

TEST(NextChar, ReadsOneCharacterOrOneByteThatBeginsNone) {
    struct Case {
        const char* what;
        std::string text;
        char32_t c;
        std::size_t after;
    } cases[] = {
        {"ASCII", "ab", U'a', 1},
        {"two bytes", "\xC3\xA9!", U'\u00E9', 2},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"a lone continuation byte", "\x80" "a", text::kNotUtf8, 1},
        {"cut short", "\xE2\x82", text::kNotUtf8, 1},
        {"U+D7FF", "\xED\x9F\xBF", U'\uD7FF', 3},
        {"U+DFFF, a surrogate", "\xED\xBF\xBF", text::kNotUtf8, 1},
        {"U+E000", "\xEE\x80\x80", U'\uE000', 3},
    };
    for (const Case& c : cases) {
        // The call moves this position past what it has read, so the step is checked as well as
        // the result.
        std::size_t at = 0;
        EXPECT_EQ(text::next_char(c.text, at), c.c) << c.what;
        EXPECT_EQ(at, c.after) << c.what;
    }
}

// The cut counts bytes of the source, not of the output. After kQuotedBytes - 1 letters an ESC
// just reaches the limit, so its four characters \x1B are kept whole and only the b that follows
// gives way to the dots.
TEST(Quoted, ShowsEachByteThatCouldUpsetATerminalAndCutsALongText) {
    // Parentheses, not braces: braces would take the two values as a list of characters.
    const std::string at_cut(text::kQuotedBytes, 'a');
    struct Case {
        const char* what;
        std::string text, quoted;
    } cases[] = {
        {"plain", "Light Gray on Blue", "'Light Gray on Blue'"},
        {"empty", "", "''"},
        {"controls", "Te\x1B[2Jxt\t\x7F", "'Te\\x1B[2Jxt\\x09\\x7F'"},
        {"bytes past ASCII", "jos\xC3\xA9", "'jos\\xC3\\xA9'"},
        {"its own quote and the backslash", "it's a\\b", "'it\\x27s a\\x5Cb'"},
        {"a double quote is plain", "say \"hi\"", "'say \"hi\"'"},
        {"blanks as they are", "  a  b ", "'  a  b '"},
        {"at the cut", at_cut, "'" + at_cut + "'"},
        {"one past the cut", at_cut + "b", "'" + at_cut + "...'"},
        {"an escaped byte counts as one", std::string(text::kQuotedBytes - 1, 'a') + "\x1B" + "b",
         "'" + std::string(text::kQuotedBytes - 1, 'a') + "\\x1B...'"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::quoted(c.text), c.quoted) << c.what;
}

// A word of the command line in a message: a name's controls as '?', and
// cut as quoted text is, never inside a character. It was once repeated
// whole, however long.
TEST(QuotedArgument, ShowsAWordAsANameIsShownAndCutsItAsQuotedTextIsCut) {
    const std::string at_cut(text::kQuotedBytes, 'a');
    // A two-byte character after this many letters would end one byte past the limit. It is
    // dropped whole, so the quoted text is then one byte shorter than the limit allows.
    const std::string one_short(text::kQuotedBytes - 1, 'a');
    struct Case {
        const char* what;
        std::string word, quoted;
    } cases[] = {
        {"plain", "deuteranomaly:1.5", "'deuteranomaly:1.5'"},
        {"empty", "", "''"},
        {"controls as in a name", "a\x7F\x1B[2Jb\xC2\x9B", "'a??[2Jb?'"},
        {"a byte that is not UTF-8", "x\xFFy", "'x?y'"},
        {"UTF-8 as it is", "caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"at the cut", at_cut, "'" + at_cut + "'"},
        {"one past the cut", at_cut + "b", "'" + at_cut + "...'"},
        {"a character across the cut is left out whole", one_short + "\xC3\xA9", "'" + one_short + "...'"},
        {"a character that ends at the cut is kept", std::string(text::kQuotedBytes - 2, 'a') + "\xC3\xA9",
         "'" + std::string(text::kQuotedBytes - 2, 'a') + "\xC3\xA9'"},
        {"100,000 bytes", std::string(100000, 'x'), "'" + std::string(text::kQuotedBytes, 'x') + "...'"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::quoted_argument(c.word), c.quoted) << c.what;
}

// The empty word needs its quotes, or the shell would see no argument at all. A quote inside the
// word closes the quoting, stands escaped, and opens it again. A control becomes '?', itself a
// pattern mark, so such a word is quoted too; it stays on one line but no longer spells the same
// name.
TEST(ShellWord, QuotesOnlyWhatTheShellWouldReadAndKeepsItOnOneLine) {
    struct Case {
        const char* what;
        std::string word, typed;
    } cases[] = {
        {"plain", "games/TARN.EXE", "games/TARN.EXE"},
        {"every plain mark", "a/b.c_d-e+f,g:h@i%j=k", "a/b.c_d-e+f,g:h@i%j=k"},
        {"empty", "", "''"},
        {"a space", "my games/TARN.EXE", "'my games/TARN.EXE'"},
        {"a quote", "it's", "'it'\\''s'"},
        {"'~' first is the shell's", "~/TARN.EXE", "'~/TARN.EXE'"},
        {"'~' later is not", "TARN~1.EXE", "TARN~1.EXE"},
        {"a control", "a\nb\x1B[2J", "'a?b?[2J'"},
        {"a C1 control", "a\xC2\x9B" "b", "'a?b'"},
        {"a byte that is not UTF-8", "a\xFF", "'a?'"},
        {"a UTF-8 letter", "jos\xC3\xA9", "'jos\xC3\xA9'"},
        {"the shell's own", "$HOME*?[x]`y`;&|<>(){}!#\\\"", "'$HOME*?[x]`y`;&|<>(){}!#\\\"'"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::shell_word(c.word), c.typed) << c.what;
}

// Parts go in by position and the name in the braces is not looked up: {PROGRAM} takes "qemu"
// because it comes first. With one part for {A}{B} the second leaves nothing behind, giving "1",
// and a part too many is dropped.
TEST(MessagePattern, EachPartIsFilledInOrderAndAMissingOneIsLeftOut) {
    struct Case {
        const char* pattern;
        // An initializer_list only points at its elements. They live as long as cases does because
        // the braces below initialize it in place; a braced list assigned later would dangle.
        std::initializer_list<std::string_view> parts;
        const char* filled;
    };
    const Case cases[] = {
        {"in use by {PROGRAM} (pid {N})", {"qemu", "12"}, "in use by qemu (pid 12)"},
        {"{PATH}: no such file", {"a {b}"}, "a {b}: no such file"},  // a part is not read again
        {"no part", {"x"}, "no part"},
        {"{A}{B}", {"1"}, "1"},
        {"an open { alone", {"x"}, "an open { alone"},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(messages::filled(c.pattern, c.parts), c.filled) << c.pattern;
}

}  // namespace
