// The random-session soak: long sessions of random keys from every menu,
// good and bad answers at the prompts (digits, garbage, huge numbers),
// pointer moves and clicks over the whole viewport, and the names of
// existing, missing and unwritable files, each run headless in this
// process, one in eight without a mouse. Before every keystroke the store
// is checked: nextSlot within 1-5001, every coordinate and radius finite,
// the kemb numbers right after each edit that renumbers, and every model
// file just written equal to the store and loadable again with the same
// spheres. A run that ends other than by running out of script or through
// the quit dialog fails.
//
// KEMB_SOAK_SEED and KEMB_SOAK_EVENTS choose the run (a failure prints
// both; 20,000 events by default, 110,000 in CI); KEMB_SOAK_SESSION replays a single session of it. A failing
// session's script is kept in the temporary folder, also when the watchdog
// finds the session hanging.
#include "support/kemb_test.h"

#include "edit/edit.h"
#include "files/files.h"
#include "model/history.h"
#include "model/model.h"
#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "views/views.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t defaultSeed = 20240607;
// A short run by default (the first eight sessions, one of them without a
// mouse); CI runs the full length, KEMB_SOAK_EVENTS=110000 (.ci/run). A
// short run's sessions are the first sessions of the long one.
constexpr long defaultEvents = 20000;
constexpr long eventsPerSession = 2500;
// A session that spends this much of its own processor time without taking
// its next keystroke is taken for a hang. Time spent waiting for a loaded
// machine does not count; nothing in a session comes near it.
constexpr double cpuSecondsPerKeystroke = 30.0;
// A session that takes no keystroke for this long without using the
// processor either is stuck waiting for something.
constexpr int stuckMinutes = 15;

long environmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtol(text, nullptr, 10);
}

// splitmix64: the same sequence from a seed on every platform and library.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

  private:
    std::uint64_t state_;
};

std::uint64_t sessionSeed(std::uint64_t seed, long session) {
    Random mix(seed ^ (0x5851f42d4c957f2dULL * static_cast<std::uint64_t>(session + 1)));
    return mix.next();
}

// ------------------------------------------------------------ the files ---

// A name typed at a file prompt, and whether Load and Save of it fail.
struct FileName {
    const char* name;
    bool loadFails;
    bool saveFails;
};

const std::string longName(255, 'k'); // the longest name line input takes

const FileName fileNames[] = {
    {"m1.kmb", false, false},          {"m2.kmb", true, false},     {"new.kmb", true, false},
    {"broken.kmb", true, false},       {"big.kmb", false, false},   {"kembtemp.$$$", false, false},
    {"nosuch/x.kmb", true, true},      {"sub", true, true},         {"ro/x.kmb", false, false},
    {"m1.kmb/x", true, true},          {"/dev/full", true, true},   {"/dev/null", true, false},
    {"/proc/kemb.kmb", true, true},    {"studio.txt", true, false}, {"  spaced.kmb  ", true, false},
    {"\"quoted, name\"", true, false}, {"", false, false},          {"..", true, true},
};
const FileName noFile = {"", false, false};

// The files whose writes are checked: every writable model-file name.
const char* const watchedFiles[] = {"m1.kmb",   "m2.kmb",       "new.kmb",    "big.kmb",
                                    "ro/x.kmb", "kembtemp.$$$", "spaced.kmb", "quoted, name"};

std::string modelText(const std::vector<std::string>& records) {
    std::string text = " " + std::to_string(records.size()) + " \r\n";
    for (const std::string& record : records) text += record + "\r\n";
    return text;
}

// The files every session starts with.
void prepareFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path(), ignored);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("m1.kmb", modelText({"0,0,0,.5,0", "1,1,0,.5,1", "2,2,0,.75,1", "-3,4,1,.25,0",
                               "-4,5,1,.25,1", "5,-5,-2,1,0", "6,-6,-2,1.5,1"}));
    std::vector<std::string> big;
    for (int i = 0; i < 4990; ++i)
        big.push_back(std::to_string(i % 40 - 20) + "," + std::to_string(i / 200 - 12) + ",0,.1," +
                      (i % 500 == 0 ? "0" : "1"));
    write("big.kmb", modelText(big));
    write("broken.kmb", " 3 \r\n1,2,3,.5,0\r\n1,two,3,.5,1\r\n");
    write("studio.txt", "camera = {\r\n        location = 0 -50 10;\r\n}\nlight = { }");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory(folder / "ro");
    write("ro/x.kmb", modelText({"1,1,1,1,0"}));
    std::filesystem::permissions(
        folder / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        ignored);
}

// -------------------------------------------------------- the generator ---

// Writes one random session as a script, following roughly what the
// program will be doing so that most answers land at their prompts; where
// it guesses wrong the keys land elsewhere, which is part of the test.
class SessionWriter {
  public:
    explicit SessionWriter(std::uint64_t seed) : random_(seed) {}

