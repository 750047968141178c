// The fixture of every test: a fresh working folder (so that the backup
// file and saved files land there) and every module at its start values;
// runScript drives the real program headless, in this process.
#pragma once

#include "frame/frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class KembTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program on a script (the text of a script file) and returns
    // its exit status; the screen and every module keep their final state.
    int runScript(const std::string& script, bool noMouse = false);

    // A file of the working folder, as text.
    std::string fileText(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& text) const;

    // Row `row` (1-30) of the text grid, columns `column` .. column+width-1.
    std::string textAt(int row, int column = 62, int width = 19) const;

    std::filesystem::path folder;

  private:
    std::filesystem::path previousFolder_;
};
