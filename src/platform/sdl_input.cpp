// The window's keyboard and mouse: SDL's key, text, motion and button
// events become the keystrokes that pollKey gives (a character, or code 0
// and a scan code) and the pointer state of the mouse service.
// Printable characters come from text events, so that the keyboard layout
// and Shift are respected; keys that type control characters, the
// extended keys and the keypad without Num Lock come from key events.
#include "input.h"
#include "mouse.h"
#include "sdl_window.h"

#include <algorithm>

namespace {

// The mouse driver reports the buttons as they are when asked, so a click
// must not outlive the reads it was meant for: one that no pointer read has
// taken within this many keyboard reads (a click during a line input, say)
// is dropped instead of placing a sphere later.
constexpr int clickLifetimeReads = 2;

struct KeyCode {
    SDL_Keycode sym;
    int code;
};

// Keys that give code 0 and a scan code.
constexpr std::array<KeyCode, 22> extendedKeys = {{
    {SDLK_UP, ScanCode::up},         {SDLK_DOWN, ScanCode::down},
    {SDLK_LEFT, ScanCode::left},     {SDLK_RIGHT, ScanCode::right},
    {SDLK_HOME, ScanCode::home},     {SDLK_END, ScanCode::end},
    {SDLK_PAGEUP, ScanCode::pageUp}, {SDLK_PAGEDOWN, ScanCode::pageDown},
    {SDLK_INSERT, ScanCode::insert}, {SDLK_DELETE, ScanCode::del},
    {SDLK_F1, ScanCode::f1},         {SDLK_F2, ScanCode::f1 + 1},
    {SDLK_F3, ScanCode::f1 + 2},     {SDLK_F4, ScanCode::f1 + 3},
    {SDLK_F5, ScanCode::f1 + 4},     {SDLK_F6, ScanCode::f1 + 5},
    {SDLK_F7, ScanCode::f1 + 6},     {SDLK_F8, ScanCode::f1 + 7},
    {SDLK_F9, ScanCode::f1 + 8},     {SDLK_F10, ScanCode::f10},
    {SDLK_F11, ScanCode::f11},       {SDLK_F12, ScanCode::f12},
}};

// A keypad key that types no text (Num Lock off) is the key printed under
// its digit.
constexpr std::array<KeyCode, 10> keypadKeys = {{
    {SDLK_KP_8, ScanCode::up},
    {SDLK_KP_2, ScanCode::down},
    {SDLK_KP_4, ScanCode::left},
    {SDLK_KP_6, ScanCode::right},
    {SDLK_KP_7, ScanCode::home},
    {SDLK_KP_1, ScanCode::end},
    {SDLK_KP_9, ScanCode::pageUp},
    {SDLK_KP_3, ScanCode::pageDown},
    {SDLK_KP_0, ScanCode::insert},
    {SDLK_KP_PERIOD, ScanCode::del},
}};

// Keys that type a control character whatever the modifiers.
constexpr std::array<KeyCode, 5> controlKeys = {{
    {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},
    {SDLK_ESCAPE, 27},
    {SDLK_BACKSPACE, 8},
    {SDLK_TAB, 9},
}};

// Ctrl with a bracket or the backslash; Ctrl with a letter gives 1-26.
constexpr std::array<KeyCode, 3> controlPunctuation = {{
    {SDLK_LEFTBRACKET, 27},
    {SDLK_BACKSLASH, 28},
    {SDLK_RIGHTBRACKET, 29},
}};

template <std::size_t n> int codeOf(const std::array<KeyCode, n>& table, SDL_Keycode sym) {
    for (const KeyCode& entry : table)
        if (entry.sym == sym) return entry.code;
    return -1;
}

bool controlHeld(Uint16 modifiers) {
    return (modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT);
}

// The scan code of an extended key, -1 for any other key.
int extendedScanCode(SDL_Keycode sym, Uint16 modifiers) {
    if (sym == SDLK_TAB && (modifiers & KMOD_SHIFT)) return ScanCode::shiftTab;
    return codeOf(extendedKeys, sym);
}

// True when the next keyboard event waiting is the text of the key just
// pressed. SDL's own note of Num Lock can disagree with the keyboard's, so
// the keypad goes by whether its key typed a digit.
bool textFollows() {
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 1 &&
           next.type == SDL_TEXTINPUT;
}

// The code of a key that types a control character, -1 for any other key.
// Printable characters come from text events instead, so that the keyboard
// layout and Shift are respected.
int controlCode(SDL_Keycode sym, Uint16 modifiers) {
    if (int code = codeOf(controlKeys, sym); code >= 0) return code;
    if (!controlHeld(modifiers)) return -1;
    if (sym >= SDLK_a && sym <= SDLK_z) return 1 + static_cast<int>(sym - SDLK_a);
    return codeOf(controlPunctuation, sym);
}

// The middle button, held to drag the view, is never a click.
constexpr int middleBit = 4;

int buttonBit(Uint8 sdlButton) {
    if (sdlButton == SDL_BUTTON_LEFT) return 1;
    if (sdlButton == SDL_BUTTON_RIGHT) return 2;
    if (sdlButton == SDL_BUTTON_MIDDLE) return middleBit;
    return 0;
}

// Steps a single wheel event may give, either way.
constexpr int wheelStepsMax = 1000;

} // namespace

