// Faults met by `kemb convert` and `kemb render`: an output that is the
// input, a file-size limit, standard output named as a path, temporary
// folders, every call of every writer failing, and the formats of two
// files killed between their two files.
// Each ends with a message and exit 1 (2 for a bad command line), the
// earlier output whole and nothing left behind.
#include "support/kemb_test.h"
#include "support/run_binary.h"
#include "support/small_disk.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A model file of `count` spheres in one kemb along X.
std::string modelText(int count, float radius = 0.5f) {
    std::string text = " " + std::to_string(count) + " \r\n";
    for (int i = 0; i < count; ++i)
        text +=
            std::to_string(i) + ",0,0," + std::to_string(radius) + "," + (i ? "1\r\n" : "0\r\n");
    return text;
}

bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class CommandFaultsTest : public KembTest {
  protected:
    void SetUp() override {
        KembTest::SetUp();
        fs::create_directory(folder / "tmp");
    }
    // Every name in the working folder and in its temporary folder.
    std::set<std::string> namesHere() const {
        std::set<std::string> names;
        for (const fs::path& where : {folder, folder / "tmp"})
            for (const auto& entry : fs::directory_iterator(where))
                names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }
    // The command with the test's own temporary folder.
    BinaryRun run(const std::string& arguments, const std::string& prefix = "") const {
        return runKembBinary(arguments, "TMPDIR='" + (folder / "tmp").string() + "' " + prefix);
    }
};

// ------------------------------------------------------- OUT is IN ---

