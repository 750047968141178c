// The headless backend: the program's input comes from a script of events,
// one a line (keystrokes, pointer moves, buttons, waits, screen and text
// dumps), so that any session can be replayed without a display. The
// session recorder of --record writes the same format from what the
// program read in any run, window or headless.
#include "backend.h"
#include "command_services.h"
#include "errors.h"
#include "file_io.h"
#include "input.h"
#include "mouse.h"
#include "platform.h"
#include "screen.h"
#include "text.h"
#include "view_window.h"

#include "numbers/number_reading.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A script line longer than this is refused, and so is a script longer than
// scriptMax, whatever feeds it.
constexpr std::size_t scriptLineMax = std::size_t{64} << 10;
constexpr std::size_t scriptMax = std::size_t{64} << 20;

enum class EventKind {
    Key,
    Mouse,
    At,
    Press,
    Release,
    Click,
    Wheel,
    Close,
    Wait,
    Shot,
    Text,
    Colours,
    View,     // input for the 3-D view's window
    ViewShot, // its picture into a file
    ViewDrag, // a drag of its camera begins (number 1) or ends (0)
};

struct ScriptEvent {
    EventKind kind = EventKind::Key;
    std::string text; // the key, or a file name
    float first = 0.0f, second = 0.0f;
    int number = 0; // button bit, wheel steps or a wait count
    ViewWindowInput view;
};

const char* const namedKeys[][2] = {
    {"enter", "\r"},
    {"esc", "\x1b"},
    {"backspace", "\b"},
    {"tab", "\t"},
    {"space", " "},
    {"ctrl-backslash", "\x1c"},
    {"ctrl-rightbracket", "\x1d"},
};

struct ExtendedKey {
    const char* name;
    int scanCode;
};
const ExtendedKey extendedKeys[] = {
    {"up", ScanCode::up},
    {"down", ScanCode::down},
    {"left", ScanCode::left},
    {"right", ScanCode::right},
    {"home", ScanCode::home},
    {"end", ScanCode::end},
    {"pgup", ScanCode::pageUp},
    {"pgdn", ScanCode::pageDown},
    {"ins", ScanCode::insert},
    {"del", ScanCode::del},
    {"f1", 59},
    {"f2", 60},
    {"f3", 61},
    {"f4", 62},
    {"f5", 63},
    {"f6", 64},
    {"f7", 65},
    {"f8", 66},
    {"f9", 67},
    {"f10", 68},
    {"f11", ScanCode::f11},
    {"f12", ScanCode::f12},
    {"shift-tab", ScanCode::shiftTab},
};

// The key text of a `key` argument, or empty when it names no key.
std::string keyText(std::string_view name) {
    if (name.size() == 1 && name[0] >= 32 && name[0] <= 126) return std::string(name);
    for (const auto& named : namedKeys)
        if (name == named[0]) return named[1];
    if (name.size() == 6 && name.substr(0, 5) == "ctrl-" && name[5] >= 'a' && name[5] <= 'z')
        return std::string(1, static_cast<char>(name[5] - 'a' + 1));
    for (const auto& extended : extendedKeys)
        if (name == extended.name) return std::string{'\0', static_cast<char>(extended.scanCode)};
    return {};
}

// The `key` argument that gives a key text; empty for a text no key gives.
std::string keyName(const std::string& key) {
    if (key.size() == 1 && key[0] > 32 && key[0] <= 126) return key;
    for (const auto& named : namedKeys)
        if (key == named[1]) return named[0];
    if (key.size() == 1 && key[0] >= 1 && key[0] <= 26)
        return std::string("ctrl-") + static_cast<char>('a' + key[0] - 1);
    if (key.size() == 2 && key[0] == '\0')
        for (const auto& extended : extendedKeys)
            if (key[1] == static_cast<char>(extended.scanCode)) return extended.name;
    return {};
}

bool parseFloat(std::string_view text, float& value) {
    return readPlainNumber(text, value);
}

