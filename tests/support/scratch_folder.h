// A test fixture with a scratch folder of its own, made before each test
// and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/scratch.h"

namespace scratch {

class Folder : public ::testing::Test {
protected:
    // NAME goes into the folder's name, to tell whose it is.
    explicit Folder(std::string_view name = "test", Where where = Where::Temporary) : name_(name), where_(where) {}
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;

private:
    std::string name_;
    Where where_;
};

}  // namespace scratch
