#include "tests/fuzz/key_fuzz.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "screenkit/screenkit.h"
#include "tests/support/scripted_console.h"
#include "tools/sample_tarn.h"

namespace keyfuzz {
namespace {

using screenkit::KeyEvent;

constexpr std::uint8_t kFattr = 0x17, kHattr = 0x5E;
constexpr std::uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;
constexpr int kFirstRow = 3, kRestoreRow = 16, kExitRow = 17;
constexpr long kMaxRunKeys = 2500;

// Table elements of the ten items, in the order of colorblock::color_items.
constexpr int kElementOfItem[colorblock::kItemCount] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11};
// The factory defaults, joined, in the same order.
constexpr std::uint8_t kDefaults[colorblock::kItemCount] = {0x1E, 0x4E, 0x0F, 0x3E, 0x0A,
                                                            0x0F, 0x1F, 0x1F, 0x4E, 0x77};
// A cell that shows each item in its colors while it is being chosen.
struct Place {
    int row, col;
};
constexpr Place kSampleCell[colorblock::kItemCount] = {{18, 34}, {7, 41}, {4, 36}, {3, 34},
                                                       {12, 35}, {2, 33}, {3, 55}, {5, 56},
                                                       {4, 56},  {20, 34}};
// Items whose sample the preview repaints whenever the items change; the
// pop-ups are drawn only while chosen.
constexpr int kAlwaysShown[] = {0, 2, 3, 4, 9};
constexpr int kBoxItem = 5;

KeyEvent byte_key(int b) { return KeyEvent{KeyEvent::Byte, static_cast<std::uint8_t>(b), 0}; }
KeyEvent ext_key(int scan) { return KeyEvent{KeyEvent::Extended, static_cast<std::uint8_t>(scan), 0}; }
KeyEvent break_key(int status) { return KeyEvent{KeyEvent::Break, 0, status}; }

std::uint8_t fore_of(std::uint8_t joined) { return joined & 0x0F; }
std::uint8_t back_of(std::uint8_t joined) { return joined & 0xF0; }

// The item a main menu row chooses, or -1.
int item_of_row(int row) {
    switch (row) {
        case 3: return 0;
        case 4: return 1;
        case 5: return 2;
        case 6: return 3;
        case 7: return 4;
        case 10: return 9;
        case 12: return 5;
        case 13: return 6;
        case 14: return 7;
        case 15: return 8;
        default: return -1;
    }
}

enum class Screen { Main, Attribute, List, Prompt, Answered };

const char* name_of(Screen s) {
    switch (s) {
        case Screen::Main: return "main menu";
        case Screen::Attribute: return "attribute menu";
        case Screen::List: return "color list";
        case Screen::Prompt: return "save prompt";
        case Screen::Answered: return "answered prompt";
    }
    return "?";
}

// What the keys should have done: the open screen, its bar, the working
// pair and the items. Kept apart from the program so the two can be compared.
struct Model {
    Screen screen = Screen::Main;
    int bar = kFirstRow;  // main menu row
    int line = 1;         // attribute menu line
    int item = -1;        // the item being chosen
    bool foreground = true;
    int list_bar = 0;  // color index under the list's bar
    std::uint8_t at_opening = 0;
    std::uint8_t fore = 0, back = 0;  // the working pair
    std::array<std::uint8_t, colorblock::kItemCount> items{};  // joined
    // The preview's frame: only the Box borders list repaints it, so it
    // keeps its colors through Restore defaults.
    std::uint8_t frame = 0;
    bool yes = false;

    int depth() const {
        switch (screen) {
            case Screen::Main: return 2;
            case Screen::Attribute: return 3;
            case Screen::List: return 4;
            case Screen::Prompt: return 3;
            case Screen::Answered: return 2;
        }
        return -1;
    }
    int list_count() const { return foreground ? 16 : 8; }
    void repaint() {
        if (item == kBoxItem) frame = static_cast<std::uint8_t>(fore + back);
    }