bool parseInt(std::string_view text, int& value) {
    return readPlainNumber(text, value);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) result.push_back(text.substr(start, i - start));
    }
    return result;
}

int buttonBit(std::string_view name) {
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "middle") return 4;
    return 0;
}

// Wheel steps a script may give in one event, either way.
constexpr int wheelStepsMax = 1000;
// The most reads one wait line stands for: about a second of a run, as a
// line is bounded in length; a recording writes a longer wait as several.
constexpr int waitCountMax = 1000000;

// One line of a script cut into its verb and the rest, and where its
// events go: without `events` the line is only checked.
struct ScriptLine {
    std::string_view verb, rest;
    std::vector<std::string_view> args;
    std::vector<ScriptEvent>* events = nullptr;
    std::string& error;
    ScriptEvent unused;

    ScriptEvent& add(EventKind kind) {
        if (!events) return unused;
        events->push_back(ScriptEvent{});
        events->back().kind = kind;
        return events->back();
    }
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

bool keyEvent(ScriptLine& line) {
    std::string key = line.args.size() == 1 ? keyText(line.args[0]) : std::string{};
    if (key.empty() && line.rest == " ") key = " ";
    if (key.empty()) return line.fail("unknown key \"" + escapeControls(line.rest) + "\"");
    line.add(EventKind::Key).text = key;
    return true;
}

// type and line: the characters as keys, line with Enter after them.
bool typeEvent(ScriptLine& line) {
    for (char c : line.rest) {
        if (c < 32 || c > 126) return line.fail("only printable characters can be typed");
        if (line.events) line.add(EventKind::Key).text = std::string(1, c);
    }
    if (line.verb == "line") line.add(EventKind::Key).text = "\r";
    return true;
}

// mouse and at: a point.
bool pointEvent(ScriptLine& line) {
    float first = 0.0f, second = 0.0f;
    if (line.args.size() != 2 || !parseFloat(line.args[0], first) ||
        !parseFloat(line.args[1], second))
        return line.fail(std::string(line.verb) + " needs two numbers");
    ScriptEvent& event = line.add(line.verb == "mouse" ? EventKind::Mouse : EventKind::At);
    event.first = first;
    event.second = second;
    return true;
}

// press, release and click: a button.
bool buttonEvent(ScriptLine& line) {
    int bit = line.args.size() == 1 ? buttonBit(line.args[0]) : 0;
    // The middle button only drags: it is held and let go, never read as a
    // click.
    if (line.verb == "click" && bit == 4) bit = 0;
    if (bit == 0)
        return line.fail(std::string(line.verb) + (line.verb == "click"
                                                       ? " needs left or right"
                                                       : " needs left, right or middle"));
    line.add(line.verb == "press"     ? EventKind::Press
             : line.verb == "release" ? EventKind::Release
                                      : EventKind::Click)
        .number = bit;
    return true;
}

bool wheelEvent(ScriptLine& line) {
    int steps = 0;
    if (line.args.size() != 1 || !parseInt(line.args[0], steps) || steps < -wheelStepsMax ||
        steps > wheelStepsMax)
        return line.fail("wheel needs a whole number of steps, -" + std::to_string(wheelStepsMax) +
                         " to " + std::to_string(wheelStepsMax));
    line.add(EventKind::Wheel).number = steps;
    return true;
}

bool closeEvent(ScriptLine& line) {
    line.add(EventKind::Close);
    return true;
}

bool waitEvent(ScriptLine& line) {
    int count = 0;
    if (line.args.size() != 1 || !parseInt(line.args[0], count) || count < 0 ||
        count > waitCountMax)
        return line.fail("wait needs a count, 0 to " + std::to_string(waitCountMax));
    line.add(EventKind::Wait).number = count;
    return true;
}

// shot, text, colours and shot3d: a dump into the file named.
bool dumpEvent(ScriptLine& line) {
    std::string_view name = line.rest;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name.empty()) return line.fail(std::string(line.verb) + " needs a file name");
    line.add(line.verb == "shot"     ? EventKind::Shot
             : line.verb == "text"   ? EventKind::Text
             : line.verb == "shot3d" ? EventKind::ViewShot
                                     : EventKind::Colours)
        .text = std::string(name);
    return true;
}