    std::string write(long events) {
        while (events_ < events) mainCommand();
        return script_;
    }
    long events() const { return events_; }

  private:
    // ---- events
    void key(std::string_view name) {
        script_ += "key ";
        script_ += name;
        script_ += '\n';
        ++events_;
    }
    void line(std::string_view text = {}) {
        script_ += text.empty() ? "line" : "line ";
        script_ += text;
        script_ += '\n';
        events_ += static_cast<long>(text.size()) + 1;
    }
    void event(const std::string& text) {
        script_ += text;
        script_ += '\n';
        ++events_;
    }
    void wait(int count = 1) { event("wait " + std::to_string(count)); }

    // ---- the pointer
    // A point on the quarter grid of the start-up window, a little beyond it
    // at times.
    float gridValue() { return static_cast<float>(random_.between(-108, 108)) / 4.0f; }
    void pointerSomewhere() {
        static const char* const extremes[] = {"mouse -100 -100", "mouse 900 900", "mouse 479 0",
                                               "mouse 0 479",     "mouse nan 5",   "at 1e30 -1e30",
                                               "at inf 0",        "at 0 -inf"};
        const int kind = random_.below(100);
        if (kind < 55) {
            std::ostringstream at;
            at << "at " << gridValue() << ' ' << gridValue();
            event(at.str());
        } else if (kind < 70 && !placed_.empty()) {
            pointerAtSphere();
        } else if (kind < 96) {
            event("mouse " + std::to_string(random_.between(0, 479)) + " " +
                  std::to_string(random_.between(0, 479)));
        } else {
            event(random_.pick(extremes));
        }
    }
    // The pointer over a sphere the session placed, in the current view.
    void pointerAtSphere() {
        if (placed_.empty()) return pointerSomewhere();
        const WorldPoint& p =
            placed_[static_cast<std::size_t>(random_.below(static_cast<int>(placed_.size())))];
        const float h = viewNumber_ == 2 ? p.z : p.x;
        const float v = viewNumber_ == 3 ? p.z : p.y;
        std::ostringstream at;
        at << "at " << h << ' ' << v;
        event(at.str());
    }
    // A point marked as markPoint takes it: mostly with the awaited button,
    // sometimes with a key or the other button first.
    void mark(const char* button) {
        wait();
        pointerSomewhere();
        const int kind = random_.below(100);
        if (kind < 70) {
            event(std::string("click ") + button);
            wait();
        } else if (kind < 80) {
            event(std::string("press ") + button);
            wait();
            event(std::string("release ") + button);
        } else if (kind < 90) {
            event(std::string("click ") + (button[0] == 'l' ? "right" : "left"));
            wait();
            key(random_.chance(50) ? "x" : "space");
        } else {
            key(randomKeyName());
        }
    }

    // ---- answers
    std::string randomKeyName() {
        static const char* const named[] = {
            "enter",  "esc",    "backspace", "tab",    "space",          "ctrl-a", "ctrl-d",
            "ctrl-s", "ctrl-q", "ctrl-z",    "ctrl-y", "ctrl-backslash", "up",     "down",
            "left",   "right",  "home",      "end",    "pgup",           "pgdn",   "ins",
            "del",    "f1",     "f10",       "f12"};
        if (random_.chance(60)) {
            char c = static_cast<char>(random_.between(33, 126));
            return std::string(1, c);
        }
        return random_.pick(named);
    }
    // Printable text without a slash, so that a name it gives stays in the
    // working folder.
    std::string garbage() {
        static const char* const words[] = {"abc",      "12abc", "1,2",   "1,",  "&H10", "\"",
                                            "\"a, b\"", "y",     "Yes",   "no",  "-",    ".",
                                            "E5",       "1e",    "1.2.3", "nan", "inf",  "  x  "};
        if (random_.chance(70)) return random_.pick(words);
        std::string text;
        const int length = random_.chance(90) ? random_.between(1, 12) : random_.between(200, 300);
        for (int i = 0; i < length; ++i) {
            char c = static_cast<char>(random_.between(32, 126));
            text += c == '/' ? '_' : c;
        }
        return text;
    }
    std::string number() {
        static const char* const odd[] = {
            "",      "0",    "-0",    "1E+38", "3.4E+38", "-3.402823E+38", "1E+39", "-1E+39",
            "1D2",   "2d-2", "1e-45", "1e-50", "99999",   "-99999",        "1E+30", "-1E+30",
            "  7  ", ".5",   "5.",    "+3",    "1,"};
        const int kind = random_.below(100);
        if (kind < 45) return std::to_string(random_.between(-5, 30));
        if (kind < 65) {
            std::ostringstream text;
            text << static_cast<float>(random_.between(-4000, 4000)) / 100.0f;
            return text.str();
        }
        if (kind < 85) return random_.pick(odd);
        if (kind < 93) return garbage();
        if (kind < 95) return std::string(254, '0') + "1"; // 1, at the longest
        if (kind < 97) return std::string(42, '9');        // beyond single precision
        return std::string(255, '9');
    }
    // A count for a tool: small mostly, the store's size or beyond at times.
    std::string count() {
        static const char* const large[] = {"400",  "1000",  "4999", "5000",
                                            "1E+6", "1E+30", "2.5",  "-3"};
        if (random_.chance(93))
            return random_.chance(20) ? "" : std::to_string(random_.between(1, 40));
        return random_.pick(large);
    }
    std::string radius() {
        static const char* const odd[] = {"", "0", "-1", "1E+30", "3E+38", "1e-30", "100", "0.004"};
        if (random_.chance(85)) {
            std::ostringstream text;
            text << static_cast<float>(random_.between(1, 300)) / 100.0f;
            return text.str();
        }
        return random_.pick(odd);
    }
    std::string yesNo() {
        static const char* const answers[] = {"y", "Y", "yes", "n", "", "N", "x"};
        return random_.pick(answers);
    }
    // A file name typed at a prompt; a file error afterwards waits for
    // Enter at "Press ENTER".
    const FileName& fileName() { return random_.pick(fileNames); }
    void typeFileName(const FileName& name) {
        line(random_.chance(2) ? longName : std::string(name.name));
    }
    void pressEnterAfterError(bool failed) {
        if (failed || random_.chance(5)) line();
    }