TEST_F(CommandFaultsTest, AnOutputThatIsTheInputIsRefusedBeforeAnyWrite) {
    writeFile("m.kmb", modelText(3));
    writeFile("m.mtl", modelText(3));
    fs::create_symlink("m.kmb", folder / "link.stl");
    fs::create_symlink("m.kmb", folder / "link.png");
    fs::create_hard_link(folder / "m.kmb", folder / "hard.kmb");
    const std::set<std::string> before = namesHere();
    const struct {
        const char* line;
        const char* input; // the file that must stay as it was
    } cases[] = {
        {"convert m.kmb m.kmb --format stl", "m.kmb"},
        {"convert m.kmb ./m.kmb --format pov", "m.kmb"},
        {"convert m.kmb link.stl", "m.kmb"},
        {"convert m.kmb hard.kmb", "m.kmb"},
        {"render m.kmb link.png --views", "m.kmb"},
        // The material file of an OBJ named m.obj.
        {"convert m.mtl m.obj", "m.mtl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const BinaryRun result = run(c.line);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.errors.find("is the input file"), std::string::npos) << result.errors;
        EXPECT_EQ(fileText(c.input), modelText(3));
        EXPECT_EQ(namesHere(), before);
    }
}

// ------------------------------------------------- a file-size limit ---

// Past the limit a write fails as on a full disk: the command says so and
// ends with 1, the earlier output whole, no temporary file or folder left.
TEST_F(CommandFaultsTest, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    if (!haveCommand("prlimit")) GTEST_SKIP() << "prlimit is not installed";
    writeFile("m.kmb", modelText(40));
    const struct {
        const char* line;
        const char* out;
        const char* named; // the file the message names
        const char* reason;
    } cases[] = {
        {"convert m.kmb out.stl", "out.stl", "out.stl", "File too large"},
        {"convert m.kmb out.pov", "out.pov", "out.pov", "File too large"},
        {"convert m.kmb out.3mf", "out.3mf", "out.3mf", "File too large"},
        {"convert m.kmb out.gltf", "out.gltf", "out.bin", "File too large"},
        {"render m.kmb out.png --views", "out.png", "out.png", "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(c.out, "earlier");
        const std::set<std::string> before = namesHere();
        const BinaryRun result = run(c.line, "prlimit --fsize=2000 -- ");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(
            result.errors.find("kemb: cannot write '" + std::string(c.named) + "': " + c.reason),
            std::string::npos)
            << result.errors;
        EXPECT_EQ(fileText(c.out), "earlier");
        EXPECT_EQ(namesHere(), before);
        fs::remove(folder / c.out);
    }
}

// ------------------------------------------- standard output by name ---

// /dev/stdout, /dev/stderr and the descriptors' names under /dev/fd and
// /proc/self/fd are written through the descriptor the run was given: a
// log it is appended to keeps its earlier lines and stays the same file,
// and a pipe gets the bytes.
TEST_F(CommandFaultsTest, StandardOutputNamedAsAPathIsWrittenThroughItsDescriptor) {
    writeFile("m.kmb", modelText(3));
    writeFile("s.script", "key space\n");
    ASSERT_EQ(run("--quiet --script s.script --text dump.txt").status, 0);
    ASSERT_EQ(run("convert m.kmb list.ctds").status, 0);
    const std::string dump = fileText("dump.txt"), list = fileText("list.ctds");
    auto shell = [&](const std::string& command) {
        const std::string line = "cd '" + folder.string() + "' && " + command;
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string kemb = KEMB_BINARY;
    const struct {
        std::string command; // writes its output after "earlier" in log.txt
        const std::string& expected;
    } cases[] = {
        {kemb + " --quiet --script s.script --text /dev/stdout >>log.txt", dump},
        {kemb + " --quiet --script s.script --text /dev/stderr 2>>log.txt", dump},
        {kemb + " --quiet --script s.script --text /dev/fd/1 >>log.txt", dump},
        {kemb + " --quiet --script s.script --text /proc/self/fd/1 >>log.txt", dump},
        {kemb + " --quiet --script s.script --text /dev/stdout | cat >>log.txt", dump},
        {kemb + " convert m.kmb /dev/stdout --format ctds >>log.txt", list},
        {kemb + " convert m.kmb /proc/self/fd/1 --format ctds | cat >>log.txt", list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        writeFile("log.txt", "earlier\n");
        struct stat before {};
        ASSERT_EQ(stat((folder / "log.txt").c_str(), &before), 0);
        EXPECT_EQ(shell(c.command), 0);
        EXPECT_TRUE(fileText("log.txt") == "earlier\n" + c.expected) << fileText("log.txt").size();
        struct stat after {};
        ASSERT_EQ(stat((folder / "log.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(namesHere(), (std::set<std::string>{"dump.txt", "list.ctds", "log.txt", "m.kmb",
                                                      "s.script", "tmp"}));
    }
}

// ---------------------------------------------------- temporary folders ---

// The 3MF package is made in memory and goes through the safe write: a
// temporary folder on a full disk does not touch it.
TEST_F(CommandFaultsTest, A3mfNeedsNoTemporaryFolder) {
    const SmallDisk small(folder / "disk");
    if (!small.mounted()) GTEST_SKIP() << "a small disk needs root and tmpfs";
    writeFile("m.kmb", modelText(60));
    writeFile("out.3mf", "earlier");
    const BinaryRun result =
        runKembBinary("convert m.kmb out.3mf", "TMPDIR='" + (folder / "disk").string() + "' ");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(fileText("out.3mf").substr(0, 4), std::string("PK\x03\x04"));
    EXPECT_TRUE(fs::is_empty(folder / "disk"));
}

// The folder of a run that was killed before it could remove it is
// removed by the next run that makes one; a running process's is not.
TEST_F(CommandFaultsTest, TheTemporaryFoldersOfKilledRunsAreRemoved) {
    if (!haveCommand("povray")) GTEST_SKIP() << "povray is not installed";
    writeFile("m.kmb", modelText(3));
    // A process number that no process has now: one that has ended.
    const pid_t ended = [] {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        return child;
    }();
    const std::string stale = "tmp/kemb-" + std::to_string(ended) + "-AbC123";
    const std::string live = "tmp/kemb-" + std::to_string(getpid()) + "-AbC123";
    const std::string other = "tmp/kemb-notours";
    for (const std::string& made : {stale, live, other}) {
        fs::create_directory(folder / made);
        writeFile(made + "/mesh.3mf", "left behind");
    }
    const BinaryRun result = run("render m.kmb out.png --engine povray --size 32x32");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_FALSE(fs::exists(folder / stale));
    EXPECT_TRUE(fs::exists(folder / live / "mesh.3mf"));
    EXPECT_TRUE(fs::exists(folder / other / "mesh.3mf"));
    EXPECT_EQ(namesHere(), (std::set<std::string>{"m.kmb", "out.png", "tmp", live, other}));
}

// --------------------------------------------- failing system calls ---

// strace in front of a command; the leak checker of a sanitizer build
// cannot run under it. With one malloc arena the C library never reads its
// overcommit setting at a moment the threads decide; on one processor the
// mesh's thread pool starts no workers, so the main thread does the same
// work in every run. Together they count the calls of a run alike in every
// run, the sanitizer build's included.
const std::string strace = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                           "MALLOC_ARENA_MAX=1 taskset -c 0 strace -qq ";

class CommandCallsTest : public CommandFaultsTest {
  protected:
    // Every file in the working folder and its temporary folder, with its bytes.
    // Every file in the working folder and its temporary folder, with its
    // length and a hash of its bytes (a failure shows which, not the bytes).
    std::map<std::string, std::string> filesNow() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : namesHere()) {
            if (!fs::is_regular_file(folder / name)) continue;
            const std::string bytes = fileText(name);
            files[name] = std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(bytes));
        }
        return files;
    }

    // The calls of `line` on the files whose paths hold `marker`, each as
    // its system call's name and which call of that name it is in the run
    // (as strace counts them for `inject=NAME:...:when=N`), found by
    // tracing a run without faults.
    std::vector<std::pair<std::string, int>> callsOn(const std::string& line,
                                                     const std::string& marker) {
        const BinaryRun traced =
            run(line, strace + "-y -o trace.txt -e trace=write,fsync,close,rename,unlink ");
        EXPECT_EQ(traced.status, 0) << traced.errors;
        std::ifstream trace(folder / "trace.txt");
        std::map<std::string, int> counts;
        std::vector<std::pair<std::string, int>> calls;
        for (std::string text; std::getline(trace, text);) {
            const std::size_t open = text.find('(');
            if (open == std::string::npos || !std::isalpha(static_cast<unsigned char>(text[0])))
                continue;
            const std::string name = text.substr(0, open);
            const int number = ++counts[name];
            if (text.find(marker) != std::string::npos) calls.push_back({name, number});
        }
        fs::remove(folder / "trace.txt");
        EXPECT_FALSE(calls.empty()) << "no calls on " << marker;
        return calls;
    }
};

// Each writer of the command-line commands, each of its calls on each of
// its files, failing with a sick disk or a full one: exit 1 with a message
// naming the file, and every earlier file as it was, with nothing new
// beside it.
TEST_F(CommandCallsTest, EveryWriterSurvivesEachFailingCall) {
    if (!haveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    writeFile("m.kmb", modelText(12));
    writeFile("earlier.kmb", modelText(4, 0.75f));
    struct File {
        const char* marker; // in the paths of its calls
        const char* named;  // the file the message names
        std::vector<std::string> calls;
    };
    const struct Writer {
        const char* out;
        const char* line;
        std::vector<File> files;
        const char* earlierLine = nullptr; // how the earlier file was made, if not convert
    } writers[] = {
        {"o.stl",
         "convert m.kmb o.stl",
         {{".o.stl.kemb-", "o.stl", {"write", "fsync", "close", "rename"}}}},
        {"o.png",
         "render m.kmb o.png --views",
         {{".o.png.kemb-", "o.png", {"write", "fsync", "close", "rename"}}},
         "render earlier.kmb o.png --views"},
        // The earlier glTF and OBJ name o.bin and o.mtl; the new sidecars
        // take the other names until their main files are in place.
        {"o.gltf",
         "convert m.kmb o.gltf",
         {{".o.gltf.bin.kemb-", "o.gltf.bin", {"write", "fsync", "close", "rename"}},
          {".o.gltf.kemb-", "o.gltf", {"write", "fsync", "close", "rename"}}}},
        {"o.obj",
         "convert m.kmb o.obj",
         {{".o.obj.mtl.kemb-", "o.obj.mtl", {"write", "fsync", "close", "rename"}},
          {".o.obj.kemb-", "o.obj", {"write", "fsync", "close", "rename"}}}},
        {"o.3mf",
         "convert m.kmb o.3mf",
         {{".o.3mf.kemb-", "o.3mf", {"write", "fsync", "close", "rename"}}}},
    };
    const struct {
        const char* error;
        const char* reason;
    } faults[] = {{"EIO", "Input/output error"}, {"ENOSPC", "No space left on device"}};
    for (const Writer& writer : writers) {
        ASSERT_EQ(run(writer.earlierLine ? std::string(writer.earlierLine)
                                         : std::string("convert earlier.kmb ") + writer.out)
                      .status,
                  0);
        const auto earlier = filesNow();
        std::map<std::string, std::string> earlierBytes;
        for (const auto& [name, summary] : earlier) earlierBytes[name] = fileText(name);
        auto restore = [&] {
            for (const auto& [name, summary] : filesNow())
                if (!earlier.count(name)) fs::remove(folder / name);
            for (const auto& [name, bytes] : earlierBytes) writeFile(name, bytes);
        };
        for (const File& file : writer.files) {
            const auto calls = callsOn(writer.line, file.marker);
            restore();
            for (const std::string& call : file.calls) {
                // The first call of that name, or the middle or last write.
                const std::string base = call.substr(0, call.find('-'));
                std::vector<int> numbers;
                for (const auto& [name, number] : calls)
                    if (name == base) numbers.push_back(number);
                ASSERT_FALSE(numbers.empty()) << call << " on " << file.marker;
                const int when = call == "write-middle" ? numbers[numbers.size() / 2]
                                 : call == "write-last" ? numbers.back()
                                                        : numbers.front();
                for (const auto& fault : faults) {
                    SCOPED_TRACE(std::string(writer.line) + ", " + call + " on " + file.marker +
                                 ": " + fault.error);
                    const BinaryRun result =
                        run(writer.line, strace + "-o /dev/null -e trace=" + base +
                                             " -e inject=" + base + ":error=" + fault.error +
                                             ":when=" + std::to_string(when) + " ");
                    EXPECT_EQ(result.status, 1);
                    EXPECT_NE(result.errors.find("kemb: cannot write '" + std::string(file.named) +
                                                 "': " + fault.reason),
                              std::string::npos)
                        << result.errors;
                    EXPECT_EQ(filesNow(), earlier);
                    restore();
                }
            }
        }
        for (const auto& [name, bytes] : earlier)
            if (name != "m.kmb" && name != "earlier.kmb") fs::remove(folder / name);
    }
}

// A glTF or an OBJ killed at any call on either of its files: the main
// file there names a sidecar that is there, of the same run as itself.
TEST_F(CommandCallsTest, TwoFileFormatsKilledAtAnyCallKeepTheirPairs) {
    if (!haveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    writeFile("m.kmb", modelText(12));
    writeFile("earlier.kmb", modelText(4, 0.75f));
    const struct {
        const char* out;
        const char* own;   // the sidecar the earlier main file names
        const char* other; // the sidecar the new one names
    } formats[] = {{"o.gltf", "o.bin", "o.gltf.bin"}, {"o.obj", "o.mtl", "o.obj.mtl"}};
    for (const auto& format : formats) {
        const std::string line = std::string("convert m.kmb ") + format.out;
        ASSERT_EQ(run(std::string("convert earlier.kmb ") + format.out).status, 0);
        const std::pair<std::string, std::string> earlier{fileText(format.out),
                                                          fileText(format.own)};
        auto restoreEarlier = [&] {
            for (const auto& entry : namesHere())
                if (entry != "m.kmb" && entry != "earlier.kmb" && entry != "tmp")
                    fs::remove(folder / entry);
            writeFile(format.out, earlier.first);
            writeFile(format.own, earlier.second);
        };
        std::vector<std::pair<std::string, int>> calls;
        // The calls on the new sidecar, on the new main file and the removal
        // of the earlier sidecar after it.
        for (const std::string& marker :
             {std::string(".") + format.other + ".kemb-", std::string(".") + format.out + ".kemb-",
              "\"" + std::string(format.own) + "\""}) {
            restoreEarlier();
            for (const auto& call : callsOn(line, marker)) calls.push_back(call);
        }
        // The new pair, as a run without faults leaves it.
        const std::pair<std::string, std::string> made{fileText(format.out),
                                                       fileText(format.other)};
        EXPECT_FALSE(fs::exists(folder / format.own));
        bool madeOnce = false;
        for (const auto& [name, number] : calls) {
            SCOPED_TRACE(std::string(format.out) + ": killed at " + name + " " +
                         std::to_string(number));
            restoreEarlier();
            const BinaryRun result =
                run(line, strace + "-o /dev/null -e trace=" + name + " -e inject=" + name +
                              ":signal=SIGKILL:when=" + std::to_string(number) + " ");
            EXPECT_NE(result.status, 0) << "not killed";
            const std::string main = fileText(format.out);
            if (main == made.first) {
                madeOnce = true;
                EXPECT_EQ(fileText(format.other), made.second);
            } else {
                EXPECT_EQ(main, earlier.first);
                EXPECT_EQ(fileText(format.own), earlier.second);
            }
        }
        EXPECT_TRUE(madeOnce) << "no kill came after the main file's rename";
        for (const auto& entry : namesHere())
            if (entry != "m.kmb" && entry != "earlier.kmb" && entry != "tmp")
                fs::remove(folder / entry);
    }
}

} // namespace