// orbit3d AZ EL, zoom3d F [X Y], pan3d DX DY, key3d 1|2|3|home|o and
// close3d: what the 3-D view's window receives; drag3d on|off: its camera
// is being dragged from here on, or no longer.
bool viewEvent(ScriptLine& line) {
    ViewWindowInput input;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    const std::size_t count = line.args.size();
    if (line.verb == "orbit3d" || line.verb == "pan3d") {
        if (count != 2 || !parseFloat(line.args[0], a) || !parseFloat(line.args[1], b))
            return line.fail(std::string(line.verb) + " needs two numbers");
        if (line.verb == "orbit3d") {
            input.turnAzimuthDeg = a;
            input.turnElevationDeg = b;
        } else {
            input.panX = a;
            input.panY = b;
        }
    } else if (line.verb == "zoom3d") {
        if ((count != 1 && count != 3) || !parseFloat(line.args[0], a) || !(a > 0.0f) ||
            (count == 3 && (!parseFloat(line.args[1], b) || !parseFloat(line.args[2], c))))
            return line.fail("zoom3d needs a factor above 0, and may name a pixel X Y");
        input.zoomFactor = a;
        input.zoomAtPointer = count == 3;
        input.pointerX = static_cast<int>(b);
        input.pointerY = static_cast<int>(c);
    } else if (line.verb == "key3d") {
        if (count != 1 || (line.args[0] != "1" && line.args[0] != "2" && line.args[0] != "3" &&
                           line.args[0] != "home" && line.args[0] != "o"))
            return line.fail("key3d needs 1, 2, 3, home or o");
        input.keys.emplace_back(line.args[0]);
    } else if (line.verb == "close3d") {
        input.closeAsked = true;
    } else {
        if (count != 1 || (line.args[0] != "on" && line.args[0] != "off"))
            return line.fail("drag3d needs on or off");
        line.add(EventKind::ViewDrag).number = line.args[0] == "on" ? 1 : 0;
        return true;
    }
    line.add(EventKind::View).view = input;
    return true;
}

// Every verb of the script format and the routine that reads its line.
struct ScriptVerb {
    std::string_view verb;
    bool (*read)(ScriptLine& line);
};
constexpr std::array<ScriptVerb, 21> scriptVerbs = {{
    {"key", keyEvent},     {"type", typeEvent},    {"line", typeEvent},      {"mouse", pointEvent},
    {"at", pointEvent},    {"press", buttonEvent}, {"release", buttonEvent}, {"click", buttonEvent},
    {"wheel", wheelEvent}, {"close", closeEvent},  {"wait", waitEvent},      {"shot", dumpEvent},
    {"text", dumpEvent},   {"colours", dumpEvent}, {"orbit3d", viewEvent},   {"zoom3d", viewEvent},
    {"pan3d", viewEvent},  {"key3d", viewEvent},   {"close3d", viewEvent},   {"shot3d", dumpEvent},
    {"drag3d", viewEvent},
}};

// Parses one line into events; false with a message for a line that is
// not an event. Without `events` the line is only checked.
bool parseLine(std::string_view text, std::vector<ScriptEvent>* events, std::string& error) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos || text[start] == '#') return true;
    text.remove_prefix(start);
    std::size_t space = text.find(' ');
    std::string_view verb = text.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    ScriptLine line{verb, rest, words(rest), events, error, {}};
    for (const ScriptVerb& entry : scriptVerbs)
        if (entry.verb == verb) return entry.read(line);
    error = "unknown event \"" + escapeControls(verb) + "\"";
    return false;
}

// A script's path as messages name it.
std::string scriptName(std::string_view path) {
    if (path == "-") return "standard input";
    std::string name(1, '\'');
    name += escapeControls(path);
    name += '\'';
    return name;
}

// The next line of the text from `at` on, without its line end; moves `at`
// past it.
std::string_view nextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

