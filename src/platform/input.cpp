// The keyboard poll and line input, and the rules by which typed answers
// become texts and numbers.
#include "input.h"
#include "backend.h"
#include "errors.h"
#include "mouse.h"
#include "platform.h"
#include "screen.h"
#include "text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t maxAnswerLength = 255;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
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
    recordReadStarts();
    std::string key = backend->readKey();
    recordReadEnds(key, answering);
    return key;
}

// Length of the longest prefix of `text` that forms a number: sign, digits
// with at most one point, then an exponent only when it is complete. Sets
// `digits` when the mantissa holds at least one digit.
std::size_t numberPrefix(std::string_view text, bool& digits) {
    std::size_t i = 0;
    digits = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    }
    if (!digits) return 0;
    std::size_t mantissaEnd = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t exponentDigits = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j > exponentDigits) return j;
    }
    return mantissaEnd;
}

// The value of a text that numberPrefix accepted whole, correctly rounded
// to single precision. Returns false when it lies beyond single precision;
// a value too small for it reads as the nearest float (zero or tiny).
bool convertNumber(std::string_view number, float& value) {
    char buffer[maxAnswerLength + 2];
    std::size_t length = 0;
    for (char c : number) {
        if (length >= sizeof buffer - 1) return false;
        if (c == '+' && length == 0) continue; // from_chars takes no plus sign
        buffer[length++] = (c == 'D' || c == 'd') ? 'E' : c;
    }
    buffer[length] = '\0';
    float narrowed = 0.0f;
    auto [end, error] = std::from_chars(buffer, buffer + length, narrowed);
    if (end != buffer + length) return false;
    if (error == std::errc()) {
        value = narrowed;
        return true;
    }
    double wide = std::strtod(buffer, nullptr);
    if (std::fabs(wide) < 1.0) {
        value = static_cast<float>(wide);
        return true;
    }
    return false;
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
    bool digits = false;
    std::size_t length = numberPrefix(answer, digits);
    if (!digits || length != answer.size()) return std::nullopt;
    float value = 0.0f;
    if (!convertNumber(answer, value)) return std::nullopt;
    return value;
}

float numericValueOfText(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    bool digits = false;
    std::size_t length = numberPrefix(text, digits);
    if (!digits) return 0.0f;
    float value = 0.0f;
    if (convertNumber(text.substr(0, length), value)) return value;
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
