// What a backend does for the shared platform layer: it delivers keystrokes
// and pointer events, shows the screen, sounds the beep and waits. One file
// per backend implements it: script_backend.cpp for headless runs,
// sdl_backend.cpp for the window.
#pragma once

#include "platform.h"
#include "screen.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Backend {
  public:
    virtual ~Backend() = default;
    // One keyboard read: "" when no key is waiting, else the key's text as
    // pollKey gives it. Pointer and button events that arrive are applied to
    // mouseDevice before it returns. A script that has run out throws
    // ProgramEnd{0}.
    virtual std::string readKey() = 0;
    // Called by every pointer read of the mouse service, before it answers.
    virtual void beforePointerRead() {}
    // Called when the program has moved the pointer (the mouse service's
    // move), with mouseDevice holding the new place.
    virtual void pointerPlaced() {}
    // Shows the screen if it changed since the last present.
    virtual void present() {}
    virtual void sound() {}
    virtual void pause(int delayMs) { (void)delayMs; }
    virtual bool headless() const { return true; }
    // The 3-D view's window (view_window.h): opened, closed, retitled, a new
    // picture; and a wake from another thread, which ends a wait for input.
    virtual void viewWindowOpened(const std::string& title) { (void)title; }
    virtual void viewWindowClosed() {}
    virtual void viewWindowTitled(const std::string& title) { (void)title; }
    virtual void viewPictureChanged(const std::vector<std::uint8_t>& rgba, int width, int height) {
        (void)rgba;
        (void)width;
        (void)height;
    }
    virtual void wake() {}
};

// The window's scale and place on a display whose usable area (without
// panels and docks) is the given rectangle: the largest scale from 1 to
// maxWindowScale that fits with room for the window's frame, or
// `forcedScale` when it is 1 or more.
constexpr int maxWindowScale = 6;
constexpr int frameAllowanceX = 16; // the window manager's borders
constexpr int frameAllowanceY = 48; // its title bar and borders
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0, scale = 1;
};
WindowPlacement placeWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            int forcedScale);
// Where the picture goes in a window of the given size: scaled by the
// largest whole number that fits, centred, the rest of the window black, so
// that every screen pixel is a square of the same size. A window smaller
// than the screen has scale 0: the picture is shrunk to fit.
struct PicturePlacement {
    int x = 0, y = 0, width = 0, height = 0, scale = 0;
};
PicturePlacement placePicture(int windowWidth, int windowHeight);

std::unique_ptr<Backend> makeScriptBackend(const RunOptions& options, std::string& error);
// Test hook: the script backend calls the observer just before it hands each
// keystroke to the program (null, the default, for none). An observer may
// end the run by throwing ProgramEnd.
void setScriptObserver(void (*observer)());
// The session recorder of --record: the keyboard reads, the pointer reads
// that report clicks and the close requests of a run, written as a script
// by finishRecording at its end (false when it could not be written).
// Without a recording they do nothing.
void startRecording(const std::string& path);
void recordReadStarts();
void recordReadEnds(const std::string& key, bool answering);
void recordClicksRead(int buttons);
void recordCloseRequest();
// What the 3-D view's window received, as the script lines that replay it.
struct ViewWindowInput;
void recordViewInput(const ViewWindowInput& input);
bool finishRecording();
// Defined in sdl_backend.cpp; a build without SDL gives a stub that refuses.
std::unique_ptr<Backend> makeWindowBackend(const RunOptions& options, std::string& error);

// Runs the write of a screen dump (a script's dump event, --shot, --text);
// a failure is reported on stderr and the run goes on.
bool writeDump(const std::function<void()>& write);

// The box of pixels in which two pictures of the screen (palette indices,
// screenWidth x screenHeight) differ, both ends inclusive; empty when they
// are the same. The window converts and uploads no more than this box.
struct PixelBox {
    int x1 = screenWidth, y1 = screenHeight, x2 = -1, y2 = -1;
    bool empty() const { return x1 > x2; }
    int area() const { return empty() ? 0 : (x2 - x1 + 1) * (y2 - y1 + 1); }
};
PixelBox changedBox(const std::uint8_t* shown, const std::uint8_t* now);

// The backend in use; null before startBackend.
Backend* activeBackend();
