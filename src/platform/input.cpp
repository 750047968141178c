// The keyboard poll and line input, and the rules by which typed answers
// become texts and numbers.
#include "input.h"
#include "backend.h"
#include "errors.h"
#include "mouse.h"
#include "view_window.h"
#include "platform.h"
#include "screen.h"
#include "text.h"

#include "numbers/number_reading.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t maxAnswerLength = 255;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool onlyBlanks(std::string_view text) {
    return trimBlanks(text).empty();
}

// One read of the keyboard: a click that a pointer read has reported is
// used up, then the backend delivers the next key or none. `answering`
// marks the reads of line input, where a read that finds nothing does
// nothing either.
std::string keyboardRead(bool answering = false) {
    if (mouseDevice.clickSeen) {
        mouseDevice.clickedButtons = 0;
        mouseDevice.clickSeen = false;
    }
    mouseDevice.wheelSteps = 0;
    Backend* backend = activeBackend();
    if (!backend) throw ProgramEnd{0};
    // The 3-D view follows the model and the window's input between reads.
    runViewUpdate();
    recordReadStarts();
    std::string key = backend->readKey();
    recordReadEnds(key, answering);
    return key;
}

// Splits an answer at its first comma; false when text follows the comma.
bool beforeComma(std::string_view typed, std::string_view& answer) {
    std::size_t comma = typed.find(',');
    if (comma == std::string_view::npos) {
        answer = typed;
        return true;
    }
    if (!onlyBlanks(typed.substr(comma + 1))) return false;
    answer = typed.substr(0, comma);
    return true;
}

// Backs the cursor up over the last echoed character and blanks it.
void eraseLastEcho() {
    int row = screen.cursorRow;
    int column = screen.cursorColumn;
    if (!screen.cursorHeld) {
        if (column > 1) {
            --column;
        } else if (row > 1) {
            --row;
            column = textColumns;
        }
    }
    locate(row, column);
    writeText(" ");
    locate(row, column);
}

// Reads one answer with echo until Enter.
std::string readAnswer(std::string_view prompt) {
    writeText(prompt);
    std::string typed;
    typed.reserve(maxAnswerLength);
    for (;;) {
        std::string key = keyboardRead(true);
        if (key.empty() || key[0] == '\0') continue;
        char c = key[0];
        if (c == 13) {
            endLine();
            return typed;
        }
        if (c == 8) {
            if (!typed.empty()) {
                typed.pop_back();
                eraseLastEcho();
            }
            continue;
        }
        if (c < 32 || c > 126) continue;
        if (typed.size() >= maxAnswerLength) {
            beep();
            continue;
        }
        typed.push_back(c);
        writeText(std::string_view(&typed.back(), 1));
    }
}

// Writes "Redo from start" at the prompt's column below the answer and puts
// the cursor there one row further on for the prompt.
void redoFromStart(int promptColumn) {
    locate(screen.cursorRow, promptColumn);
    writeText("Redo from start");
    endLine();
    locate(screen.cursorRow, promptColumn);
}

} // namespace

std::string pollKey() {
    return keyboardRead();
}

std::optional<std::string> parseTextAnswer(std::string_view typed) {
    std::string_view text = typed;
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.front() == '"') {
        std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos) return std::string(text.substr(1));
        std::string_view rest = text.substr(close + 1);
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() != ',' || !onlyBlanks(rest.substr(1))))
            return std::nullopt;
        return std::string(text.substr(1, close - 1));
    }
    std::string_view answer;
    if (!beforeComma(text, answer)) return std::nullopt;
    return std::string(trimBlanks(answer));
}

std::optional<float> parseNumericAnswer(std::string_view typed) {
    std::string_view answer;
    if (!beforeComma(typed, answer)) return std::nullopt;
    answer = trimBlanks(answer);
    if (answer.empty()) return 0.0f;
    float value = 0.0f;
    if (!readNumber(answer, value)) return std::nullopt;
    return value;
}

float numericValueOfText(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    const std::size_t length = numberLength(text);
    if (length == 0) return 0.0f;
    float value = 0.0f;
    if (readNumber(text.substr(0, length), value)) return value;
    // Beyond single precision: the largest float of that sign.
    return text.front() == '-' ? -FLT_MAX : FLT_MAX;
}

std::string inputText(std::string_view prompt) {
    int promptColumn = screen.cursorColumn;
    for (;;) {
        std::optional<std::string> answer = parseTextAnswer(readAnswer(prompt));
        if (answer) return *answer;
        redoFromStart(promptColumn);
    }
}

float inputNumber(std::string_view prompt) {
    int promptColumn = screen.cursorColumn;
    for (;;) {
        std::optional<float> answer = parseNumericAnswer(readAnswer(prompt));
        if (answer) return *answer;
        redoFromStart(promptColumn);
    }
}
