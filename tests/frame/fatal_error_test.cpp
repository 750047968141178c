// The errors the program cannot go on from, met in a headless run: the
// "Error #" line stays until a key is pressed, the model goes to the
// backup file in the working folder or, where that takes none, to the
// state folder, and stderr says what happened and where the model went.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"

#include "platform/backend.h"
#include "platform/errors.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string& setup = twoKembSetup;
const std::string& setupModelFile = twoKembModelFile;

// Raises a code the trap does not go on from as the fifth key is handed
// over (the key after the set-up's four).
int keysHanded = 0;
void failAtTheFifthKey() {
    if (++keysHanded == 5) throw KembError{5, 77};
}

// An environment variable set for one test, put back after it.
class Environment {
  public:
    Environment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) previous_ = was;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

class FatalErrorTest : public KembTest {
  protected:
    void SetUp() override {
        KembTest::SetUp();
        keysHanded = 0;
        setScriptObserver(failAtTheFifthKey);
    }
    void TearDown() override {
        setScriptObserver(nullptr);
        KembTest::TearDown();
    }

    // The run that meets the error, and its standard error.
    std::string runToTheError(const std::string& after) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(runScript(setup + "key x\n" + after), 1);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(FatalErrorTest, TheMessageStaysUntilAKeyAndTheModelIsKept) {
    const std::string errors =
        runToTheError("text during.txt\nwait 3\ntext still.txt\nkey z\ntext after.txt\n");
    const std::string message = "Error # 5 at Line  77 ";
    EXPECT_NE(fileText("during.txt").find(message), std::string::npos);
    EXPECT_EQ(fileText("still.txt"), fileText("during.txt"));
    EXPECT_FALSE(fs::exists(folder / "after.txt")) << "the key did not end the program";
    EXPECT_EQ(fileText("kembtemp.$$$"), setupModelFile);
    EXPECT_NE(errors.find("kemb: Error # 5 at Line  77\n"), std::string::npos) << errors;
    EXPECT_NE(
        errors.find("kemb: the model was saved to '" + (folder / "kembtemp.$$$").string() + "'\n"),
        std::string::npos)
        << errors;
}

// Where the working folder takes no backup file (here a folder holds its
// name), the model goes to $XDG_STATE_HOME/kemb, else ~/.local/state/kemb.
TEST_F(FatalErrorTest, TheBackupGoesToTheStateFolderWhenTheWorkingFolderRefuses) {
    fs::create_directory(folder / "kembtemp.$$$");
    const struct {
        const char* what;
        std::optional<std::string> stateHome, home;
        std::string savedTo; // "" when nowhere
    } cases[] = {
        {"state home set", (folder / "xdg").string(), (folder / "home").string(),
         (folder / "xdg/kemb/kembtemp.$$$").string()},
        {"state home unset", std::nullopt, (folder / "home").string(),
         (folder / "home/.local/state/kemb/kembtemp.$$$").string()},
        {"state home not a full path", "relative", (folder / "home2").string(),
         (folder / "home2/.local/state/kemb/kembtemp.$$$").string()},
        {"no home at all", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Environment stateHome("XDG_STATE_HOME", c.stateHome);
        Environment home("HOME", c.home);
        keysHanded = 0;
        const std::string errors = runToTheError("");
        EXPECT_NE(errors.find("kemb: cannot write 'kembtemp.$$$': Is a directory\n"),
                  std::string::npos)
            << errors;
        if (c.savedTo.empty()) {
            EXPECT_NE(errors.find("kemb: the model could not be saved anywhere\n"),
                      std::string::npos)
                << errors;
        } else {
            EXPECT_NE(errors.find("kemb: the model was saved to '" + c.savedTo + "'\n"),
                      std::string::npos)
                << errors;
            EXPECT_EQ(fileText(fs::relative(c.savedTo, folder)), setupModelFile);
            EXPECT_EQ(fs::status(fs::path(c.savedTo).parent_path()).permissions() & fs::perms::all,
                      fs::perms::owner_all);
        }
    }
    EXPECT_FALSE(fs::exists(folder / "relative"));
}

} // namespace
