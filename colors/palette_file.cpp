// Palette files: sixteen colours, alone or as an emulator's setting.
#include <vector>

#include "base/text.h"
#include "colors/palette.h"
#include "colors/messages.h"

namespace colors {

namespace {

constexpr int kColors = 16;

// The text is a view into the text being parsed and must not outlive it. The number is kept with
// it because blank and comment lines are skipped later, and errors must still name the right line.
struct Line {
    int number;
    std::string_view text;
};

// '\r' counts as blank, so lines that end in CR LF lose it when trimmed. '\n' is not here, as
// lines_of has already split on it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_separator(char c) { return is_blank(c) || c == ','; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Right only for a character that passed is_hex. Setting bit 0x20 folds the letters to lower case,
// so 'B' becomes 'b' and gives 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// "#RRGGBB" at the start of s, followed by nothing, a separator or '('.
bool starts_with_hex_color(std::string_view s) {
    // The check of what follows the six digits keeps "#FF0000red" from passing as a colour.
    // is_comment relies on this too: at the start of a line such a word makes the whole line a
    // comment.
    if (s.size() < 7 || s[0] != '#') return false;
    for (int i = 1; i <= 6; ++i)
        if (!is_hex(s[i])) return false;
    return s.size() == 7 || is_separator(s[7]) || s[7] == '(';
}

bool is_comment(std::string_view line) {
    return !line.empty() && (line[0] == ';' || (line[0] == '#' && !starts_with_hex_color(line)));
}

// A setting "name = value": the name folded to lower case, or "" when the line is none.
std::string setting_name(std::string_view line) {
    // "CGA_Colors = x" gives "cga_colors". A blank or a bracket inside the name makes it no
    // setting, and the value after '=' is not looked at.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "";
    const std::string_view name = trimmed(line.substr(0, eq));
    if (name.empty()) return "";
    std::string out;
    for (char c : name) {
        if (!(lower(c) >= 'a' && lower(c) <= 'z') && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '-')
            return "";
        out += lower(c);
    }
    return out;
}

// Collects colours over one or more calls of read, with count_ carrying on from line to line. The
// palette is filled as the colours come, so after an error it holds those read so far;
// parse_palette therefore hands it a local one.
class Reader {
public:
    explicit Reader(Palette& palette) : palette_(palette) {}

    // Reads the colours of one line's text; false with the error.
    bool read(const Line& line, std::optional<PaletteError>& error) {
        std::string_view s = line.text;
        std::size_t i = 0;
        while (i < s.size()) {
            if (is_separator(s[i])) {
                ++i;
                continue;
            }
            Rgb color{};
            const std::size_t start = i;
            Msg why = Msg::NotATriple;
            // A triple is taken as a whole up to its ')', because the commas inside it would
            // otherwise count as separators between colours.
            if (s[i] == '(') {
                const std::size_t close = s.find(')', i);
                if (close == std::string_view::npos) {
                    error = PaletteError{line.number, said(Msg::NoClosing, {text::quoted(s.substr(i))})};
                    return false;
                }
                if (!read_triple(s.substr(i + 1, close - i - 1), color, why)) {
                    error = PaletteError{line.number, said(why, {text::quoted(s.substr(i, close - i + 1))})};
                    return false;
                }
                i = close + 1;
            } else {
                // The word also ends at '(', so "#FFFFFF(0,0,0)" is two colours without a
                // separator. It isn't empty, as the loop is at neither a separator nor a '(' here.
                std::size_t end = i;
                while (end < s.size() && !is_separator(s[end]) && s[end] != '(') ++end;
                const std::string_view word = s.substr(i, end - i);
                if (!starts_with_hex_color(word)) {
                    error = PaletteError{line.number, said(Msg::NotAColor, {text::quoted(word)})};
                    return false;
                }
                color = {static_cast<std::uint8_t>(hex_value(word[1]) * 16 + hex_value(word[2])),
                         static_cast<std::uint8_t>(hex_value(word[3]) * 16 + hex_value(word[4])),
                         static_cast<std::uint8_t>(hex_value(word[5]) * 16 + hex_value(word[6]))};
                i = end;
            }
            // Tested before the store, so nothing is written past entry 15, and after the parsing,
            // so a malformed seventeenth entry is reported as malformed. start to i is its text as
            // written.
            if (count_ == kColors) {
                error = PaletteError{line.number, said(Msg::SeventeenthColor, {text::quoted(s.substr(start, i - start))})};
                return false;
            }
            palette_[count_++] = color;
        }
        return true;
    }