SdlInput::KeyAction SdlInput::keyDown(const SDL_KeyboardEvent& event) {
    SDL_Keycode sym = event.keysym.sym;
    Uint16 modifiers = event.keysym.mod;
    // Ctrl combinations type no text; a text event that some systems
    // send after one must not arrive as a second key. Keys given here
    // send none either.
    swallowText_ = controlHeld(modifiers);
    if ((modifiers & KMOD_ALT) && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
        swallowText_ = true;
        return event.repeat == 0 ? KeyAction::ToggleFullScreen : KeyAction::Nothing;
    }
    int scan = extendedScanCode(sym, modifiers);
    if (int keypad = codeOf(keypadKeys, sym); scan < 0 && keypad >= 0 && !textFollows())
        scan = keypad;
    if (scan >= 0) {
        pushKey(QueuedKey{static_cast<char>(scan), true});
        swallowText_ = true;
        return KeyAction::Key;
    }
    if (int code = controlCode(sym, modifiers); code >= 0) {
        pushKey(QueuedKey{static_cast<char>(code), false});
        swallowText_ = true;
        return KeyAction::Key;
    }
    return KeyAction::Nothing; // modifiers alone, or a key that types text
}

bool SdlInput::textInput(const char* text) {
    if (swallowText_) return false;
    bool typed = false;
    for (const char* c = text; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte > 126) continue;
        pushKey(QueuedKey{*c, false});
        typed = true;
    }
    return typed;
}

// Event positions are already in screen pixels (the renderer's logical
// size); like the mouse driver, keep the pointer in the range the program
// set.
EventKind SdlInput::movePointer(int pixelX, int pixelY) {
    if (!mouseDevice.installed) return EventKind::Other;
    mouseDevice.pointerX = std::clamp(pixelX, mouseDevice.minX, mouseDevice.maxX);
    mouseDevice.pointerY = std::clamp(pixelY, mouseDevice.minY, mouseDevice.maxY);
    return EventKind::Pointer;
}

EventKind SdlInput::buttonDown(const SDL_MouseButtonEvent& event) {
    if (!mouseDevice.installed) return EventKind::Other;
    int bit = buttonBit(event.button);
    if (bit == 0) return EventKind::Other;
    movePointer(event.x, event.y);
    if (bit == middleBit) {
        mouseDevice.heldButtons |= bit;
        return EventKind::Pointer;
    }
    // A press that is released before the next pointer read is still seen
    // once, by that read.
    if (mouseDevice.clickSeen) {
        mouseDevice.clickedButtons = 0;
        mouseDevice.clickSeen = false;
    }
    mouseDevice.heldButtons |= bit;
    mouseDevice.clickedButtons |= bit;
    clickAgeReads_ = 0;
    return EventKind::Pointer;
}

EventKind SdlInput::buttonUp(const SDL_MouseButtonEvent& event) {
    if (!mouseDevice.installed) return EventKind::Other;
    int bit = buttonBit(event.button);
    if (bit == 0) return EventKind::Other;
    movePointer(event.x, event.y);
    mouseDevice.heldButtons &= ~bit;
    return EventKind::Pointer;
}

// Positive steps turn the wheel away from the user, whatever way the
// system scrolls.
EventKind SdlInput::wheel(const SDL_MouseWheelEvent& event) {
    if (!mouseDevice.installed || event.y == 0) return EventKind::Other;
    const int steps = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    mouseDevice.wheelSteps =
        std::clamp(mouseDevice.wheelSteps + steps, -wheelStepsMax, wheelStepsMax);
    return EventKind::Pointer;
}

void SdlInput::expireClick() {
    if (mouseDevice.clickedButtons == 0) return;
    if (mouseDevice.clickSeen || ++clickAgeReads_ > clickLifetimeReads) {
        mouseDevice.clickedButtons = 0;
        mouseDevice.clickSeen = false;
    }
}

void SdlInput::pushKey(QueuedKey key) {
    if (queuedKeys_ == keyQueueSize) return; // typed far ahead: drop the excess
    keyQueue_[static_cast<std::size_t>((firstKey_ + queuedKeys_) % keyQueueSize)] = key;
    ++queuedKeys_;
}

std::string SdlInput::takeKey() {
    if (queuedKeys_ == 0) return {};
    QueuedKey key = keyQueue_[static_cast<std::size_t>(firstKey_)];
    firstKey_ = (firstKey_ + 1) % keyQueueSize;
    --queuedKeys_;
    if (key.extended) return std::string{'\0', key.code};
    return std::string(1, key.code);
}