// Checks every line of the script; false with a message naming the first
// line that is not an event. The events themselves are read again line by
// line as the run takes them, so memory stays that of the text.
bool checkScript(std::string_view text, std::string_view name, std::string& error) {
    int lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++lineNumber;
        std::string_view line = nextLine(text, at);
        std::string message;
        if (line.size() > scriptLineMax) {
            message = "longer than " + std::to_string(scriptLineMax >> 10) + " KiB";
        } else if (parseLine(line, nullptr, message)) {
            continue;
        }
        error = "script line " + std::to_string(lineNumber);
        if (!name.empty()) error += " of " + scriptName(name);
        error += ": " + message;
        return false;
    }
    return true;
}

// Reads the whole script from a file descriptor. Reading stops early at a
// line longer than scriptLineMax, which the check then refuses, and a
// script longer than scriptMax is refused: a device such as /dev/zero or a
// pipe that never ends is turned down instead of read until memory runs out.
bool readScript(int fd, std::string& text, std::string& error) {
    char buffer[65536];
    std::size_t lineStart = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (text.size() + static_cast<std::size_t>(got) > scriptMax) {
            error = "it is longer than " + std::to_string(scriptMax >> 20) + " MiB";
            return false;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        const std::size_t lastLineEnd = chunk.rfind('\n');
        if (lastLineEnd != std::string_view::npos) lineStart = text.size() + lastLineEnd + 1;
        text += chunk;
        if (text.size() - lineStart > scriptLineMax) return true;
    }
}

// The script named on the command line ("-" for standard input); false
// with a message naming it when it cannot be read or is not a text of
// lines.
bool loadScriptText(const std::string& path, std::string& text, std::string& error) {
    const std::string named =
        path == "-" ? "the script on standard input" : "the script " + scriptName(path);
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot read " + named + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (ok && S_ISDIR(info.st_mode)) {
        error = "cannot read " + named + ": it is a folder";
        ok = false;
    } else {
        std::string why;
        ok = readScript(fd, text, why);
        if (!ok) error = "cannot read " + named + ": " + why;
    }
    if (fd != STDIN_FILENO) close(fd);
    return ok;
}

void (*scriptObserver)() = nullptr;

int clampPointer(float pixel, int low, int high) {
    if (!(pixel >= static_cast<float>(low))) return low; // NaN too
    if (pixel > static_cast<float>(high)) return high;
    return static_cast<int>(pixel);
}

class ScriptBackend : public Backend {
  public:
    explicit ScriptBackend(std::string text) : text_(std::move(text)) {}

    std::string readKey() override {
        for (;;) {
            if (waits_ > 0) {
                --waits_;
                return {};
            }
            bool carriedOut = false;
            const ScriptEvent* event = peekEvent();
            while (event && event->kind != EventKind::Key && event->kind != EventKind::Wait) {
                apply(*event);
                ++nextInLine_;
                carriedOut = true;
                event = peekEvent();
            }
            if (carriedOut) return {};
            if (!event) throw ProgramEnd{0};
            ++nextInLine_;
            if (event->kind == EventKind::Key) {
                if (scriptObserver) scriptObserver();
                return event->text;
            }
            if (event->number > 0) {
                waits_ = event->number - 1;
                return {};
            }
        }
    }

  private:
    void apply(const ScriptEvent& event) {
        switch (event.kind) {
        case EventKind::Mouse:
            movePointer(event.first, event.second);
            break;
        case EventKind::At:
            movePointer(static_cast<float>(worldToPixelX(event.first)),
                        static_cast<float>(worldToPixelY(event.second)));
            break;
        case EventKind::Press:
            mouseDevice.heldButtons |= event.number;
            break;
        case EventKind::Release:
            mouseDevice.heldButtons &= ~event.number;
            break;
        case EventKind::Click:
            mouseDevice.clickedButtons |= event.number;
            mouseDevice.clickSeen = false;
            break;
        case EventKind::Wheel:
            if (mouseDevice.installed) mouseDevice.wheelSteps += event.number;
            break;
        case EventKind::Close:
            requestClose();
            break;
        case EventKind::Shot:
            writeDump([&] { writeScreenPng(event.text); });
            break;
        case EventKind::Text:
            writeDump([&] { writeTextFileSafely(event.text, textDump()); });
            break;
        case EventKind::Colours:
            writeDump([&] { writeTextFileSafely(event.text, colourDump()); });
            break;
        case EventKind::View:
            addViewWindowInput(event.view);
            break;
        case EventKind::ViewShot:
            writeDump([&] { writeViewShot(event.text); });
            break;
        case EventKind::ViewDrag:
            setViewWindowDragging(event.number != 0);
            break;
        default:
            break;
        }
    }