    void apply(const KeyEvent& key) {
        if (key.kind != KeyEvent::Byte && key.kind != KeyEvent::Extended) return;
        const bool ext = key.kind == KeyEvent::Extended;
        const int code = key.code;
        switch (screen) {
            case Screen::Main:
                if (ext) {
                    if (code == 72) bar = bar > kFirstRow ? bar - 1 : kExitRow;
                    else if (code == 80) bar = bar < kExitRow ? bar + 1 : kFirstRow;
                    else if (code == 71) bar = kFirstRow;
                    else if (code == 79) bar = kExitRow;
                } else if (code == 13) {
                    if (const int chosen = item_of_row(bar); chosen >= 0) {
                        item = chosen;
                        fore = fore_of(items[chosen]);
                        back = back_of(items[chosen]);
                        line = 1;
                        screen = Screen::Attribute;
                    } else if (bar == kRestoreRow) {
                        std::copy(std::begin(kDefaults), std::end(kDefaults), items.begin());
                    } else if (bar == kExitRow) {
                        screen = Screen::Prompt;
                    }
                }
                break;
            case Screen::Attribute:
                if (!ext && (code == 27 || (code == 13 && line == 3))) {
                    items[item] = static_cast<std::uint8_t>(fore + back);
                    screen = Screen::Main;
                } else if (!ext && code == 13) {
                    foreground = line == 1;
                    at_opening = foreground ? fore : back;
                    list_bar = 0;
                    screen = Screen::List;
                    repaint();
                } else if (ext && code == 72) {
                    line = line == 1 ? 3 : line - 1;
                } else if (ext && code == 80) {
                    line = line == 3 ? 1 : line + 1;
                }
                break;
            case Screen::List: {
                std::uint8_t& half = foreground ? fore : back;
                if (!ext && code == 13) {
                    screen = Screen::Attribute;
                } else if (!ext && code == 27) {
                    half = at_opening;
                    screen = Screen::Attribute;
                    repaint();
                } else if (ext && ((code == 72 && list_bar > 0) ||
                                   (code == 80 && list_bar < list_count() - 1))) {
                    list_bar += code == 72 ? -1 : 1;
                    half = static_cast<std::uint8_t>(foreground ? list_bar : list_bar * 16);
                    repaint();
                }
                break;
            }
            case Screen::Prompt:
                if (!ext && (code == 'y' || code == 'Y')) {
                    yes = true;
                    screen = Screen::Answered;
                } else if (!ext && (code == 'n' || code == 'N')) {
                    screen = Screen::Answered;
                }
                break;
            case Screen::Answered:
                break;
        }
    }
};

enum class Ending { Yes, No, Break129, Break130, Break143 };

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint8_t cell_ch(int row, int col) { return screenkit::screen[row - 1][col - 1].ch; }
std::uint8_t cell_attr(int row, int col) { return screenkit::screen[row - 1][col - 1].attr; }

std::string at(int row, int col) {
    return "(" + std::to_string(row) + "," + std::to_string(col) + ")";
}

// The checks that hold whenever the program waits for a key.
std::string check_waiting(const Model& m) {
    if (m.screen == Screen::Answered) return "the program asked for a key after the save prompt was answered";
    if (screenkit::window_depth != m.depth())
        return "window depth " + std::to_string(screenkit::window_depth) + " with the " +
               name_of(m.screen) + " open, which needs " + std::to_string(m.depth());
    if (!screenkit::cursor_hidden) return std::string("the cursor is shown in the ") + name_of(m.screen);
    if (screenkit::clipped_cells != 0)
        return std::to_string(screenkit::clipped_cells) + " cells were written outside the screen";
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        const colorblock::ColorItem& item = colorblock::color_items[i];
        if (*item.fore > 0x0F || (*item.back & 0x0F) != 0)
            return std::string(item.name) + " holds foreground " + hex(*item.fore) +
                   " and background " + hex(*item.back);
        const auto joined = static_cast<std::uint8_t>(*item.fore + *item.back);
        if (joined != m.items[i])
            return std::string(item.name) + " is " + hex(joined) + " where the keys give " +
                   hex(m.items[i]);
    }
    const bool choosing = m.screen == Screen::Attribute || m.screen == Screen::List;
    if (choosing && (zfattr != m.fore || zbattr != m.back))
        return "the working pair is " + hex(zfattr) + "+" + hex(zbattr) + " where the keys give " +
               hex(m.fore) + "+" + hex(m.back);

