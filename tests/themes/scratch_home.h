// What the tests of the themes share: a scratch folder as HOME, the XDG
// folders unset, so that the user's themes and the history are inside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

class Scratch : public scratch::Folder {
protected:
    Scratch() : scratch::Folder("themes") {}
    void SetUp() override {
        scratch::Folder::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        home_ = dir_ + "/home";
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
        scratch::Folder::TearDown();
    }
    std::string write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string home_;
};
