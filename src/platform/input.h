// The keyboard: the one-key poll, line input with echo, and the rules by
// which typed answers become texts and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One key per poll, never waiting: "" when none is pending, one character
// for an ordinary key (control keys give their codes), two for an extended
// key (code 0 and the scan code).
std::string pollKey();

// Line input at the cursor with echo and Backspace. A text answer drops the
// blanks around it (a quoted answer keeps what stands between the quotes);
// a numeric answer must be a number (empty gives 0), else "Redo from start"
// is written at the prompt's column on the row below and the prompt asked
// again on the row after.
std::string inputText(std::string_view prompt);
float inputNumber(std::string_view prompt);

// The parsing rules of line input, without the screen.
std::optional<std::string> parseTextAnswer(std::string_view typed);
std::optional<float> parseNumericAnswer(std::string_view typed);
// The numeric value of a text: its leading number, 0 when it has none.
float numericValueOfText(std::string_view text);

// Extended-key scan codes.
namespace ScanCode {
constexpr int up = 72, down = 80, left = 75, right = 77;
constexpr int home = 71, end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
constexpr int f1 = 59, f10 = 68, f11 = 133, f12 = 134, shiftTab = 15;
} // namespace ScanCode
