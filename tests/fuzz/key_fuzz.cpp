/*
 * Plays random key presses through the whole of flow::huemark_main and keeps a model of what each
 * key should do, so that screens, exit status, printed text and the file can be compared with it.
 * fuzz makes the runs; each one writes its own generated TARN.EXE, hands out keys through
 * wait_key, which checks the screen before every key, and is judged by check_end. One seed yields
 * the run seeds, and a run seed fixes the file, the ending and the keys drawn. Runs share one
 * folder and the program's global state, so each must be written, reset, played and judged before
 * the next begins.
 */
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
#include "tests/fuzz/menu_model.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scratch.h"
#include "tests/support/scripted_console.h"

namespace keyfuzz {
namespace {

using screenkit::KeyEvent;

// A run's budget is 1 + run_seed % 2500, so 1 to 2500 keys; the keys that end it come on top.
constexpr long kMaxRunKeys = 2500;

KeyEvent byte_key(int b) { return scripted::byte(static_cast<std::uint8_t>(b)); }
KeyEvent ext_key(int scan) { return scripted::ext(static_cast<std::uint8_t>(scan)); }

// Drawn as a number from 0 to 4 and cast, so the count in the constructor's below(5) must match
// this list.
enum class Ending { Yes, No, Break129, Break130, Break143 };

using scratch::read_file;

// Sizes are compared first, which keeps the index inside both files; only the first differing byte
// is reported.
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
    // The order of the draws is part of what a run seed means: build, colors, cut, ending, then
    // keys. A draw added or moved here changes everything after it, and run seeds noted earlier no
    // longer replay the same run.
    Run(std::uint64_t run_seed, long budget, const std::string& dir)
        : rng_(run_seed), budget_(budget), path_(dir + "/TARN.EXE") {
        sampletarn::Options options;
        options.build = 1 + below(5);
        for (std::uint8_t& c : options.colors) c = static_cast<std::uint8_t>(below(256));
        // The unknown build is ruled out before the draw, as it has no color block to cut at; of
        // the others about one in six is cut.
        if (options.build != sampletarn::kUnknownBuild && below(6) == 0) {
            // Cut inside the color block, but past the version text when it lies there.
            const colorblock::Build& b = colorblock::builds[options.build - 1];
            // When the version text shares the color block, its 4 bytes must survive or the build
            // could not be told. With the text at 100 in a 512-byte block, the file keeps 104 to
            // 511 bytes of that block, so it is never whole.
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
            // For the unknown build the offset stays 0, so every item is expected to hold the
            // file's first byte.
            const std::size_t at = build_ == sampletarn::kUnknownBuild
                                       ? 0
                                       : sampletarn::color_offset(build_, colorblock::color_items[i].element);
            model_.items[i] = at < original_.size() ? original_[at] : 0;
        }
        model_.frame = model_.items[kBoxItem];
    }

    bool write() const { return sampletarn::write_file(path_, original_); }

    // At each key read: check, then hand in the next key.
    KeyEvent wait_key(long key_index) {
        // After a failure every further read gets a break, which brings the program to its end,
        // and the first failure is not overwritten.
        if (!failure_.empty()) return scripted::brk(129);
        // The program is waiting here, so its screen must already show the effect of all earlier
        // keys. The model has taken exactly those, because a key is applied only after this check.
        failure_ = check_waiting(model_);
        if (!failure_.empty()) {
            failed_at_ = key_index;
            return scripted::brk(129);
        }
        // The key is picked before the model moves, since both pickers look at the model's present
        // screen and bar.
        const KeyEvent key = given_ < budget_ ? random_key() : ending_key();
        model_.apply(key);
        last_ = key;
        ++given_;
        return key;
    }