    auto corner = [](int row, int col, std::uint8_t ch, const char* what) -> std::string {
        if (cell_ch(row, col) == ch) return "";
        return std::string(what) + " corner missing at " + at(row, col);
    };
    auto bar = [](int row, int col, bool lit, const char* what) -> std::string {
        const std::uint8_t want = lit ? kHattr : kFattr;
        if (cell_attr(row, col) == want) return "";
        return std::string(what) + " at " + at(row, col) + " has attribute " +
               hex(cell_attr(row, col)) + ", not " + hex(want);
    };
    auto sample = [](int item, std::uint8_t want) -> std::string {
        const Place p = kSampleCell[item];
        if (cell_attr(p.row, p.col) == want) return "";
        return std::string("the sample of ") + colorblock::color_items[item].name + " at " +
               at(p.row, p.col) + " shows " + hex(cell_attr(p.row, p.col)) + ", not " + hex(want);
    };
    std::string why;
    auto first = [&why](const std::string& found) {
        if (why.empty()) why = found;
    };
    switch (m.screen) {
        case Screen::Main:
            first(corner(2, 2, kTopLeft, "main menu"));
            first(corner(2, 26, kTopRight, "main menu"));
            if (cell_ch(5, 25) == kTopRight) first("an attribute menu is still drawn");
            if (cell_ch(7, 53) == kTopRight) first("the save prompt is still drawn");
            for (int row = kFirstRow; row <= kExitRow; ++row) first(bar(row, 3, row == m.bar, "main menu row"));
            for (int item : kAlwaysShown) first(sample(item, m.items[item]));
            first(sample(kBoxItem, m.frame));
            break;
        case Screen::Attribute:
            first(corner(5, 12, kTopLeft, "attribute menu"));
            first(corner(5, 25, kTopRight, "attribute menu"));
            first(corner(9, 25, kBottomRight, "attribute menu"));
            for (int l = 1; l <= 3; ++l) first(bar(5 + l, 13, l == m.line, "attribute menu line"));
            first(sample(m.item, m.item == kBoxItem ? m.frame : static_cast<std::uint8_t>(m.fore + m.back)));
            break;
        case Screen::List:
            first(corner(5, 13, kTopLeft, "color list"));
            first(corner(5, 29, kTopRight, "color list"));
            first(corner(6 + m.list_count(), 13, kBottomLeft, "color list"));
            for (int k = 0; k < m.list_count(); ++k) first(bar(6 + k, 14, k == m.list_bar, "color list line"));
            first(sample(m.item, static_cast<std::uint8_t>(m.fore + m.back)));
            break;
        case Screen::Prompt:
            first(corner(7, 23, kTopLeft, "save prompt"));
            first(corner(7, 53, kTopRight, "save prompt"));
            first(corner(11, 23, kBottomLeft, "save prompt"));
            break;
        case Screen::Answered:
            break;
    }
    return why;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string compare_file(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size())
        return "TARN.EXE is " + std::to_string(got.size()) + " bytes long, not " +
               std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "TARN.EXE byte " + std::to_string(i) + " is " + hex(got[i]) + ", not " + hex(want[i]);
    return "";
}

