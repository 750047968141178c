/*
 * Gives each test a temporary folder of its own as the working folder, runs scripts through
 * runProgram inside the test process, and reads back files and screen cells. SetUp has to come
 * first: it fills `folder`, on which the file helpers build their paths, and resets the modules.
 */
#include "support/kemb_test.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

void KembTest::SetUp() {
    previousFolder_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kemb-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    folder = made;
    std::filesystem::current_path(folder);
    resetAll();
}

void KembTest::TearDown() {
    std::filesystem::current_path(previousFolder_);
    std::error_code ignored;
    // Deleting entries needs write permission on the folder, which a test may have taken away.
    // Errors go to `ignored`, so a failed clean-up doesn't throw.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
}

int KembTest::runScript(const std::string& script, bool noMouse) {
    RunOptions options;
    options.scriptText = script.empty() ? std::string("# empty\n") : script;
    options.noMouse = noMouse;
    return runProgram(options);
}

std::string KembTest::fileText(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void KembTest::writeFile(const std::string& name, const std::string& text) const {
    std::ofstream out(folder / name, std::ios::binary);
    out << text;
}

std::string KembTest::textAt(int row, int column, int width) const {
    std::string text;
    // Cells past the last column are left out, so the text can be shorter than `width`.
    for (int c = column; c < column + width && c <= textColumns; ++c) text += cellCharAt(row, c);
    return text;
}
