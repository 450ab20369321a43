// A scratch folder holding a generated TARN.EXE, with the color block's
// globals reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sample_tarn.h"
#include "tests/support/scratch_folder.h"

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
    // The file steps of start-up (colorblock::load_tarn); what they printed.
    // loaded_ tells whether the file opened.
    std::string load();
    // The save, then the close; what they printed.
    std::string save();
    bool loaded_ = false;
};

// The same for whole runs: every global of the program reset (in testsupport).
class TarnDir : public BlockDir {
protected:
    void reset_globals() override;
};

}  // namespace fixtures
