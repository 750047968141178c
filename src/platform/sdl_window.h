// The window backend's three parts, private to the platform layer:
// sdl_input.cpp turns SDL's keyboard and mouse events into keystrokes and
// the mouse service's pointer state, sdl_picture.cpp shows the shared
// software screen in the window, and sdl_sound.cpp sounds the beep. The
// backend itself (sdl_backend.cpp) waits for events, hands each to the part
// it belongs to, and decides when the picture is presented.
#pragma once

#include "backend.h"
#include "platform.h"
#include "screen.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What an event meant for a keyboard read: nothing for it, a pointer or
// button change (or a close request), or a key now waiting.
enum class EventKind { other, pointer, key };

// ------------------------------------------------------------------ input --

class SdlInput {
  public:
    // What a key press asked for beyond a key: Alt+Enter asks for full
    // screen and back.
    enum class KeyAction { none, key, toggleFullScreen };
    KeyAction keyDown(const SDL_KeyboardEvent& event);
    bool textInput(const char* text);
    static EventKind movePointer(int pixelX, int pixelY);
    EventKind buttonDown(const SDL_MouseButtonEvent& event);
    static EventKind buttonUp(const SDL_MouseButtonEvent& event);
    static EventKind wheel(const SDL_MouseWheelEvent& event);
    // A click a pointer read has reported is over; one that no read took in
    // time is dropped.
    void expireClick();

    bool keyWaiting() const { return queuedKeys > 0; }
    // The next key's text as pollKey gives it, "" when none is waiting.
    std::string takeKey();

  private:
    // A key waiting to be read: one character, or code 0 and a scan code.
    struct QueuedKey {
        char code = 0;
        bool extended = false;
    };
    static constexpr int keyQueueSize = 64;

    void pushKey(QueuedKey key);

    std::array<QueuedKey, keyQueueSize> keyQueue{};
    int firstKey = 0;
    int queuedKeys = 0;
    bool swallowText = false;
    int clickAgeReads = 0;
};

// ---------------------------------------------------------------- picture --

class SdlPicture {
  public:
    ~SdlPicture();
    // Opens the window, its renderer and texture; false with the reason in
    // `error` when the window cannot open.
    bool open(const RunOptions& options, std::string& error);
    // Shows what changed of the screen, the pointer and the visual bell
    // (`bellRinging`) since the last present; nothing when nothing did.
    void presentIfChanged(bool bellRinging);
    // The window was exposed, resized or restored: the next present draws
    // all of it.
    void needWholeWindow() { windowNeedsPicture = true; }
    void toggleFullScreen();
    // Puts the system's pointer where the mouse service's is, when it lies
    // over the window's picture (the program never takes it from
    // elsewhere), so that the next motion the window reports starts there.
    void placeSystemPointer();
    // Whether the visual bell is on the window now.
    bool bellShown() const { return bellOnWindow; }

  private:
    struct OutputSize {
        int width = 0, height = 0;
        bool operator==(const OutputSize&) const = default;
    };

    void updateTitle();
    bool windowManagerRuns() const;
    bool pointerChanged() const;
    OutputSize outputSize() const;
    bool convertChangedScreen(PixelBox& changed);
    void drawFrame(const SDL_Rect* boxes, std::size_t count, bool wholeWindow);
    void fitPicture();
    bool wholeScale() const;
    bool updateWindowBoxes(const SDL_Rect* boxes, std::size_t count);
    void drawPointer(std::uint8_t* rows, int pitch, const SDL_Rect& box) const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string shownTitle;
    bool fullScreen = false;
    bool fullScreenByHand = false;
    int windowedX = 0, windowedY = 0, windowedWidth = screenWidth, windowedHeight = screenHeight;

    std::vector<std::uint32_t> frame;      // the converted picture, without the pointer
    std::vector<std::uint8_t> shownPixels; // the palette indices `frame` was made from
    std::uint64_t shownGeneration = ~std::uint64_t{0};
    bool shownTextMode = false;
    bool shownPointer = false;
    int shownPointerX = -1, shownPointerY = -1;
    bool bellOnWindow = false;
    bool windowNeedsPicture = true;
    bool keepsPicture = false;
    OutputSize presentedSize; // the window's size at the last present of all of it
};

// ------------------------------------------------------------------ sound --

class SdlSound {
  public:
    ~SdlSound();
    // Finds out whether there is an audio device; without one the beep
    // shows as the visual bell.
    void open();
    void beep();
    // Closes the device once the tone is over: an open device costs a
    // wake-up every few milliseconds, even paused.
    void silenceWhenToneEnds();
    // The visual bell's time: ringing until bellEnd() (SDL_GetTicks64).
    bool bellRinging() const;
    Uint64 bellEnd() const { return bellEndMs; }
    // The next time (SDL_GetTicks64) at which the sound has something to
    // do: the tone's end, or the end of the visual bell while it rings or
    // `bellShown`; noTime when there is none.
    static constexpr Uint64 noTime = ~Uint64{0};
    Uint64 nextTimeMs(bool bellShown) const;

  private:
    bool openDevice(int& rateHz);
    void closeDevice();
    void makeTone(int rateHz);
    Uint32 toneBytes() const;

    bool deviceFound = false;
    SDL_AudioDeviceID audioDevice = 0;
    std::vector<std::int16_t> tone;
    int toneRateHz = 0;
    bool tonePlaying = false;
    Uint64 toneEndMs = 0;
    Uint64 bellEndMs = 0;
};