    static void movePointer(float pixelX, float pixelY) {
        if (!mouseDevice.installed) return;
        mouseDevice.pointerX = clampPointer(pixelX, mouseDevice.minX, mouseDevice.maxX);
        mouseDevice.pointerY = clampPointer(pixelY, mouseDevice.minY, mouseDevice.maxY);
    }

    // The next event, reading the following lines of the text as needed;
    // null at the end of the script. The text was checked whole before the
    // run, so every line reads.
    const ScriptEvent* peekEvent() {
        while (nextInLine_ >= lineEvents_.size()) {
            if (at_ >= text_.size()) return nullptr;
            lineEvents_.clear();
            nextInLine_ = 0;
            std::string unused;
            parseLine(nextLine(text_, at_), &lineEvents_, unused);
        }
        return &lineEvents_[nextInLine_];
    }

    std::string text_;
    std::size_t at_ = 0; // where the next line of the text starts
    std::vector<ScriptEvent> lineEvents_;
    std::size_t nextInLine_ = 0;
    int waits_ = 0;
};

// ------------------------------------------------------------ recorder --

// What a script needs to give one keyboard read: the pointer, the buttons
// held and the clicks not yet reported.
struct PointerSnapshot {
    int pointerX = 0, pointerY = 0;
    int heldButtons = 0;
    int clickedButtons = 0;
    int wheelSteps = 0;

    static PointerSnapshot now() {
        PointerSnapshot snapshot;
        snapshot.pointerX = mouseDevice.pointerX;
        snapshot.pointerY = mouseDevice.pointerY;
        snapshot.heldButtons = mouseDevice.heldButtons;
        snapshot.clickedButtons = mouseDevice.clickSeen ? 0 : mouseDevice.clickedButtons;
        snapshot.wheelSteps = mouseDevice.wheelSteps;
        return snapshot;
    }
};

const char* buttonName(int bit) {
    return bit == 1 ? "left" : bit == 2 ? "right" : "middle";
}

// The session as a script, one entry per event. A replayed keyboard read
// carries out the pointer events at the head of the script and finds no
// key, and `wait 1` is a read that finds nothing at all, so every read the
// program made becomes a key, a group of pointer events or a wait. A click
// is kept only once a pointer read has reported it: one the program never
// read (the window drops it after a few reads) would be read in the replay.
class SessionRecorder {
  public:
    explicit SessionRecorder(std::string path) : path_(std::move(path)) {}

    void readStarts() {
        dropUnreadClicks();
        before_ = PointerSnapshot::now();
        closeRequested_ = false;
    }

