// The headless backend: the program's input comes from a script of events,
// one a line (keystrokes, pointer moves, buttons, waits, screen and text
// dumps), so that any session can be replayed without a display.
#include "backend.h"
#include "errors.h"
#include "file_io.h"
#include "input.h"
#include "mouse.h"
#include "platform.h"
#include "screen.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

enum class EventKind { Key, Mouse, At, Press, Release, Click, Wait, Shot, Text, Colours };

struct ScriptEvent {
    EventKind kind = EventKind::Key;
    std::string text; // the key, or a file name
    float first = 0.0f, second = 0.0f;
    int number = 0; // button bit, or a wait count
};

const char* const namedKeys[][2] = {
    {"enter", "\r"}, {"esc", "\x1b"}, {"backspace", "\b"},
    {"tab", "\t"},   {"space", " "},  {"ctrl-backslash", "\x1c"},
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

bool parseFloat(std::string_view text, float& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseInt(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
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
    return 0;
}

// Parses one line into events; false with a message for a line that is
// not an event.
bool parseLine(std::string_view line, std::vector<ScriptEvent>& events, std::string& error) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') return true;
    line.remove_prefix(start);
    std::size_t space = line.find(' ');
    std::string_view verb = line.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    std::vector<std::string_view> args = words(rest);
    auto add = [&](EventKind kind) -> ScriptEvent& {
        events.push_back(ScriptEvent{});
        events.back().kind = kind;
        return events.back();
    };
    if (verb == "key") {
        std::string key = args.size() == 1 ? keyText(args[0]) : std::string{};
        if (key.empty() && rest == " ") key = " ";
        if (key.empty()) {
            error = "unknown key \"" + std::string(rest) + "\"";
            return false;
        }
        add(EventKind::Key).text = key;
        return true;
    }
    if (verb == "type" || verb == "line") {
        for (char c : rest) {
            if (c < 32 || c > 126) {
                error = "only printable characters can be typed";
                return false;
            }
            add(EventKind::Key).text = std::string(1, c);
        }
        if (verb == "line") add(EventKind::Key).text = "\r";
        return true;
    }
    if (verb == "mouse" || verb == "at") {
        float first = 0.0f, second = 0.0f;
        if (args.size() != 2 || !parseFloat(args[0], first) || !parseFloat(args[1], second)) {
            error = std::string(verb) + " needs two numbers";
            return false;
        }
        ScriptEvent& event = add(verb == "mouse" ? EventKind::Mouse : EventKind::At);
        event.first = first;
        event.second = second;
        return true;
    }
    if (verb == "press" || verb == "release" || verb == "click") {
        int bit = args.size() == 1 ? buttonBit(args[0]) : 0;
        if (bit == 0) {
            error = std::string(verb) + " needs left or right";
            return false;
        }
        add(verb == "press"     ? EventKind::Press
            : verb == "release" ? EventKind::Release
                                : EventKind::Click)
            .number = bit;
        return true;
    }
    if (verb == "wait") {
        int count = 0;
        if (args.size() != 1 || !parseInt(args[0], count) || count < 0) {
            error = "wait needs a count";
            return false;
        }
        add(EventKind::Wait).number = count;
        return true;
    }
    if (verb == "shot" || verb == "text" || verb == "colours") {
        std::string_view name = rest;
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        if (name.empty()) {
            error = std::string(verb) + " needs a file name";
            return false;
        }
        add(verb == "shot"   ? EventKind::Shot
            : verb == "text" ? EventKind::Text
                             : EventKind::Colours)
            .text = std::string(name);
        return true;
    }
    error = "unknown event \"" + std::string(verb) + "\"";
    return false;
}

bool parseScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error) {
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string message;
        if (!parseLine(line, events, message)) {
            error = "script line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
    }
    return true;
}

void (*scriptObserver)() = nullptr;

int clampPointer(float pixel, int low, int high) {
    if (!(pixel >= static_cast<float>(low))) return low; // NaN too
    if (pixel > static_cast<float>(high)) return high;
    return static_cast<int>(pixel);
}

class ScriptBackend : public Backend {
  public:
    explicit ScriptBackend(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

    std::string readKey() override {
        for (;;) {
            if (waits_ > 0) {
                --waits_;
                return {};
            }
            bool carriedOut = false;
            while (next_ < events_.size() && events_[next_].kind != EventKind::Key &&
                   events_[next_].kind != EventKind::Wait) {
                apply(events_[next_++]);
                carriedOut = true;
            }
            if (carriedOut) return {};
            if (next_ >= events_.size()) throw ProgramEnd{0};
            const ScriptEvent& event = events_[next_++];
            if (event.kind == EventKind::Key) {
                if (scriptObserver) scriptObserver();
                return event.text;
            }
            if (event.number > 0) {
                waits_ = event.number - 1;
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
        case EventKind::Shot:
            dump([&] { writeScreenPng(event.text); });
            break;
        case EventKind::Text:
            dump([&] { writeTextFileSafely(event.text, textDump()); });
            break;
        case EventKind::Colours:
            dump([&] { writeTextFileSafely(event.text, colourDump()); });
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

    template <typename Write> static void dump(Write write) {
        try {
            write();
        } catch (const KembError& error) {
            std::fprintf(stderr, "kemb: cannot write a dump of the screen (error %d)\n",
                         error.code);
        }
    }

    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
    int waits_ = 0;
};

} // namespace

void setScriptObserver(void (*observer)()) {
    scriptObserver = observer;
}

std::unique_ptr<Backend> makeScriptBackend(const RunOptions& options, std::string& error) {
    std::string text = options.scriptText;
    if (text.empty()) {
        if (options.scriptPath == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            std::ifstream in(options.scriptPath, std::ios::binary);
            if (!in) {
                error = "cannot read the script " + options.scriptPath;
                return nullptr;
            }
            std::ostringstream contents;
            contents << in.rdbuf();
            text = contents.str();
        }
    }
    std::vector<ScriptEvent> events;
    if (!parseScript(text, events, error)) return nullptr;
    return std::make_unique<ScriptBackend>(std::move(events));
}
