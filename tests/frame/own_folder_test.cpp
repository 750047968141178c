// --own-folder, as the desktop's menu entry starts the program: the run
// works in ~/Kemb, made on the first start, while the model file and the
// script named on the command line keep the paths they were given.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

using OwnFolderTest = KembTest;

// Runs the program binary in the test's folder with HOME set to `home`;
// its exit status, standard error in `errors`.
int runWithHome(const std::string& home, const std::string& arguments, std::string& errors) {
    std::string command = "HOME='" + home + "' " + KEMB_BINARY + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t got;
    errors.clear();
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) errors.append(buffer, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(OwnFolderTest, MenuRunsWorkInAFolderOfTheirOwn) {
    const std::string model = " 1 \r\n1,2,3,.5,0\r\n";
    writeFile("start.kmb", model);
    writeFile("session.script", saveScript("saved.kmb") + "key q\nline y\nline n\n");
    const std::string home = (folder / "home").string();
    std::filesystem::create_directory(home);
    std::string errors;
    // Twice: the folder is made on the first start and found on the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(runWithHome(home, "-q --own-folder --script session.script start.kmb", errors), 0)
            << errors;
        EXPECT_EQ(errors, "");
        // The model named by a path from the starting folder was loaded, and
        // the bare name saved it into ~/Kemb, not into the starting folder.
        EXPECT_EQ(fileText("home/Kemb/saved.kmb"), model);
        EXPECT_FALSE(std::filesystem::exists(folder / "saved.kmb"));
        std::filesystem::remove(folder / "home/Kemb/saved.kmb");
    }
    // Without the option the run works where it was started.
    ASSERT_EQ(runWithHome(home, "-q --script session.script start.kmb", errors), 0) << errors;
    EXPECT_EQ(fileText("saved.kmb"), model);
}

TEST_F(OwnFolderTest, AHomeWithoutRoomLeavesTheRunWhereItStarted) {
    writeFile("session.script", saveScript("saved.kmb") + "key q\nline y\nline n\n");
    // A file where the home folder should be: ~/Kemb cannot be made.
    writeFile("home", "");
    std::string errors;
    ASSERT_EQ(
        runWithHome((folder / "home").string(), "-q --own-folder --script session.script", errors),
        0);
    EXPECT_NE(errors.find("kemb: cannot make "), std::string::npos) << errors;
    EXPECT_NE(errors.find("working in the folder started from"), std::string::npos) << errors;
    EXPECT_TRUE(std::filesystem::exists(folder / "saved.kmb"));
}