    // After the run: the status, what it printed and the file.
    std::string check_end(int status, const std::string& output) const {
        // A failed screen check broke the run off itself, so the status and file tell nothing
        // more.
        if (!failure_.empty()) return failure_;
        // A break gives no answer to the prompt, so the file must be as it was written, whatever
        // colors were changed on screen.
        if (last_.kind == KeyEvent::Break) {
            if (status != last_.status)
                return "status " + std::to_string(status) + " after a break with " + std::to_string(last_.status);
            if (output != startup_output()) return "printed \"" + output + "\" after a break";
            return compare_file(read_file(path_), original_);
        }
        if (model_.screen != Screen::Answered)
            return std::string("the run ended with the ") + name_of(model_.screen) + " open";
        // The program's own color variables are read here, foreground and background added into
        // one byte, so this must run before the next reset_all.
        for (int i = 0; i < colorblock::kItemCount; ++i) {
            const colorblock::ColorItem& item = colorblock::color_items[i];
            if (static_cast<std::uint8_t>(*item.fore + *item.back) != model_.items[i])
                return std::string(item.name) + " changed at the end of the run";
        }
        // Starts as the untouched file and changes only for an accepted save; a refusal or an N is
        // thus also checked to have written nothing.
        std::vector<std::uint8_t> want = original_;
        std::string printed = startup_output();
        int want_status = 0;
        if (model_.yes && refuses_save()) {
            printed += build_ == sampletarn::kUnknownBuild
                           ? "TARN.EXE not saved: the build of Tarn was not recognized\n"
                           : "TARN.EXE not saved: its color block could not be read whole\n";
            printed += fixtures::kKeptOnlyLine;
            want_status = 1;
        } else if (model_.yes) {
            for (int i = 0; i < colorblock::kItemCount; ++i)
                want[sampletarn::color_offset(build_, colorblock::color_items[i].element)] = model_.items[i];
            // Also true when colors were changed and then put back, since only the final values
            // count.
            if (want == original_) printed += "huemark: no color changed; nothing written\n";
        }
        if (status != want_status)
            return "status " + std::to_string(status) + " after " + (model_.yes ? "Y" : "N") +
                   ", not " + std::to_string(want_status);
        if (fixtures::mask_kept(output) != printed) return "printed \"" + output + "\", not \"" + printed + "\"";
        return compare_file(read_file(path_), want);
    }

    long failed_at() const { return failed_at_; }
    long given() const { return given_; }
    bool answered_yes() const { return model_.yes && last_.kind != KeyEvent::Break; }
    bool ended_by_break() const { return last_.kind == KeyEvent::Break; }
    bool refuses_save() const { return build_ == sampletarn::kUnknownBuild || short_file_; }

private:
    // n must be above 0. The generator's sequence is fixed by the C++ standard, and a plain
    // remainder keeps the draws the same with any standard library, which its distributions do not
    // promise.
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    // What start-up prints for a short file: build 1's version block (78)
    // is whole before its color block (79); the others read their block twice.
    std::string startup_output() const {
        if (!short_file_) return "";
        return build_ == 1 ? "eof reached\n" : "eof reached\neof reached\n";
    }

    KeyEvent random_key() {
        // A held arrow goes on whatever screen is open, and takes no draws while it lasts.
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
        // The weights add up to 85, or 72 on Exit. A roll of 45 passes Up (25 left), Down (5) and
        // Home (1), and 1 is below End's 3, so End is picked.
        for (const Weighted& w : table) {
            if (roll < w.weight) {
                pick = w.pick;
                break;
            }
            roll -= w.weight;
        }
        // Now and then an arrow is held down, so the bars reach the ends of the lists.
        if ((pick == Up || pick == Down) && below(8) == 0) {
            // These come after the press returned below, so a held arrow gives 2 to 21 presses in
            // all.
            repeats_ = 1 + below(20);
            repeated_ = pick == Up ? scripted::kUp : scripted::kDown;
        }
        switch (pick) {
            case Up: return scripted::kUp;
            case Down: return scripted::kDown;
            case Home: return scripted::kHome;
            case End: return scripted::kEnd;
            case Enter: return scripted::kEnter;
            case Esc: return scripted::kEsc;
            case Yes: return byte_key(below(2) == 0 ? 'y' : 'Y');
            case No: return byte_key(below(2) == 0 ? 'n' : 'N');
            case AnyByte: return byte_key(1 + below(255));
            case AnyExtended: return ext_key(below(256));
            // A read that brings no key still counts against the budget and still passes through
            // the model.
            case Nothing: return KeyEvent{KeyEvent::None, 0, 0};
        }
        return KeyEvent{KeyEvent::None, 0, 0};
    }

