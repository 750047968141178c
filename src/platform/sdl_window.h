// The window backend's three pieces, private to the platform layer:
// sdl_input.cpp turns SDL's keyboard and mouse events into keystrokes and
// the mouse service's pointer state, sdl_picture.cpp shows the shared
// software screen in the window, and sdl_sound.cpp sounds the beep. The
// backend itself (sdl_backend.cpp) waits for events, hands each to the piece
// that handles it, and decides when the picture is presented.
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
enum class EventKind { Other, Pointer, Key };

// ------------------------------------------------------------------ input --

class SdlInput {
  public:
    // What a key press asked for beyond a key: Alt+Enter asks for full
    // screen and back.
    enum class KeyAction { Nothing, Key, ToggleFullScreen };
    KeyAction keyDown(const SDL_KeyboardEvent& event);
    bool textInput(const char* text);
    static EventKind movePointer(int pixelX, int pixelY);
    EventKind buttonDown(const SDL_MouseButtonEvent& event);
    static EventKind buttonUp(const SDL_MouseButtonEvent& event);
    static EventKind wheel(const SDL_MouseWheelEvent& event);
    // A click a pointer read has reported is over; one that no read took in
    // time is dropped.
    void expireClick();

    bool keyWaiting() const { return queuedKeys_ > 0; }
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

    std::array<QueuedKey, keyQueueSize> keyQueue_{};
    int firstKey_ = 0;
    int queuedKeys_ = 0;
    bool swallowText_ = false;
    int clickAgeReads_ = 0;
};

// ---------------------------------------------------------------- picture --

class SdlPicture {
  public:
    ~SdlPicture();
    // Opens the window; false with the reason in `error` when it cannot
    // open.
    bool open(const RunOptions& options, std::string& error);
    // Shows what changed of the screen, the pointer and the visual bell
    // (`bellRinging`) since the last present; nothing when nothing did.
    void presentIfChanged(bool bellRinging);
    // The window was exposed, resized or restored: the next present draws
    // all of it.
    void needWholeWindow() { windowNeedsPicture_ = true; }
    void toggleFullScreen();
    // Puts the system's pointer where the mouse service's is, when it lies
    // over the window's picture (the program never takes it from
    // elsewhere), so that the next motion the window reports starts there.
    void placeSystemPointer();
    // Whether the visual bell is on the window now.
    bool bellShown() const { return bellOnWindow_; }
    // The screen pixel under a point of the window (beyond the screen's
    // edges for a point on the black around the picture).
    SDL_Point toScreen(int windowX, int windowY) const;

  private:
    void updateTitle();
    bool windowManagerRuns() const;
    bool pointerChanged() const;
    bool takeSurface();
    SDL_Surface* target() const;
    bool takeChangedScreen(PixelBox& changed);
    void drawBox(const SDL_Rect& box);
    void drawPointerRow(std::uint32_t* row, int y, int x, int width) const;
    void drawShrunk();
    SDL_Rect windowBox(const SDL_Rect& box) const;
    bool sendToWindow(const SDL_Rect* boxes, std::size_t count, bool wholeWindow);

    SDL_Window* window_ = nullptr;
    // The window's own pixels, and where they are not 32-bit ones, the
    // 32-bit pixels drawn first and copied over.
    SDL_Surface* surface_ = nullptr;
    SDL_Surface* staging_ = nullptr;
    PicturePlacement placement_;                           // the picture in the window
    std::vector<int> sourceColumn_;                        // of each window column, when shrunk
    std::array<std::uint32_t, 16> palette_{}, inverted_{}; // in the window's pixel format
    std::uint32_t blackPixel_ = 0, whitePixel_ = 0;
    std::string shownTitle_;
    bool fullScreen_ = false;
    bool fullScreenByHand_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = screenWidth,
        windowedHeight_ = screenHeight;

    std::vector<std::uint8_t> shownPixels_; // the palette indices on the window
    std::uint64_t shownGeneration_ = ~std::uint64_t{0};
    bool shownTextMode_ = false;
    bool shownPointer_ = false;
    int shownPointerX_ = -1, shownPointerY_ = -1;
    bool bellOnWindow_ = false;
    bool windowNeedsPicture_ = true;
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
    Uint64 bellEnd() const { return bellEndMs_; }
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

    bool deviceFound_ = false;
    SDL_AudioDeviceID audioDevice_ = 0;
    std::vector<std::int16_t> tone_;
    int toneRateHz_ = 0;
    bool tonePlaying_ = false;
    Uint64 toneEndMs_ = 0;
    Uint64 bellEndMs_ = 0;
};