// One whole run: its file, its keys and what it should end with.
class Run {
public:
    Run(std::uint64_t run_seed, long budget, const std::string& dir)
        : rng_(run_seed), budget_(budget), path_(dir + "/TARN.EXE") {
        sampletarn::Options options;
        options.build = 1 + below(5);
        for (std::uint8_t& c : options.colors) c = static_cast<std::uint8_t>(below(256));
        if (options.build != sampletarn::kUnknownBuild && below(6) == 0) {
            // Cut inside the color block, but past the version text when it lies there.
            const colorblock::Build& b = colorblock::builds[options.build - 1];
            const int first_cut = b.version_block == b.color_block ? b.version_at + 4 : 0;
            options.length = static_cast<std::size_t>(b.color_block) * colorblock::kBlockBytes +
                             static_cast<std::size_t>(first_cut + below(colorblock::kBlockBytes - first_cut));
            short_file_ = true;
        }
        build_ = options.build;
        ending_ = static_cast<Ending>(below(5));
        original_ = sampletarn::make(options);
        // An item past the end of a short file reads as zero.
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            const std::size_t at = build_ == sampletarn::kUnknownBuild
                                       ? 0
                                       : sampletarn::color_offset(build_, kElementOfItem[i]);
            model_.items[i] = at < original_.size() ? original_[at] : 0;
        }
        model_.frame = model_.items[kBoxItem];
    }

    bool write() const { return sampletarn::write_file(path_, original_); }

    // At each key read: check, then hand in the next key.
    KeyEvent wait_key(long key_index) {
        if (!failure_.empty()) return break_key(129);
        failure_ = check_waiting(model_);
        if (!failure_.empty()) {
            failed_at_ = key_index;
            return break_key(129);
        }
        const KeyEvent key = given_ < budget_ ? random_key() : ending_key();
        model_.apply(key);
        last_ = key;
        ++given_;
        return key;
    }

    // After the run: the status, what it printed and the file.
    std::string check_end(int status, const std::string& output) const {
        if (!failure_.empty()) return failure_;
        if (last_.kind == KeyEvent::Break) {
            if (status != last_.status)
                return "status " + std::to_string(status) + " after a break with " + std::to_string(last_.status);
            if (output != startup_output()) return "printed \"" + output + "\" after a break";
            return compare_file(read_file(path_), original_);
        }
        if (model_.screen != Screen::Answered)
            return std::string("the run ended with the ") + name_of(model_.screen) + " open";
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            const colorblock::ColorItem& item = colorblock::color_items[i];
            if (static_cast<std::uint8_t>(*item.fore + *item.back) != model_.items[i])
                return std::string(item.name) + " changed at the end of the run";
        }
        std::vector<std::uint8_t> want = original_;
        std::string printed = startup_output();
        int want_status = 0;
        if (model_.yes && refuses_save()) {
            printed += build_ == sampletarn::kUnknownBuild
                           ? "TARN.EXE not saved: the build of Tarn was not recognized\n"
                           : "TARN.EXE not saved: its color block could not be read whole\n";
            want_status = 1;
        } else if (model_.yes) {
            for (int i = 0; i < colorblock::kItemCount; ++i)
                want[sampletarn::color_offset(build_, kElementOfItem[i])] = model_.items[i];
        }
        if (status != want_status)
            return "status " + std::to_string(status) + " after " + (model_.yes ? "Y" : "N") +
                   ", not " + std::to_string(want_status);
        if (output != printed) return "printed \"" + output + "\", not \"" + printed + "\"";
        return compare_file(read_file(path_), want);
    }

    long failed_at() const { return failed_at_; }
    long given() const { return given_; }
    bool answered_yes() const { return model_.yes && last_.kind != KeyEvent::Break; }
    bool ended_by_break() const { return last_.kind == KeyEvent::Break; }
    bool refuses_save() const { return build_ == sampletarn::kUnknownBuild || short_file_; }

private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    // What start-up prints for a short file: build 1's version block (78)
    // is whole before its color block (79); the others read their block twice.
    std::string startup_output() const {
        if (!short_file_) return "";
        return build_ == 1 ? "eof reached\n" : "eof reached\neof reached\n";
    }

    KeyEvent random_key() {
        if (repeats_ > 0) {
            --repeats_;
            return repeated_;
        }
        enum Pick { Up, Down, Home, End, Enter, Esc, Yes, No, AnyByte, AnyExtended, Nothing };
        struct Weighted {
            Pick pick;
            int weight;
        };
        // Enter on Exit opens the prompt, which only an answer closes: keep it rare so runs are long.
        const bool on_exit = model_.screen == Screen::Main && model_.bar == kExitRow;
        const Weighted table[] = {{Up, 20},     {Down, 20},   {Home, 4},        {End, 3},
                                  {Enter, on_exit ? 1 : 14},  {Esc, 8},         {Yes, 1},
                                  {No, 2},      {AnyByte, 6}, {AnyExtended, 6}, {Nothing, 1}};
        int total = 0;
        for (const Weighted& w : table) total += w.weight;
        int roll = below(total);
        Pick pick = Nothing;
        for (const Weighted& w : table) {
            if (roll < w.weight) {
                pick = w.pick;
                break;
            }
            roll -= w.weight;
        }
        // Now and then an arrow is held down, so the bars reach the ends of the lists.
        if ((pick == Up || pick == Down) && below(8) == 0) {
            repeats_ = 1 + below(20);
            repeated_ = ext_key(pick == Up ? 72 : 80);
        }
        switch (pick) {
            case Up: return ext_key(72);
            case Down: return ext_key(80);
            case Home: return ext_key(71);
            case End: return ext_key(79);
            case Enter: return byte_key(13);
            case Esc: return byte_key(27);
            case Yes: return byte_key(below(2) == 0 ? 'y' : 'Y');
            case No: return byte_key(below(2) == 0 ? 'n' : 'N');
            case AnyByte: return byte_key(1 + below(255));
            case AnyExtended: return ext_key(below(256));
            case Nothing: return KeyEvent{KeyEvent::None, 0, 0};
        }
        return KeyEvent{KeyEvent::None, 0, 0};
    }

    // Past the budget: a break at once, or back to the main menu, to Exit, and the answer.
    KeyEvent ending_key() {
        switch (ending_) {
            case Ending::Break129: return break_key(129);
            case Ending::Break130: return break_key(130);
            case Ending::Break143: return break_key(143);
            case Ending::Yes:
            case Ending::No: break;
        }
        switch (model_.screen) {
            case Screen::List:
            case Screen::Attribute: return byte_key(27);
            case Screen::Main: return model_.bar == kExitRow ? byte_key(13) : ext_key(79);
            case Screen::Prompt:
                if (ending_ == Ending::Yes) return byte_key(below(2) == 0 ? 'y' : 'Y');
                return byte_key(below(2) == 0 ? 'n' : 'N');
            case Screen::Answered: break;
        }
        return break_key(129);
    }

    std::mt19937_64 rng_;
    long budget_;
    std::string path_;
    int build_ = 1;
    bool short_file_ = false;
    Ending ending_ = Ending::No;
    std::vector<std::uint8_t> original_;
    Model model_;
    KeyEvent last_{KeyEvent::None, 0, 0};
    long given_ = 0;
    int repeats_ = 0;  // further presses of a held arrow
    KeyEvent repeated_{KeyEvent::None, 0, 0};
    std::string failure_;
    long failed_at_ = -1;
};