    // ---- the main loop
    // One main-loop command, each as often as its weight says (of 170).
    struct Choice {
        int weight;
        void (SessionWriter::*write)();
    };
    void mainCommand() {
        static constexpr Choice commands[] = {
            {62, &SessionWriter::placeWithKey}, {8, &SessionWriter::clickToPlace},
            {2, &SessionWriter::holdToPlace},   {6, &SessionWriter::newKemb},
            {5, &SessionWriter::viewKey},       {2, &SessionWriter::preview},
            {1, &SessionWriter::memoryReport},  {3, &SessionWriter::pan},
            {5, &SessionWriter::undo},          {4, &SessionWriter::curveTool},
            {5, &SessionWriter::arcTool},       {4, &SessionWriter::radiusCommand},
            {3, &SessionWriter::defaultsMenu},  {18, &SessionWriter::editMenu},
            {9, &SessionWriter::filesMenu},     {9, &SessionWriter::lineTool},
            {3, &SessionWriter::moveAll},       {5, &SessionWriter::spiralTool},
            {3, &SessionWriter::viewSize},      {2, &SessionWriter::quit},
            {7, &SessionWriter::anyKey},        {2, &SessionWriter::garbageLine},
            {2, &SessionWriter::idle},
        };
        int roll = random_.below(170);
        for (const Choice& choice : commands) {
            if (roll < choice.weight) return (this->*choice.write)();
            roll -= choice.weight;
        }
    }
    void undo() { key("u"); }
    void anyKey() { key(randomKeyName()); }
    void garbageLine() { line(garbage()); }
    void idle() { wait(random_.between(1, 20)); }

    void placeWithKey() {
        wait();
        std::ostringstream at;
        const float h = gridValue(), v = gridValue();
        at << "at " << h << ' ' << v;
        event(at.str());
        key(random_.chance(50) ? "space" : "enter");
        remember(h, v);
    }
    void clickToPlace() {
        wait();
        pointerSomewhere();
        event("click left");
        wait();
    }
    void holdToPlace() {
        wait();
        pointerSomewhere();
        event("press left");
        wait(random_.between(1, 25));
        event("release left");
        wait();
    }
    void remember(float h, float v) {
        if (placed_.size() >= 64) placed_.erase(placed_.begin());
        WorldPoint p{h, v, 0.0f};
        if (viewNumber_ == 2) p = {0.0f, v, h};
        if (viewNumber_ == 3) p = {h, 0.0f, v};
        placed_.push_back(p);
        newKembPending_ = false;
    }
    void newKemb() {
        key("n");
        newKembPending_ = true;
    }
    void viewKey() {
        viewNumber_ = random_.between(1, 3);
        key(std::to_string(viewNumber_));
    }
    void preview() {
        key("4");
        line(random_.chance(80) ? std::string() : garbage());
    }
    void memoryReport() {
        key("ctrl-backslash");
        line();
    }
    void panAnswers() {
        for (int i = 0; i < 3; ++i) line(random_.chance(50) ? std::string() : number());
    }
    void pan() {
        key(random_.chance(50) ? "p" : "c");
        panAnswers();
    }
    void viewSize() {
        key("v");
        line(random_.chance(80) ? std::to_string(random_.between(0, 9)) : number());
    }
    void radiusCommand() {
        key("r");
        line(radius());
    }
    void defaultsMenu() {
        key("d");
        for (int i = random_.between(1, 4); i > 0; --i) {
            switch (random_.below(6)) {
            case 0:
                key(random_.chance(50) ? "d" : "D");
                line(random_.chance(70) ? std::to_string(random_.between(0, 4)) : number());
                break;
            case 1:
                key(random_.chance(50) ? "e" : "E");
                line(number());
                break;
            case 2:
                key("m");
                line(random_.chance(60) ? "0.25" : number());
                break;
            case 3:
                wait(random_.between(1, 3));
                break;
            default:
                key(randomKeyName());
                break;
            }
        }
        key(random_.chance(50) ? "q" : "esc");
    }
    void moveAll() {
        key(random_.chance(50) ? "m" : "ctrl-s");
        for (int i = 0; i < 3; ++i) line(random_.chance(60) ? std::string() : number());
    }
    void quit() {
        key("q");
        if (random_.chance(92)) return line(random_.chance(50) ? "n" : garbage());
        line("y");
        if (random_.chance(50)) return line("n");
        line("y");
        saveAnswers();
    }