    void readEnds(const std::string& key, bool answering) {
        PointerSnapshot after = PointerSnapshot::now();
        ++read_;
        std::size_t firstEntry = entries_.size();
        if (after.pointerX != before_.pointerX || after.pointerY != before_.pointerY)
            addLine("mouse " + std::to_string(after.pointerX) + " " +
                    std::to_string(after.pointerY));
        if (after.wheelSteps != before_.wheelSteps)
            addLine("wheel " + std::to_string(after.wheelSteps - before_.wheelSteps));
        for (int bit : {1, 2, 4}) {
            bool wasHeld = (before_.heldButtons & bit) != 0;
            bool held = (after.heldButtons & bit) != 0;
            if (held && !wasHeld) addLine(std::string("press ") + buttonName(bit));
            if (!held && wasHeld) addLine(std::string("release ") + buttonName(bit));
            if ((after.clickedButtons & bit) && !(before_.clickedButtons & bit)) {
                addLine(std::string("click ") + buttonName(bit));
                unreadClicks_.push_back(UnreadClick{entries_.size() - 1, bit});
            }
        }
        if (closeRequested_) addLine("close");
        if (!key.empty()) {
            std::string name = keyName(key);
            if (!name.empty()) entries_.push_back(Entry{Entry::Kind::Key, name, read_, answering});
            return;
        }
        // An empty read during an answer does nothing, so it needs no wait.
        if (entries_.size() == firstEntry && !answering)
            entries_.push_back(Entry{Entry::Kind::Wait, {}, read_});
    }

    void clicksRead(int buttons) {
        std::erase_if(unreadClicks_,
                      [&](const UnreadClick& click) { return (click.bit & buttons) != 0; });
    }

    void closeRequested() { closeRequested_ = true; }
    void viewInput(const ViewWindowInput& input) {
        auto number = [](double value) {
            std::string text = std::to_string(value);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            return text;
        };
        if (input.turnAzimuthDeg != 0.0 || input.turnElevationDeg != 0.0)
            addLine("orbit3d " + number(input.turnAzimuthDeg) + " " +
                    number(input.turnElevationDeg));
        if (input.panX != 0.0 || input.panY != 0.0)
            addLine("pan3d " + number(input.panX) + " " + number(input.panY));
        if (input.zoomFactor != 1.0)
            addLine("zoom3d " + number(input.zoomFactor) +
                    (input.zoomAtPointer ? " " + std::to_string(input.pointerX) + " " +
                                               std::to_string(input.pointerY)
                                         : std::string()));
        for (const std::string& key : input.keys) addLine("key3d " + key);
        if (input.closeAsked) addLine("close3d");
    }
    void startedWithModel(std::string fileName) { startModel_ = std::move(fileName); }

    // Writes the script; false when it cannot be written.
    bool write() {
        dropUnreadClicks(true);
        std::string text = "# A Kemb session: replay it with kemb --script FILE\n";
        if (!mouseDevice.installed) text += "# recorded without a mouse: replay with --no-mouse\n";
        if (!startModel_.empty())
            text += "# started with a model file: replay with kemb --script FILE " +
                    escapeControls(startModel_) + "\n";
        const Entry* previous = nullptr;
        for (std::size_t i = 0; i < entries_.size();) {
            const Entry& entry = entries_[i];
            if (entry.kind == Entry::Kind::Wait) {
                std::size_t end = i;
                while (end < entries_.size() && entries_[end].kind == Entry::Kind::Wait) ++end;
                for (std::size_t left = end - i; left > 0;) {
                    const std::size_t count = std::min(left, std::size_t{waitCountMax});
                    text += "wait " + std::to_string(count) + "\n";
                    left -= count;
                }
                i = end;
            } else if (entry.kind == Entry::Kind::Key && entry.answering) {
                // The keys of an answer read as `type`, or as `line` when
                // Enter ends it.
                std::string typed;
                while (i < entries_.size() && answerKey(entries_[i]) && typable(entries_[i].text))
                    typed += keyText(entries_[i++].text);
                bool enter =
                    i < entries_.size() && answerKey(entries_[i]) && entries_[i].text == "enter";
                if (enter) {
                    ++i;
                    text += typed.empty() ? "line\n" : "line " + typed + "\n";
                } else if (!typed.empty()) {
                    text += "type " + typed + "\n";
                } else {
                    text += "key " + entries_[i++].text + "\n";
                }
            } else {
                // The pointer events of two reads in a row: `wait 0` keeps
                // the second group from being carried out by the first read.
                if (entry.kind == Entry::Kind::Line && previous &&
                    previous->kind == Entry::Kind::Line && previous->read != entry.read)
                    text += "wait 0\n";
                text += (entry.kind == Entry::Kind::Key ? "key " : "") + entry.text + "\n";
                ++i;
            }
            previous = &entries_[i - 1];
        }
        try {
            if (path_ == "-")
                writeStandardOutput(text);
            else
                writeTextFileSafely(path_, text);
        } catch (const KembError& error) {
            reportError(error);
            std::fputs("kemb: the session was not recorded\n", stderr);
            return false;
        }
        return true;
    }