Run* active = nullptr;
long keys_before_run = 0;

void present(bool) {}
KeyEvent wait_key(int) { return active->wait_key(keys_before_run + active->given()); }
const char* open_display() { return nullptr; }
void close_display() {}
const screenkit::Console kConsole = {present, wait_key, open_display, close_display};

std::string make_scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/huemark-keyfuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

}  // namespace

Summary fuzz(std::uint64_t seed, long keys) {
    Summary summary;
    summary.seed = seed;
    const std::string dir = make_scratch_dir();
    if (dir.empty()) {
        summary.failure = Failure{0, 0, 0, "cannot make a scratch folder"};
        return summary;
    }
    std::mt19937_64 seeds(seed);
    while (summary.keys < keys && !summary.failure) {
        const std::uint64_t run_seed = seeds();
        Run run(run_seed, std::min(keys - summary.keys, 1 + static_cast<long>(run_seed % kMaxRunKeys)), dir);
        flow::reset_all();
        colorblock::file_ops = colorblock::real_file_ops;
        colorblock::search_dir = dir.c_str();
        std::string why;
        std::string output;
        if (!run.write()) {
            why = "cannot write TARN.EXE";
        } else {
            active = &run;
            keys_before_run = summary.keys;
            const int status = scripted::run_caught(&kConsole, output);
            active = nullptr;
            why = status < 0 ? "cannot catch standard output" : run.check_end(status, output);
        }
        if (!why.empty()) {
            const long key = run.failed_at() >= 0 ? run.failed_at() : summary.keys + run.given();
            summary.failure = Failure{summary.runs, run_seed, key, why};
        }
        ++summary.runs;
        summary.keys += run.given();
        if (run.ended_by_break()) ++summary.breaks;
        else if (!run.answered_yes()) ++summary.declined;
        else if (run.refuses_save()) ++summary.refusals;
        else ++summary.saves;
    }
    flow::reset_all();
    colorblock::search_dir = ".";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return summary;
}

std::string describe(const Summary& s) {
    std::string line = "key_fuzz seed " + std::to_string(s.seed) + ": " + std::to_string(s.keys) +
                       " keys in " + std::to_string(s.runs) + " runs (" + std::to_string(s.saves) +
                       " saved, " + std::to_string(s.refusals) + " refused, " +
                       std::to_string(s.declined) + " declined, " + std::to_string(s.breaks) +
                       " broken off): ";
    if (!s.failure) return line + "ok";
    return line + "FAILED in run " + std::to_string(s.failure->run) + " (run seed " +
           std::to_string(s.failure->run_seed) + ") at key " + std::to_string(s.failure->key) +
           ": " + s.failure->what;
}

}  // namespace keyfuzz
