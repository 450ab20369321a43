/*
 * Gives each test a folder of its own, with the state and data paths pointing into it and the
 * color block's globals reset before and after. A test writes a sample with write_tarn, opens it
 * with load and finishes with save, which also closes it. load and save return the captured
 * standard output and leave their results in the fixture's members.
 */
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <regex>

#include "colorblock/colorblock.h"

namespace fixtures {

std::string kept_line(const std::string& tarn_path) {
    return "Your colors are kept; to write them later: huemark --apply KEPT " + tarn_path + "\n";
}

const char* const kKeptOnlyLine = "Your colors are kept in KEPT\n";

// The names vary from run to run, so they are cut out by their shape: "--apply
// /t/state/unsaved/x.theme " becomes "--apply KEPT ". A path with a space in it is not matched.
std::string mask_kept(const std::string& output) {
    static const std::regex kept("--apply \\S+/unsaved/\\S+\\.theme ");
    static const std::regex kept_in("kept in \\S+/unsaved/\\S+\\.theme\n");
    return std::regex_replace(std::regex_replace(output, kept, "--apply KEPT "), kept_in, "kept in KEPT\n");
}

void BlockDir::reset_globals() { colorblock::reset(); }

void BlockDir::SetUp() {
    scratch::Folder::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here to stop this one.
    ASSERT_FALSE(HasFatalFailure());
    // The user's themes and the history of saves stay in the test's folder.
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    reset_globals();
    tarn_where_ = colorblock::Where{colorblock::Where::Folder, dir_, ""};
}

void BlockDir::TearDown() {
    reset_globals();
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_DATA_HOME");
    scratch::Folder::TearDown();
}

std::vector<std::uint8_t> BlockDir::write_tarn(const sampletarn::Options& options,
                                               const std::string& name) {
    const auto bytes = sampletarn::make(options);
    EXPECT_TRUE(sampletarn::write_file(path(name), bytes));
    return bytes;
}

colorblock::OpenOptions BlockDir::options() const {
    colorblock::OpenOptions options;
    options.file_ops = file_ops_;
    options.read_only = read_only_;
    options.proc = proc_;
    options.answer_ms = answer_ms_;
    return options;
}

std::string BlockDir::load() {
    testing::internal::CaptureStdout();
    const colorblock::Opened opened = colorblock::open_tarn(tarn_where_, options());
    loaded_ = opened.tarn != nullptr;
    refusal_ = opened.refusal;
    return testing::internal::GetCapturedStdout();
}

// Does nothing but clear the results when no file is open. Both ways read the written flag before
// close_tarn, while the file is still open.
std::string BlockDir::save(const std::function<void()>& recorded) {
    testing::internal::CaptureStdout();
    ready_ = false;
    outcome_.reset();
    written_ = save_failed_ = false;
    if (fp != nullptr && !recorded) {
        Save_Colors();
        written_ = fp->written;
        save_failed_ = colorblock::close_tarn();
    } else if (fp != nullptr) {
        colorblock::Tarn& tarn = *fp;
        ready_ = colorblock::check_save(tarn).ready;
        if (ready_) {
            if (recorded) recorded();
            // Lives until the end of this block, so it is gone before end_save runs.
            std::optional<signals::Held> hold;
            outcome_ = colorblock::write_save(tarn, hold);
        }
        colorblock::end_save(tarn);
        written_ = tarn.written;
        save_failed_ = colorblock::close_tarn();
    }
    return testing::internal::GetCapturedStdout();
}

std::vector<std::uint8_t> BlockDir::tarn_bytes(const std::string& name) const {
    return scratch::read_file(path(name));
}

}  // namespace fixtures