  private:
    struct Entry {
        enum class Kind { Line, Key, Wait };
        Kind kind = Kind::Line;
        std::string text; // the line, or the key's name
        long read = 0;    // the keyboard read it belongs to
        bool answering = false;
    };
    struct UnreadClick {
        std::size_t entry = 0;
        int bit = 0;
    };

    static bool answerKey(const Entry& entry) {
        return entry.kind == Entry::Kind::Key && entry.answering;
    }

    static bool typable(const std::string& name) {
        return name == "space" || (name.size() == 1 && name[0] > 32 && name[0] <= 126);
    }

    void addLine(std::string line) {
        entries_.push_back(Entry{Entry::Kind::Line, std::move(line), read_});
    }

    // A click that is gone without a pointer read having reported it was
    // never seen by the program: its line goes, and a read left without
    // events becomes a wait.
    void dropUnreadClicks(bool all = false) {
        for (auto click = unreadClicks_.rbegin(); click != unreadClicks_.rend(); ++click) {
            if (!all && (mouseDevice.clickedButtons & click->bit) && !mouseDevice.clickSeen)
                continue;
            long read = entries_[click->entry].read;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(click->entry));
            for (UnreadClick& later : unreadClicks_)
                if (later.entry > click->entry) --later.entry;
            bool othersLeft = std::any_of(entries_.begin(), entries_.end(),
                                          [&](const Entry& entry) { return entry.read == read; });
            if (!othersLeft) {
                auto at = std::find_if(entries_.begin(), entries_.end(),
                                       [&](const Entry& entry) { return entry.read > read; });
                std::size_t index = static_cast<std::size_t>(at - entries_.begin());
                entries_.insert(at, Entry{Entry::Kind::Wait, {}, read});
                for (UnreadClick& later : unreadClicks_)
                    if (later.entry >= index) ++later.entry;
            }
            click->bit = 0;
        }
        std::erase_if(unreadClicks_, [](const UnreadClick& click) { return click.bit == 0; });
    }

    std::string path_;
    std::string startModel_; // the model file named on the command line
    std::vector<Entry> entries_;
    std::vector<UnreadClick> unreadClicks_;
    PointerSnapshot before_;
    bool closeRequested_ = false;
    long read_ = 0;
};

std::unique_ptr<SessionRecorder> recorder;

} // namespace

void setScriptObserver(void (*observer)()) {
    scriptObserver = observer;
}

void startRecording(const std::string& path) {
    recorder = path.empty() ? nullptr : std::make_unique<SessionRecorder>(path);
}

void recordReadStarts() {
    if (recorder) recorder->readStarts();
}

void recordReadEnds(const std::string& key, bool answering) {
    if (recorder) recorder->readEnds(key, answering);
}

void recordClicksRead(int buttons) {
    if (recorder) recorder->clicksRead(buttons);
}

void recordCloseRequest() {
    if (recorder) recorder->closeRequested();
}

void recordViewInput(const ViewWindowInput& input) {
    if (recorder) recorder->viewInput(input);
}

void recordStartModel(const std::string& fileName) {
    if (recorder) recorder->startedWithModel(fileName);
}

bool finishRecording() {
    const bool written = !recorder || recorder->write();
    recorder.reset();
    return written;
}

std::unique_ptr<Backend> makeScriptBackend(const RunOptions& options, std::string& error) {
    std::string text = options.scriptText;
    if (text.empty() && !loadScriptText(options.scriptPath, text, error)) return nullptr;
    if (!checkScript(text, options.scriptText.empty() ? options.scriptPath : "", error))
        return nullptr;
    return std::make_unique<ScriptBackend>(std::move(text));
}