    // ---- the shape tools
    void runStart() {
        if (newKembPending_ || random_.chance(10)) {
            mark("left");
        } else {
            const std::string answer = yesNo();
            line(answer);
            if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) mark("left");
        }
        newKembPending_ = false;
    }
    void lineTool() {
        key("l");
        runStart();
        mark("right");
        line(count());
        line(radius());
    }
    void arcTool() {
        key("a");
        runStart();
        mark("right");
        mark("left");
        line(random_.chance(80) ? std::to_string(random_.between(0, 1)) : number());
        line(count());
        line(radius());
    }
    void spiralTool() {
        key("s");
        runStart();
        mark("right");
        mark("left");
        line(random_.chance(80) ? std::to_string(random_.between(0, 1)) : number());
        line(random_.chance(70) ? std::to_string(random_.between(0, 3)) : number());
        line(count());
        line(radius());
        line(random_.chance(60) ? std::string() : number());
    }
    void curveTool() {
        key("ctrl-a");
        runStart();
        mark("right");
        line(count());
        line(radius());
        for (int round = 0; round < 3; ++round) {
            mark("left");
            mark("right");
            static const char* const choices[] = {"0", "1", "2", "2", "2x", "", "x", "1.0"};
            const char* choice = random_.pick(choices);
            line(choice);
            if (std::string_view(choice) != "1" && std::string_view(choice) != "1.0") break;
        }
    }

    // ---- the File menu
    void saveAnswers() {
        const FileName& model = fileName();
        typeFileName(model);
        if (model.saveFails && model.name[0] != '\0') return line();
        const FileName& ctds = random_.chance(60) ? noFile : fileName();
        typeFileName(ctds);
        pressEnterAfterError(ctds.saveFails && ctds.name[0] != '\0');
    }
    void filesMenu() {
        key("f");
        const int choice = random_.below(12);
        if (choice < 3) {
            line(random_.chance(50) ? "l" : "Load");
            const FileName& name = fileName();
            typeFileName(name);
            pressEnterAfterError(name.loadFails);
            placed_.clear();
        } else if (choice < 5) {
            line(random_.chance(50) ? "a" : "A");
            const FileName& name = fileName();
            typeFileName(name);
            pressEnterAfterError(name.loadFails);
        } else if (choice < 8) {
            line(random_.chance(50) ? "s" : "S");
            saveAnswers();
        } else if (choice < 10) {
            line("v");
            const FileName& scene = fileName();
            typeFileName(scene);
            if (scene.name[0] == '\0') return;
            const FileName& merge = random_.chance(50) ? noFile : fileName();
            typeFileName(merge);
            line(yesNo());
            pressEnterAfterError(scene.saveFails || (merge.name[0] != '\0' && merge.loadFails));
        } else if (choice < 11) {
            line("c");
            placed_.clear();
            newKembPending_ = true;
        } else {
            line(random_.chance(50) ? "q" : garbage());
        }
    }

    // ---- the Edit menu and the Box/Kemb menu
    void editMenu() {
        key("e");
        for (int i = random_.between(1, 10); i > 0; --i) editCommand();
        if (random_.chance(95)) key(random_.chance(50) ? "esc" : "q");
    }
    void keyOverSphere(std::string_view name) {
        wait();
        if (random_.chance(85))
            pointerAtSphere();
        else
            pointerSomewhere();
        key(name);
    }
    void editCommand() {
        switch (random_.below(16)) {
        case 0:
            keyOverSphere(random_.chance(50) ? "d" : "D");
            line(yesNo());
            break;
        case 1:
            key("ctrl-d");
            line(yesNo());
            break;
        case 2:
            keyOverSphere("i");
            line("y");
            mark("left");
            break;
        case 3:
            keyOverSphere("m");
            line(yesNo());
            mark("left");
            break;
        case 4:
            keyOverSphere("n");
            line(yesNo());
            break;
        case 5:
            keyOverSphere("r");
            line(radius());
            break;
        case 6:
        case 7:
            keyOverSphere("k");
            groupMenu();
            break;
        case 8:
            key("b");
            mark("left");
            mark("right");
            groupMenu();
            break;
        case 9:
            key("p");
            panAnswers();
            break;
        case 10:
            keyOverSphere("u");
            break;
        case 11:
            viewNumber_ = random_.between(1, 3);
            keyOverSphere(std::to_string(viewNumber_));
            break;
        default:
            keyOverSphere(randomKeyName());
            break;
        }
    }
    void groupMenu() {
        for (int i = random_.between(1, 6); i > 0; --i) groupChoice();
        line(random_.chance(50) ? "q" : "Quit");
    }
    void groupChoice() {
        switch (random_.below(16)) {
        case 0:
            viewNumber_ = random_.between(1, 3);
            line(std::to_string(viewNumber_));
            break;
        case 1:
            line("a");
            keyOverSphere("x");
            break;
        case 2:
            line(random_.chance(50) ? "m" : "Move");
            for (int k = 0; k < 3; ++k) line(number());
            break;
        case 3:
            line("d");
            line(yesNo());
            break;
        case 4:
            line("r");
            line(radius());
            break;
        case 5:
        case 6:
            line(random_.chance(50) ? "c" : "copy");
            for (int k = 0; k < 3; ++k) line(random_.chance(50) ? std::string() : number());
            break;
        case 7:
            line("p");
            panAnswers();
            break;
        case 8:
            line("s");
            for (int k = 0; k < 4; ++k)
                line(random_.chance(50) ? std::to_string(random_.between(0, 300)) : number());
            break;
        case 9:
            line("t");
            for (int k = 0; k < 3; ++k) line(number());
            break;
        case 10:
            line("h");
            break;
        case 11:
            line("v");
            break;
        case 12:
            line("u");
            break;
        default:
            line(garbage());
            break;
        }
    }

    Random random_;
    std::string script_;
    long events_ = 0;
    int viewNumber_ = 1;
    bool newKembPending_ = true;
    std::vector<WorldPoint> placed_;
};

