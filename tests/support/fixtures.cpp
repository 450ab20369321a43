#include "tests/support/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "colorblock/colorblock.h"

namespace fixtures {

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BlockDir::reset_globals() { colorblock::reset(); }

void BlockDir::SetUp() {
    char pattern[] = "/tmp/huemark-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    reset_globals();
    colorblock::file_ops = colorblock::real_file_ops;
    colorblock::search_dir = dir_.c_str();
}

void BlockDir::TearDown() {
    reset_globals();
    colorblock::file_ops = colorblock::real_file_ops;
    colorblock::search_dir = ".";
    std::filesystem::remove_all(dir_);
}

std::vector<std::uint8_t> BlockDir::write_tarn(const sampletarn::Options& options,
                                               const std::string& name) {
    const auto bytes = sampletarn::make(options);
    EXPECT_TRUE(sampletarn::write_file(path(name), bytes));
    return bytes;
}

std::string BlockDir::load() {
    testing::internal::CaptureStdout();
    loaded_ = colorblock::load_tarn();
    return testing::internal::GetCapturedStdout();
}

std::string BlockDir::save() {
    testing::internal::CaptureStdout();
    Save_Colors();
    colorblock::close_tarn();
    return testing::internal::GetCapturedStdout();
}

std::vector<std::uint8_t> BlockDir::tarn_bytes(const std::string& name) const {
    return read_file(path(name));
}

}  // namespace fixtures