    int count() const { return count_; }

private:
    static bool read_triple(std::string_view inside, Rgb& color, Msg& why) {
        int values[3];
        int n = 0;
        std::size_t i = 0;
        while (true) {
            while (i < inside.size() && is_blank(inside[i])) ++i;
            // The blanks after the third number have been skipped by now, so whatever is left
            // inside the brackets is surplus, as in "1,2,3,4", and is refused below the loop.
            if (n == 3) break;
            if (i >= inside.size() || inside[i] < '0' || inside[i] > '9') {
                why = Msg::NotATriple;
                return false;
            }
            int value = 0;
            while (i < inside.size() && inside[i] >= '0' && inside[i] <= '9') {
                value = value * 10 + (inside[i] - '0');
                // Checked after each digit, so value doesn't pass 2559 and a long run of digits
                // cannot overflow. For 300 it goes 3, 30, 300 and stops with TripleRange.
                if (value > 255) {
                    why = Msg::TripleRange;
                    return false;
                }
                ++i;
            }
            values[n++] = value;
            while (i < inside.size() && is_blank(inside[i])) ++i;
            // A comma must follow the first two numbers, so "1 2 3" is not a triple.
            if (n < 3) {
                if (i >= inside.size() || inside[i] != ',') {
                    why = Msg::NotATriple;
                    return false;
                }
                ++i;
            }
        }
        if (i != inside.size()) {
            why = Msg::NotATriple;
            return false;
        }
        color = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                 static_cast<std::uint8_t>(values[2])};
        return true;
    }

    Palette& palette_;
    int count_ = 0;
};

// Blank lines are kept, which keeps the numbering true to the file. A final line end adds no empty
// line, and an empty text gives no lines.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back({number++, trimmed(text.substr(0, end))});
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_palette_setting(const std::string& name) { return name == "colors" || name == "cga_colors"; }

}  // namespace

std::optional<PaletteError> parse_palette(std::string_view text, Palette& palette) {
    const std::vector<Line> lines = lines_of(text);
    // An emulator's setting, when there is one, is the palette.
    const Line* setting = nullptr;
    // The whole file is searched before any colour is read, since a setting anywhere decides how
    // the other lines are treated and a second one is an error.
    for (const Line& line : lines) {
        if (line.text.empty() || is_comment(line.text) || !is_palette_setting(setting_name(line.text))) continue;
        if (setting)
            return PaletteError{line.number, said(Msg::SecondSetting, {std::to_string(setting->number)})};
        // The pointer into the vector stays valid because lines is const and doesn't grow.
        setting = &line;
    }
    Palette read{};
    Reader reader(read);
    std::optional<PaletteError> error;
    // The line reported when there are too few colours: the last one of the file, 1 for an empty
    // text, or the setting's own line.
    int last = lines.empty() ? 1 : lines.back().number;
    if (setting) {
        const std::string_view value = trimmed(setting->text.substr(setting->text.find('=') + 1));
        const std::string name = setting_name(setting->text);
        last = setting->number;
        if (value.empty())
            return PaletteError{last, said(Msg::SettingEmpty, {name})};
        // A value that starts like neither form of colour is taken for the name of a preset, which
        // gives a clearer error than NotAColor would.
        if (value[0] != '#' && value[0] != '(')
            return PaletteError{last, said(Msg::SettingPreset, {name, text::quoted(value)})};
        if (!reader.read({setting->number, value}, error)) return error;
    } else {
        for (const Line& line : lines) {
            if (line.text.empty() || is_comment(line.text)) continue;
            // No palette setting was found, so a section header or another setting means a
            // configuration without colours; it is reported as that and not as a bad colour.
            if (line.text[0] == '[' || !setting_name(line.text).empty())
                return PaletteError{line.number, said(Msg::SettingNoColors, {text::quoted(line.text)})};
            if (!reader.read(line, error)) return error;
        }
    }
    if (reader.count() == 0) return PaletteError{last, said(Msg::NoColors)};
    if (reader.count() < kColors)
        return PaletteError{last, said(Msg::OnlyN, {std::to_string(reader.count())})};
    // Reached only with sixteen colours read, so on an error the caller's palette is untouched.
    // The copy also clears its mda flag, since read started out with the flag false.
    palette = read;
    return std::nullopt;
}

}  // namespace colors