    // Past the budget: a break at once, or back to the main menu, to Exit, and the answer.
    KeyEvent ending_key() {
        switch (ending_) {
            case Ending::Break129: return scripted::brk(129);
            case Ending::Break130: return scripted::brk(130);
            case Ending::Break143: return scripted::brk(143);
            case Ending::Yes:
            case Ending::No: break;
        }
        // Gives one step per call, as the model has moved on by the next. From the main menu away
        // from Exit this takes End, Enter and the letter, three keys past the budget.
        switch (model_.screen) {
            case Screen::List:
            case Screen::Attribute: return scripted::kEsc;
            case Screen::Main: return model_.bar == kExitRow ? scripted::kEnter : scripted::kEnd;
            case Screen::Prompt:
                if (ending_ == Ending::Yes) return byte_key(below(2) == 0 ? 'y' : 'Y');
                return byte_key(below(2) == 0 ? 'n' : 'N');
            case Screen::Answered: break;
        }
        return scripted::brk(129);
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
    // Stays -1 unless a screen check fails; fuzz tells the two kinds of failure apart by it.
    long failed_at_ = -1;
};

}  // namespace

// Stops at the first failure. The keys asked for are a least number, as the last run may go past
// it to reach its ending.
Summary fuzz(std::uint64_t seed, long keys) {
    Summary summary;
    summary.seed = seed;
    const std::string dir = scratch::make_folder("keyfuzz");
    if (dir.empty()) {
        summary.failure = Failure{0, 0, 0, "cannot make a scratch folder"};
        return summary;
    }
    // The history of saves and the colors kept from refused ones stay in the scratch folder.
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    std::mt19937_64 seeds(seed);
    while (summary.keys < keys && !summary.failure) {
        const std::uint64_t run_seed = seeds();
        // The budget also depends on the keys left: with 1000 asked for and 900 given, a run seed
        // good for 1501 keys gets 100. Replaying a run exactly therefore needs the same key total
        // as well as the seed.
        Run run(run_seed, std::min(keys - summary.keys, 1 + static_cast<long>(run_seed % kMaxRunKeys)), dir);
        flow::reset_all();
        std::string why;
        std::string output;
        if (!run.write()) {
            why = "cannot write TARN.EXE";
        } else {
            scripted::Console console;
            const long keys_before_run = summary.keys;
            console.make_key = [&](std::size_t) { return run.wait_key(keys_before_run + run.given()); };
            flow::Request request;
            request.where.path = dir;
            const int status = scripted::run_caught(console.kit(), output, [&](const screenkit::Console* given) {
                return flow::huemark_main(given, request);
            });
            why = status < 0 ? "cannot catch standard output" : run.check_end(status, output);
        }
        if (!why.empty()) {
            // A screen failure names the key read at which it showed, counted from 0 over all
            // runs; a failure found afterwards names the count of keys given by then. Both are
            // taken before the totals below are raised.
            const long key = run.failed_at() >= 0 ? run.failed_at() : summary.keys + run.given();
            summary.failure = Failure{summary.runs, run_seed, key, why};
        }
        ++summary.runs;
        summary.keys += run.given();
        // Breaks are sorted out first, so a run stopped by a failed screen check counts among
        // them, and each run lands in just one count.
        if (run.ended_by_break()) ++summary.breaks;
        else if (!run.answered_yes()) ++summary.declined;
        else if (run.refuses_save()) ++summary.refusals;
        else ++summary.saves;
    }
    flow::reset_all();
    scratch::remove_folder(dir);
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
