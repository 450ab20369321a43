// A scratch folder holding a generated TARN.EXE, with the program's globals
// reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_tarn.h"

namespace fixtures {

std::vector<std::uint8_t> read_file(const std::string& path);

class TarnDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes TARN.EXE (under the given name) into the folder and returns its bytes.
    std::vector<std::uint8_t> write_tarn(const sampletarn::Options& options = {},
                                         const std::string& name = "TARN.EXE");
    std::vector<std::uint8_t> tarn_bytes(const std::string& name = "TARN.EXE") const;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

}  // namespace fixtures