// ---------------------------------------------------------- the checks ---

// The join flags, kemb numbers and counters that tell a renumbering edit
// from an undo.
struct StructureCopy {
    std::array<std::int16_t, slotCount> joinFlag{}, kembNumber{};
    std::array<std::int16_t, slotCount> undoJoinFlag{}, undoKembNumber{};
    float nextSlot = 1.0f, undoNextSlot = 1.0f;

    void take() {
        joinFlag = model.joinFlag;
        kembNumber = model.kembNumber;
        undoJoinFlag = model.undoJoinFlag;
        undoKembNumber = model.undoKembNumber;
        nextSlot = model.nextSlot;
        undoNextSlot = model.undoNextSlot;
    }
};

// A model file read by rules of its own, independent of the program's
// reader: the count line, then X, Y, Z, radius and flag per line.
struct ParsedModel {
    bool ok = false;
    std::vector<std::array<float, 4>> values;
    std::vector<int> flags;
};

bool parseItem(std::string_view item, float& value) {
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    return error == std::errc() && end == item.data() + item.size() && std::isfinite(value);
}

ParsedModel parseModel(const std::string& text) {
    ParsedModel parsed;
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) return parsed; // every line ends in CR LF
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    if (lines.empty() || lines[0].size() < 3 || lines[0].front() != ' ' || lines[0].back() != ' ')
        return parsed;
    float count = 0.0f;
    if (!parseItem(lines[0].substr(1, lines[0].size() - 2), count) ||
        count != static_cast<float>(lines.size() - 1)) {
        return parsed;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::array<std::string_view, 5> items;
        std::string_view record = lines[i];
        for (std::size_t k = 0; k < 5; ++k) {
            const std::size_t comma = record.find(',');
            if ((comma == std::string_view::npos) != (k == 4)) return parsed;
            items[k] = record.substr(0, comma);
            record = k == 4 ? std::string_view{} : record.substr(comma + 1);
        }
        std::array<float, 4> values{};
        for (std::size_t k = 0; k < 4; ++k)
            if (!parseItem(items[k], values[k])) return parsed;
        int flag = 0;
        auto [end, error] =
            std::from_chars(items[4].data(), items[4].data() + items[4].size(), flag);
        if (error != std::errc() || end != items[4].data() + items[4].size()) return parsed;
        parsed.values.push_back(values);
        parsed.flags.push_back(flag);
    }
    parsed.ok = true;
    return parsed;
}

// Seven significant digits: a value read back lies within half a unit of
// the seventh digit of the stored one, and half a unit of its own last
// place, which read as the nearest float.
bool closeTo7Digits(float readBack, float stored) {
    const double difference = std::fabs(static_cast<double>(readBack) - stored);
    return difference <= 5.6e-7 * std::fabs(static_cast<double>(stored)) + 1e-44;
}

struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return {true, info.st_ino, info.st_size,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string readWhole(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the checks before every keystroke of one session; the first failure
// ends the session.
class SessionChecker {
  public:
    SessionChecker() {
        previous_.take();
        for (const char* name : watchedFiles) stamps_[name] = stampOf(name);
    }

    void beforeKeystroke() {
        ++keystrokes_;
        checkStore();
        checkKembs();
        checkWrittenFiles();
        previous_.take();
    }
    // After the run, the store as it ended. A model file that the run wrote
    // last was checked at the CTDS question that followed it; what comes
    // after that question (the end of a quit) writes no model file.
    void atEnd() {
        checkStore();
        checkKembs();
    }

    const std::string& failure() const { return failure_; }
    long keystrokes() const { return keystrokes_; }
    const std::map<std::string, std::string>& savedFiles() const { return saved_; }

  private:
    void fail(const std::string& message) {
        if (failure_.empty())
            failure_ = "before keystroke " + std::to_string(keystrokes_) + ": " + message;
        throw ProgramEnd{3};
    }

    void checkStore() {
        const float next = model.nextSlot;
        if (!(next >= 1.0f && next <= 5001.0f) || next != std::trunc(next))
            fail("nextSlot is " + std::to_string(next));
        if (model.joinFlag[0] != -99)
            fail("slot 0 holds join flag " + std::to_string(model.joinFlag[0]));
        const int last = freeSlot() - 1;
        for (int i = 1; i <= last; ++i) {
            if (!std::isfinite(model.sphereX[i]) || !std::isfinite(model.sphereY[i]) ||
                !std::isfinite(model.sphereZ[i]) || !std::isfinite(model.sphereRadius[i])) {
                std::ostringstream message;
                message << "sphere " << i << " is at (" << model.sphereX[i] << ", "
                        << model.sphereY[i] << ", " << model.sphereZ[i] << ") with radius "
                        << model.sphereRadius[i];
                fail(message.str());
            }
        }
        if (!std::isfinite(model.currentRadius) || !std::isfinite(model.currentKemb))
            fail("currentRadius or currentKemb is not finite");
        if (!std::isfinite(model.lastAddCount) ||
            model.lastAddCount != std::trunc(model.lastAddCount)) {
            fail("lastAddCount is " + std::to_string(model.lastAddCount));
        }
        const float selected = edit.selectionCount;
        if (!(selected >= 0.0f && selected <= static_cast<float>(maxSpheres)))
            fail("selectionCount is " + std::to_string(selected));
    }

    // Inside the Edit and Box/Kemb menus every change of the join flags,
    // kemb numbers or nextSlot comes from an edit that renumbers, from Undo
    // (the store and its copy exchanged), or from a step of the undo
    // history (Ctrl-Z, Ctrl-Y), which puts back a store as it was.
    void checkKembs() {
        const bool editing = screenText(15, 10) == "Edit Menu:" || screenText(14, 9) == "Box/Kemb:";
        if (!editing) return;
        const int last = std::max(freeSlot(), slotIndex(previous_.nextSlot));
        bool changed = model.nextSlot != previous_.nextSlot;
        for (int i = 1; i <= last && !changed; ++i)
            changed = model.joinFlag[i] != previous_.joinFlag[i] ||
                      model.kembNumber[i] != previous_.kembNumber[i];
        if (!changed || model.revision == historyStepRevision()) return;
        bool undone = model.nextSlot == previous_.undoNextSlot;
        for (int i = 1; i <= maxSpheres && undone; ++i)
            undone = model.joinFlag[i] == previous_.undoJoinFlag[i] &&
                     model.kembNumber[i] == previous_.undoKembNumber[i];
        if (undone) return;
        int counter = 0;
        for (int i = 1; i <= freeSlot(); ++i) {
            if (model.joinFlag[i] == 0) ++counter;
            if (model.kembNumber[i] != counter)
                fail("after an edit, slot " + std::to_string(i) + " has kemb number " +
                     std::to_string(model.kembNumber[i]) + " where its join flags give " +
                     std::to_string(counter));
        }
        if (model.currentKemb != static_cast<float>(counter))
            fail("after an edit, currentKemb is " + std::to_string(model.currentKemb) +
                 " where the join flags give " + std::to_string(counter));
    }

    // A model file written since the last keystroke holds the store as it
    // is now, in the file's format. Save asks the CTDS question right after
    // writing it, and the Edit menu shows itself right after the backup; a
    // file written at any other moment is an export.
    void checkWrittenFiles() {
        const bool modelJustWritten =
            screenText(26, 14) == "CTDS filename:" || screenText(15, 10) == "Edit Menu:";
        for (const char* name : watchedFiles) {
            const FileStamp now = stampOf(name);
            FileStamp& before = stamps_[name];
            if (now == before) continue;
            before = now;
            if (!now.exists || !modelJustWritten) continue;
            const std::string text = readWhole(name);
            if (text != modelFileText()) fail(std::string(name) + " does not hold the store");
            const ParsedModel parsed = parseModel(text);
            if (!parsed.ok) fail(std::string(name) + " is not a well-formed model file");
            const int count = freeSlot() - 1;
            if (static_cast<int>(parsed.values.size()) != count)
                fail(std::string(name) + " holds a different count");
            for (int i = 1; i <= count; ++i) {
                const auto& v = parsed.values[static_cast<std::size_t>(i - 1)];
                if (parsed.flags[static_cast<std::size_t>(i - 1)] != model.joinFlag[i] ||
                    !closeTo7Digits(v[0], model.sphereX[i]) ||
                    !closeTo7Digits(v[1], model.sphereY[i]) ||
                    !closeTo7Digits(v[2], model.sphereZ[i]) ||
                    !closeTo7Digits(v[3], model.sphereRadius[i])) {
                    std::ostringstream message;
                    message << name << ": record " << i << " reads (" << v[0] << ", " << v[1]
                            << ", " << v[2] << ", " << v[3] << ") where the store holds ("
                            << model.sphereX[i] << ", " << model.sphereY[i] << ", "
                            << model.sphereZ[i] << ", " << model.sphereRadius[i] << ")";
                    fail(message.str());
                }
            }
            saved_[name] = text;
        }
    }

    static std::string screenText(int row, int width) {
        std::string text;
        for (int c = 62; c < 62 + width; ++c) text += cellCharAt(row, c);
        return text;
    }

    StructureCopy previous_;
    std::map<std::string, FileStamp> stamps_;
    std::map<std::string, std::string> saved_;
    std::string failure_;
    long keystrokes_ = 0;
};

SessionChecker* activeChecker = nullptr;

// Keystrokes the running session has taken; the watchdog follows it.
std::atomic<long> keystrokesTaken{0};

void observeKeystroke() {
    keystrokesTaken.fetch_add(1, std::memory_order_relaxed);
    if (activeChecker) activeChecker->beforeKeystroke();
}

std::filesystem::path keptScriptPath(std::uint64_t seed, long session) {
    return std::filesystem::temp_directory_path() /
           ("kemb-soak-" + std::to_string(seed) + "-" + std::to_string(session) + ".script");
}

// Watches the session on the thread that creates it. It counts the
// keystrokes the session takes, not the time of the clock on the wall:
// when the session spends `cpuLimit` seconds of its own thread's processor
// time without taking a keystroke (or `stuckMinutes` without either), it
// keeps the session's script, says where and how to replay it, and ends
// the process.
class Watchdog {
  public:
    Watchdog(std::string script, std::filesystem::path kept, std::string replay,
             double cpuLimit = cpuSecondsPerKeystroke)
        : script_(std::move(script)), kept_(std::move(kept)), replay_(std::move(replay)),
          cpuLimit_(cpuLimit) {
        pthread_getcpuclockid(pthread_self(), &sessionClock_);
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    double sessionCpuSeconds() const {
        timespec now{};
        clock_gettime(sessionClock_, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    void watch() {
        long seen = keystrokesTaken.load();
        double cpuAtLastKeystroke = sessionCpuSeconds();
        auto wallAtLastKeystroke = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
            const long now = keystrokesTaken.load();
            if (now != seen) {
                seen = now;
                cpuAtLastKeystroke = sessionCpuSeconds();
                wallAtLastKeystroke = std::chrono::steady_clock::now();
                continue;
            }
            const bool spinning = sessionCpuSeconds() - cpuAtLastKeystroke > cpuLimit_;
            const bool stuck = std::chrono::steady_clock::now() - wallAtLastKeystroke >
                               std::chrono::minutes(stuckMinutes);
            if (spinning || stuck) fire(seen);
        }
    }

    [[noreturn]] void fire(long keystrokes) {
        std::ofstream(kept_, std::ios::binary) << script_;
        std::fprintf(stderr,
                     "soak: the session hangs after keystroke %ld; its script is kept in %s; "
                     "replay with %s\n",
                     keystrokes, kept_.c_str(), replay_.c_str());
        std::fflush(stderr);
        std::abort();
    }

    std::string script_;
    std::filesystem::path kept_;
    std::string replay_;
    double cpuLimit_;
    clockid_t sessionClock_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The watchdog itself: a session that burns the processor without taking a
// keystroke is ended with its script kept; one that waits on a slow
// machine, or keeps taking keystrokes however long it runs, is left alone.
void spinFor(std::chrono::milliseconds wall, bool takingKeystrokes) {
    volatile long work = 0;
    const auto end = std::chrono::steady_clock::now() + wall;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 100000; ++i) work = work + 1;
        if (takingKeystrokes) keystrokesTaken.fetch_add(1);
    }
}

TEST(SoakWatchdog, KeepsTheScriptOfASessionThatSpins) {
    const auto kept = std::filesystem::temp_directory_path() / "kemb-soak-watchdog.script";
    std::filesystem::remove(kept);
    EXPECT_DEATH(
        {
            keystrokesTaken = 0;
            Watchdog watchdog("key space\nkey u\n", kept, "KEMB_SOAK_SESSION=7", 0.3);
            spinFor(std::chrono::seconds(60), false);
        },
        "the session hangs after keystroke 0; its script is kept in .*kemb-soak-watchdog.script; "
        "replay with KEMB_SOAK_SESSION=7");
    std::ifstream in(kept, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "key space\nkey u\n");
    std::filesystem::remove(kept);
}

TEST(SoakWatchdog, WaitingOrTakingKeystrokesIsNoHang) {
    keystrokesTaken = 0;
    Watchdog watchdog("", std::filesystem::temp_directory_path() / "kemb-soak-unused.script", "",
                      0.3);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // a loaded machine
    spinFor(std::chrono::seconds(1), true);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                         "kemb-soak-unused.script"));
}

class SoakTest : public KembTest {
  protected:
    void TearDown() override {
        setScriptObserver(nullptr);
        activeChecker = nullptr;
        KembTest::TearDown();
    }

    // Loads a file the session wrote and compares the store with its text.
    void expectLoadsBack(const std::string& name, const std::string& text) {
        SCOPED_TRACE("loading " + name + " again");
        writeFile("reload.kmb", text);
        ASSERT_EQ(runScript("key f\nline l\nline reload.kmb\n"), 0);
        const ParsedModel parsed = parseModel(text);
        ASSERT_TRUE(parsed.ok);
        ASSERT_EQ(model.nextSlot, static_cast<float>(parsed.values.size() + 1));
        float kemb = 0.0f;
        for (std::size_t i = 0; i < parsed.values.size(); ++i) {
            const int slot = static_cast<int>(i + 1);
            const auto& v = parsed.values[i];
            if (parsed.flags[i] != 1) kemb += 1.0f;
            ASSERT_TRUE(model.sphereX[slot] == v[0] && model.sphereY[slot] == v[1] &&
                        model.sphereZ[slot] == v[2] && model.sphereRadius[slot] == v[3] &&
                        model.joinFlag[slot] == parsed.flags[i] &&
                        model.kembNumber[slot] == static_cast<std::int16_t>(kemb))
                << "slot " << slot;
        }
    }
};

TEST_F(SoakTest, RandomSessionsKeepTheStoreSound) {
    const auto seed = static_cast<std::uint64_t>(environmentNumber("KEMB_SOAK_SEED", defaultSeed));
    const long totalEvents = environmentNumber("KEMB_SOAK_EVENTS", defaultEvents);
    const long onlySession = environmentNumber("KEMB_SOAK_SESSION", -1);
    const long sessions = std::max(1L, (totalEvents + eventsPerSession - 1) / eventsPerSession);
    long eventsRun = 0, keystrokes = 0, filesReloaded = 0;

    for (long session = 0; session < sessions; ++session) {
        if (onlySession >= 0 && session != onlySession) continue;
        const std::string replay = "KEMB_SOAK_SEED=" + std::to_string(seed) +
                                   " KEMB_SOAK_EVENTS=" + std::to_string(totalEvents) +
                                   " KEMB_SOAK_SESSION=" + std::to_string(session);
        SCOPED_TRACE("replay with " + replay);
        SessionWriter writer(sessionSeed(seed, session));
        const std::string script = writer.write(eventsPerSession);
        prepareFolder(folder);

        SessionChecker checker;
        activeChecker = &checker;
        setScriptObserver(observeKeystroke);
        int status = 0;
        std::string escaped;
        const auto kept = keptScriptPath(seed, session);
        keystrokesTaken = 0;
        {
            Watchdog watchdog(script, kept, replay);
            try {
                // Every eighth session runs without a mouse.
                status = runScript(script, session % 8 == 7);
                if (status == 0) checker.atEnd();
            } catch (const ProgramEnd&) {
                // The end-of-run check failed; its message says why.
            } catch (const std::exception& error) {
                escaped = "after keystroke " + std::to_string(checker.keystrokes()) +
                          " the exception " + error.what() + " left the program";
            }
        }
        setScriptObserver(nullptr);
        activeChecker = nullptr;
        eventsRun += writer.events();
        keystrokes += checker.keystrokes();

        if (!checker.failure().empty() || status != 0 || !escaped.empty()) {
            std::ofstream(kept, std::ios::binary) << script;
            FAIL() << (!escaped.empty() ? escaped
                       : !checker.failure().empty()
                           ? checker.failure()
                           : "the run ended with status " + std::to_string(status))
                   << "\nthe session's script is kept in " << kept.string();
        }
        const auto saved = checker.savedFiles();
        for (const auto& [name, text] : saved) {
            expectLoadsBack(name, text);
            ++filesReloaded;
            if (HasFatalFailure()) return;
        }
    }
    std::printf("soak: seed %llu, %ld sessions, %ld events, %ld keystrokes checked, %ld saved "
                "files loaded again\n",
                static_cast<unsigned long long>(seed), onlySession >= 0 ? 1 : sessions, eventsRun,
                keystrokes, filesReloaded);
}

} // namespace
