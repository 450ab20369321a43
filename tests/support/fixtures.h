// A scratch folder holding a generated TARN.EXE, with the color block's
// globals reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"

namespace fixtures {

// The line after a refused save that names the theme the colors were kept
// in, with that theme's name (which holds the time) as "KEPT", for the file
// at tarn_path; and output with every such name made "KEPT".
std::string kept_line(const std::string& tarn_path);
// The line after a refusal no retry can get past: where the colors are, and no command.
extern const char* const kKeptOnlyLine;
std::string mask_kept(const std::string& output);

class BlockDir : public scratch::Folder {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the globals of what is under test back to their start values.
    virtual void reset_globals();
    // Writes TARN.EXE (under the given name) into the folder and returns its bytes.
    std::vector<std::uint8_t> write_tarn(const sampletarn::Options& options = {},
                                         const std::string& name = "TARN.EXE");
    std::vector<std::uint8_t> tarn_bytes(const std::string& name = "TARN.EXE") const;
    // How the file steps open TARN.EXE: through file_ops_, for update unless read_only_.
    colorblock::OpenOptions options() const;
    // The file steps of start-up (colorblock::open_tarn) on tarn_where_;
    // what they printed. loaded_ tells whether the file opened, refusal_ why not.
    std::string load();
    // The save (Save_Colors), then the close; what they printed. With
    // `recorded`, the save's three steps, and `recorded` called where a
    // record of saves is written: once the checks have passed, before the
    // block is written; ready_ then tells whether the checks passed, and
    // outcome_ what the write did. written_ and save_failed_ tell what it did.
    std::string save(const std::function<void()>& recorded = {});
    bool loaded_ = false;
    colorblock::Refusal refusal_;
    bool ready_ = false;
    std::optional<colorblock::SaveOutcome> outcome_;
    bool written_ = false;      // the last save (or whole run) wrote the block
    bool save_failed_ = false;  // it was refused or failed, or its close was

    colorblock::Where tarn_where_;  // TARN.EXE in dir_, searched for
    colorblock::FileOps file_ops_ = colorblock::real_file_ops;
    bool read_only_ = false;
    // Where the look for a disk image's holders goes, and how long qemu-nbd
    // may take: the program's own unless a test gives its own.
    const char* proc_ = colorblock::OpenOptions{}.proc;
    int answer_ms_ = colorblock::OpenOptions{}.answer_ms;
};

// The same for whole runs: every global of the program reset, and the
// program run on tarn_where_ (in testsupport).
class TarnDir : public BlockDir {
protected:
    void reset_globals() override;
    // Runs the whole program on tarn_where_ through file_ops_, as scripted::run
    // does; written_ tells whether it wrote the block.
    scripted::Result run(const std::vector<scripted::KeyEvent>& keys,
                         const std::function<void(std::size_t)>& at_read = {});
    scripted::Result run(const scripted::Script& script);
    // The same on a console of the test's own, standard output caught.
    int run_caught(const screenkit::Console* console, std::string& output);

private:
    int run_on(const screenkit::Console* console);
};

}  // namespace fixtures
